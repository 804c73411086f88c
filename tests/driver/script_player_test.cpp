/*
 * Plays timed scripts against a real engine and checks what the game, the log and the dump file
 * show for them. A test loads a scene, hands script text to start(), and then steps: before each
 * frame the player is told the coming frame's length and performs what is due, and the engine runs
 * either that frame or a stall. Results come back through a shared journal that probe components
 * write to, through captured warnings, or through the state of scene objects. Tests with a scene
 * of their own must assign probeScene before loading it.
 */
#include "engine/driver/script_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/camera2d.h"
#include "engine/driver/game_clock.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/random.h"
#include "engine/ui/controls.h"
#include "engine/ui/interface_pass.h"
#include "engine/ui/ui_system.h"
#include "scenes/build_table.h"

namespace lumora {
namespace {

// Thirty such frames make 0.5 seconds and ninety make 1.5, which is where the frame numbers
// expected below come from.
constexpr double kFrame = 1.0 / 60;
constexpr int kProbeScene = 100;

// Notes what the game hears from the script.
class Probe : public Component {
 public:
  // Keeps a reference, so the journal must outlive the scene this component lives in.
  explicit Probe(std::vector<std::string>& journal) : journal_(journal) {}
  void onFrame() override {
    if (engine().input().backPressed()) journal_.push_back("back");
    if (engine().input().keyPressed(letterKey('a'))) journal_.push_back("a");
  }
  void onPointerDown() override { journal_.push_back("tapped " + object().name()); }
  void onAppPause(bool paused) override { journal_.push_back(paused ? "pause" : "resume"); }
  void onAppFocus(bool focused) override { journal_.push_back(focused ? "focus" : "blur"); }
  void onAppQuit() override { journal_.push_back("quit"); }

 private:
  std::vector<std::string>& journal_;
};

// Immediate-mode buttons: one "Play", two that read "Twin".
class DrawnButtons : public Component {
 public:
  explicit DrawnButtons(std::vector<std::string>& journal) : journal_(journal) {}
  // A button call returns true when it is pressed. Both twins write the same word, so a tap that
  // wrongly lands on either of them shows up in the journal.
  void onInterfacePass(InterfacePass& pass) override {
    if (pass.button(pass.fraction(0.1f, 0.1f, 0.2f, 0.1f), "Play", {})) journal_.push_back("Play");
    if (pass.button(pass.fraction(0.5f, 0.1f, 0.2f, 0.1f), "Twin", {})) journal_.push_back("Twin");
    if (pass.button(pass.fraction(0.5f, 0.5f, 0.2f, 0.1f), "Twin", {})) journal_.push_back("Twin");
  }

 private:
  std::vector<std::string>& journal_;
};

// Member order matters. The engine is built before the capture that uses its log, and destruction
// runs backwards: player and capture go before the engine, and the engine goes before the journal
// its components write to.
class ScriptPlayerTest : public ::testing::Test {
 protected:
  ScriptPlayerTest() : engine(options()), capture(engine.log()) {
    engine.setScreenSize({1280, 720});
    ui = &engine.addSystem(std::make_unique<UiSystem>(engine));
    registerScenes(engine.buildTable());
    // The lambda looks up probeScene when the scene loads, not here, so each test can supply its
    // own. Loading the scene while it is still empty would throw.
    engine.buildTable().add(kProbeScene, "DriverProbe", [this](Scene& s) { probeScene(s); });
  }
  ~ScriptPlayerTest() override {
    // With an error code, a failed removal does not throw out of the destructor. Only the dump
    // test creates this directory, so usually there is nothing to remove.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }

  // Returns nothing because ASSERT_TRUE leaves by a plain return. The player is created only once
  // the script has parsed.
  void start(std::string_view script) {
    std::string error;
    auto actions = parseScript(script, error);
    ASSERT_TRUE(actions) << error;
    player.emplace(engine, std::move(*actions));
  }
  // Advances exactly one frame either way: a stall takes the place of the normal frame and is not
  // added to it. The player and the engine must get the same length, or actions would land in the
  // wrong frame.
  void step() {
    if (auto stall = player->beforeFrame(kFrame))
      engine.stall(*stall);
    else
      engine.frame(kFrame);
  }
  // Plays until the script is done (and the frame of its last action has run).
  void finish() {
    // The cap, about 33 seconds of frames, ends a script that never completes. A quit also ends
    // the loop, possibly with actions still waiting, and then no further frame is run.
    for (int i = 0; i < 2000 && !player->done() && !engine.quitRequested(); ++i) step();
    if (!engine.quitRequested()) step();
  }
  // Needs WidgetDemo to be loaded. The raw text includes the colour markup, which the dump leaves
  // out.
  std::string pressCount() {
    return engine.findObject("PressCount")->getComponent<TextLabel>()->text;
  }
  // Warnings that start with the prefix and hold the reason.
  int warnings(const std::string& prefix, const std::string& reason) {
    int n = 0;
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test that does not scan the line.
    for (const LogLine& l : capture.lines())
      if (l.level == LogLevel::Warning && l.text.rfind(prefix, 0) == 0 &&
          l.text.find(reason) != std::string::npos)
        ++n;
    return n;
  }

  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lumora-driver-test-" + std::to_string(::getpid()));
  std::function<void(Scene&)> probeScene;
  std::vector<std::string> journal;
  Engine engine;
  LogCapture capture;
  UiSystem* ui;
  std::optional<ScriptPlayer> player;
};

TEST_F(ScriptPlayerTest, ATapReachesTheButtonsHandlerInTheFrameThatReachesItsMoment) {
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  start(
      "at 0.5 tap Canvas/Controls/SpinButton\n"
      "at 1 tap SpinButton\n"
      "at 1 tap SpinButton\n");
  // Zero stands for "not pressed yet"; after a step the frame count is at least 1.
  long long pressedIn = 0;
  for (int i = 0; i < 100 && !pressedIn; ++i) {
    step();
    if (pressCount() != "Pressed 0 times") pressedIn = engine.time().frameCount;
  }
  // Frame 30 is the first whose game time reaches 0.5 s.
  EXPECT_EQ(pressedIn, 30);
  EXPECT_EQ(pressCount(), "Pressed <color=yellow>1</color> times");
  finish();
  // Two taps at one moment land in two frames, so both count.
  EXPECT_EQ(pressCount(), "Pressed <color=yellow>3</color> times");
  EXPECT_EQ(capture.count(LogLevel::Warning), 0);
}

TEST_F(ScriptPlayerTest, TheDumpAfterTwoTapsOnSpinShowsTheScreenAsTheTesterSeesIt) {
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "widgets.json").string();
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  // The dump waits for the frame that takes the tap before it.
  start("at 0.5 tap SpinButton\nat 1.5 tap SpinButton\nat 1.5 dump " + path + "\n");
  finish();
  EXPECT_EQ(player->failures(), 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  auto dump = nlohmann::json::parse(text.str());

  EXPECT_EQ(dump["scene"]["index"], 27);
  EXPECT_EQ(dump["scene"]["name"], "WidgetDemo");
  EXPECT_NEAR(dump["gameTime"].get<double>(), 1.5, 1e-6);
  EXPECT_EQ(dump["frame"], 90);
  // References into a map stay valid when later lookups insert entries, so those taken below can
  // be held side by side.
  std::map<std::string, nlohmann::json> byPath;
  for (const auto& o : dump["objects"]) byPath[o["path"].get<std::string>()] = o;

  const auto& count = byPath["Canvas/Controls/PressCount"];
  EXPECT_EQ(count["text"], "Pressed 2 times");
  EXPECT_EQ(count["components"], nlohmann::json::array({"UiRect", "TextLabel"}));
  const auto& spin = byPath["Canvas/Controls/SpinButton"];
  EXPECT_EQ(spin["components"], nlohmann::json::array({"UiRect", "Image", "Button"}));
  EXPECT_EQ(spin["interactable"], true);
  const auto& disabled = byPath["Canvas/Controls/DisabledButton"];
  EXPECT_EQ(disabled["interactable"], false);
  // Drawn colours: the button's accent under its disabled tint.
  EXPECT_EQ(disabled["color"], "#2F5EAD80");
  EXPECT_EQ(byPath["Canvas/Controls/Toggle0"]["on"], true);
  // These numbers are compared exactly, so the dump has to write 0.6 and not the 0.6000000238 that
  // a float widened to double would give.
  EXPECT_EQ(byPath["Canvas/Controls/Slider"]["value"], 0.6);
  EXPECT_EQ(byPath["Canvas/Inputs/FillHorizontal"]["fillAmount"], 0.65);
  EXPECT_EQ(byPath["Canvas/Inputs/FadedGroup/FadedPanel"]["alpha"], 0.45);
  EXPECT_EQ(byPath["Canvas/Inputs/FadedGroup/FadedLabel"]["text"],
            "Group alpha 0.45\nrotated label");
  EXPECT_EQ(byPath["WorldSprite0"]["scale"], nlohmann::json::array({1.2, 1.2, 1.2}));
  // Only the type of "playing" is checked further down; whether the sound is running at that
  // moment is left open.
  const auto& sound = byPath["Canvas/Sound"]["sounds"][0];
  EXPECT_EQ(sound["volume"], 1.0);
  EXPECT_EQ(sound["mute"], false);
  EXPECT_TRUE(sound["playing"].is_boolean());
  // A password shows masked, as on screen.
  EXPECT_EQ(byPath["Canvas/Inputs/PasswordField"]["text"], "******");
  // Searches the whole file, not one field, so the word would be found under any key.
  EXPECT_EQ(text.str().find("secret"), std::string::npos);
  // Only what is shown: the checkmarks of the toggles that are off are not.
  EXPECT_TRUE(byPath.count("Canvas/Controls/Toggle0/Check"));
  // Uses count because square brackets would insert the missing path.
  EXPECT_FALSE(byPath.count("Canvas/Controls/Toggle1/Check"));
}

TEST_F(ScriptPlayerTest, ATapThatCannotLandWarnsOnceAndTheScriptGoesOn) {
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  // Hides the parent only. NameField below it must then be reported as hidden too, for tapping and
  // for typing.
  engine.findObject("Inputs")->setShown(false);
  start(
      "at 0.1 tap Nowhere\n"
      "at 0.1 tap Canvas/Nope/SpinButton\n"
      "at 0.1 tap Canvas/Inputs/NameField\n"
      "at 0.1 type NameField Ann\n"
      "at 0.1 tap DisabledButton\n"
      "at 0.1 tap Title\n"
      "at 0.1 tap Label\n"
      "at 0.2 tap SpinButton\n");
  finish();
  const std::pair<const char*, const char*> expected[] = {
      {"script:1: tap Nowhere: ", "no object has that name"},
      {"script:2: tap Canvas/Nope/SpinButton: ", "no object on that path"},
      {"script:3: tap Canvas/Inputs/NameField: ", "it is hidden"},
      {"script:4: type NameField: ", "it is hidden"},
      {"script:5: tap DisabledButton: ", "it is not interactable"},
      {"script:6: tap Title: ", "it is not interactable"},
      {"script:7: tap Label: ", "shown objects have that name; give a path, as in"},
  };
  for (const auto& [where, why] : expected) EXPECT_EQ(warnings(where, why), 1) << where << why;
  // The total rules out extra warnings, such as one repeated on later frames.
  EXPECT_EQ(capture.count(LogLevel::Warning), 7);
  EXPECT_EQ(pressCount(), "Pressed <color=yellow>1</color> times");
}

TEST_F(ScriptPlayerTest, TypingFocusesTheFieldAndReturnEndsTheEdit) {
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  // The text to type runs to the end of the line, so the space in it is kept.
  start("at 0.2 type Canvas/Inputs/NameField Ann Lee\nat 0.4 key Return\n");
  finish();
  auto* field = engine.findObject("NameField")->getComponent<InputField>();
  EXPECT_EQ(field->text, "Ann Lee");
  EXPECT_FALSE(field->isFocused());
  // What was typed stays out of the log: it may be a password.
  EXPECT_FALSE(capture.contains("Ann Lee"));
}

TEST_F(ScriptPlayerTest, KeysPauseFocusAndQuitReachTheGameInTimeOrder) {
  probeScene = [this](Scene& s) { s.createObject("Probe").addComponent<Probe>(journal); };
  ASSERT_TRUE(engine.loadSceneNow(kProbeScene));
  // The lines are out of order on purpose: actions run by time, and those at the same moment keep
  // their line order, so pause comes before resume and blur before focus.
  start(
      "at 0.5 quit\n"
      "at 0.3 pause\n"
      "at 0.3 resume\n"
      "at 0.1 key Escape\n"
      "at 0.2 key a\n"
      "at 0.4 blur\n"
      "at 0.4 focus\n"
      "at 0.6 key Space\n");
  finish();
  EXPECT_EQ(journal,
            (std::vector<std::string>{"back", "a", "pause", "resume", "blur", "focus", "quit"}));
  EXPECT_TRUE(engine.quitRequested());
  ASSERT_FALSE(player->done());
  EXPECT_EQ(player->next()->line, 8);
}

TEST_F(ScriptPlayerTest, ATapOnAColliderGoesThroughTheScenesCamera) {
  probeScene = [this](Scene& s) {
    SceneObject& cam = s.createObject("Camera");
    cam.addComponent<Camera2D>().orthographicSize = 4;
    cam.transform().setLocalPosition({3, 2, 0});
    // The shape sits off the object's origin: a tap on the origin misses it.
    SceneObject& coin = s.createObject("Coin");
    coin.transform().setLocalPosition({5, 1, 0});
    coin.transform().setLocalScale(2);
    // At scale 2 the circle is centred on (6, 1) with radius 0.6, so its left edge is at x = 5.4
    // and the origin at x = 5 lies outside.
    auto& circle = coin.addComponent<CircleCollider>();
    circle.radius = 0.3f;
    circle.offset = {0.5f, 0};
    coin.addComponent<Probe>(journal);
    SceneObject& off = s.createObject("Switched off");
    off.transform().setLocalPosition({1, 1, 0});
    off.addComponent<BoxCollider>().setEnabled(false);
    // The probe is here so that a tap getting through the disabled collider would appear in the
    // journal.
    off.addComponent<Probe>(journal);
  };
  ASSERT_TRUE(engine.loadSceneNow(kProbeScene));
  start("at 0.1 tap Coin\nat 0.2 tap Switched off\n");
  finish();
  EXPECT_EQ(journal, std::vector<std::string>{"tapped Coin"});
  EXPECT_EQ(warnings("script:2: tap Switched off: ", "it is not interactable"), 1);
}

TEST_F(ScriptPlayerTest, ADrawnButtonIsTappedByItsTextAndASeedRepeatsTheDrawsAfterIt) {
  probeScene = [this](Scene& s) { s.createObject("Buttons").addComponent<DrawnButtons>(journal); };
  ASSERT_TRUE(engine.loadSceneNow(kProbeScene));
  start(
      "at 0.1 tapdrawn Play\n"
      "at 0.2 tapdrawn Twin\n"
      "at 0.3 tapdrawn Stop\n"
      "at 0.4 seed 42\n");
  finish();
  // Text shared by two buttons taps neither of them, so "Twin" is absent.
  EXPECT_EQ(journal, std::vector<std::string>{"Play"});
  EXPECT_EQ(warnings("script:2: tapdrawn Twin", "2 drawn buttons read that"), 1);
  EXPECT_EQ(warnings("script:3: tapdrawn Stop", "no drawn button reads that"), 1);
  // The seed is the script's last action, so the engine's next draw must equal the first draw of a
  // new generator with that seed. Anything drawing from the engine's generator in between would
  // break this.
  Random fresh(42);
  EXPECT_EQ(engine.random().next(), fresh.next());
}

TEST_F(ScriptPlayerTest, AStallIsOneUncappedFrameForRealTimeAndTheClockButNotForGameTime) {
  probeScene = [](Scene& s) { s.createObject("Empty"); };
  ASSERT_TRUE(engine.loadSceneNow(kProbeScene));
  const SystemTime start = *parseMoment("2024-10-27T00:00:00Z");
  GameClock& clock = installGameClock(engine, start);
  // The local variable named start hides the member function, hence the explicit this.
  this->start("at 0.5 stall 90000\n");
  // Does not use finish(), whose extra frame would overwrite the stall's frame time before it is
  // checked.
  for (int i = 0; i < 100 && !player->done(); ++i) step();
  // A reference, so the check after the next step sees the updated times.
  const Time& t = engine.time();
  EXPECT_EQ(t.unscaledFrameTime, 90000);
  EXPECT_NEAR(t.realTime, 90000 + 29 * kFrame, 1e-6);
  // The stall replaces frame 30. Real time gains all 90000 seconds on top of 29 frames, while game
  // time gains no more than the frame cap.
  EXPECT_NEAR(t.gameTime, 29 * kFrame + Time::kMaxFrameTime, 1e-9);
  step();
  using std::chrono::duration;
  // The ordinary frame just run brings the count to 30 frames plus the stall, and the clock has
  // taken in the stall at full length.
  EXPECT_NEAR(duration<double>(clock.utcNow() - start).count(), 90000 + 30 * kFrame, 1e-3);
  EXPECT_NEAR(t.gameTime, 30 * kFrame + Time::kMaxFrameTime, 1e-9);
}

}  // namespace
}  // namespace lumora
