/*
 * Checks the autoplay bot from two sides: the input it gives the game and the account it keeps of
 * balances. A small probe scene writes what it hears into `journal`, so a tap is judged by its
 * effect and not only by the bot's return value. Input takes effect when a frame runs, which is
 * why frames follow the taps. The ledger tests change stored balances between frames and compare
 * the bot's tallies and final summary with the sums.
 */
#include <gtest/gtest.h>

#include "app/autoplay.h"
#include "engine/camera2d.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"
#include "scenes/build_table.h"

namespace lumora {
namespace {

// Notes the taps and keys the bot gives the game.
class Probe : public Component {
 public:
  explicit Probe(std::vector<std::string>& journal) : journal_(journal) {}
  void onFrame() override {
    if (engine().input().keyPressed(letterKey('a'))) journal_.push_back("a");
  }
  void onPointerDown() override { journal_.push_back("tapped " + object().name()); }

 private:
  std::vector<std::string>& journal_;
};

class AutoplayBotTest : public ::testing::Test {
 protected:
  // The bot keeps working on the engine it is given here, so the engine member is declared before
  // it. The probe scene is added at index 100, next to the program's own scenes, and is built only
  // when a test loads it.
  AutoplayBotTest() : engine(options()), bot(engine, "") {
    engine.setScreenSize({1280, 720});
    ui = &engine.addSystem(std::make_unique<UiSystem>(engine));
    registerScenes(engine.buildTable());
    engine.buildTable().add(100, "BotProbe", [this](Scene& s) {
      SceneObject& cam = s.createObject("Camera");
      cam.addComponent<Camera2D>().orthographicSize = 4;
      // The camera stands away from the origin, so a world point has to be converted through it to
      // hit the coin.
      cam.transform().setLocalPosition({3, 2, 0});
      SceneObject& coin = s.createObject("Coin");
      coin.transform().setLocalPosition({5, 1, 0});
      coin.addComponent<CircleCollider>().radius = 0.3f;
      coin.addComponent<Probe>(journal);
      SceneObject& canvas = ui::fill(s, nullptr, "Canvas");
      ui::button(s, &canvas, "Go", {-600, 300}, {200, 80}, "Go").onPress.add([this] {
        journal.push_back("pressed Go");
      });
      // A corner button with a strip over its middle, as a banner lies over
      // a scene's home button.
      ui::button(s, &canvas, "Corner", {-860, 470}, {100, 100}, "").onPress.add([this] {
        journal.push_back("pressed Corner");
      });
      // The strip spans 465 to 555 in height and the button 420 to 520, so the button's middle at
      // 470 is covered and only 420 to 465 is free. As a raycast target the strip takes any tap
      // that lands on it.
      ui::panel(s, &canvas, "Strip", {0, 510}, {1920, 90}, Color::white()).raycastTarget = true;
    });
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }

  // Declared before the engine so that it outlives the scene's probes and button handlers, which
  // hold references to it.
  std::vector<std::string> journal;
  Engine engine;
  Autoplay bot;
  UiSystem* ui;
};

TEST_F(AutoplayBotTest, ReadsAndTapsTheImmediateModeButtonsOfTheLastFrame) {
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  // The buttons are read from what the last frame drew, so one frame must run before there are any
  // to find.
  engine.frame(1.0 / 60);
  std::vector<DrawnButton> buttons = bot.drawnButtons();
  // The demo draws a box and a button; only the button is one.
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].text, "Click me");
  EXPECT_GT(buttons[0].rect.w, 0);
  // No button has this text, so the call reports false and taps nothing; the caption ends at 1,
  // not 2.
  EXPECT_FALSE(bot.tapDrawnButton("Click you"));
  EXPECT_TRUE(bot.tapDrawnButton("Click me"));
  engine.frame(1.0 / 60);
  engine.frame(1.0 / 60);
  ASSERT_EQ(bot.drawnButtons().size(), 1u);
  EXPECT_EQ(bot.drawnButtons()[0].text, "Clicked 1");
}

TEST_F(AutoplayBotTest, TapsWindowPointsWorldPointsCollidersByNameAndPressesKeys) {
  ASSERT_TRUE(engine.loadSceneNow(100));
  engine.frame(1.0 / 60);
  auto centre = ui->screenCentre(*engine.findObject("Go"));
  ASSERT_TRUE(centre);
  bot.tapAt(*centre);
  engine.frame(1.0 / 60);
  // About 0.22 from the coin's centre, inside its radius of 0.3, though not on the centre itself.
  EXPECT_TRUE(bot.tapWorld({5.2f, 1.1f}));
  engine.frame(1.0 / 60);
  // The result is true although the point is 1.0 from the coin: it does not tell whether anything
  // heard the tap. The journal does.
  EXPECT_TRUE(bot.tapWorld({6.0f, 1.0f}));  // beside the coin: nothing hears it
  engine.frame(1.0 / 60);
  EXPECT_TRUE(bot.tap("Coin"));
  engine.frame(1.0 / 60);
  bot.pressKey(letterKey('a'));
  engine.frame(1.0 / 60);
  EXPECT_EQ(journal, (std::vector<std::string>{"pressed Go", "tapped Coin", "tapped Coin", "a"}));
}

TEST_F(AutoplayBotTest, TapsTheVisiblePartOfAButtonWhoseMiddleIsCovered) {
  ASSERT_TRUE(engine.loadSceneNow(100));
  engine.frame(1.0 / 60);
  EXPECT_TRUE(bot.tap("Corner"));
  engine.frame(1.0 / 60);
  EXPECT_EQ(journal, (std::vector<std::string>{"pressed Corner"}));
}

// Two screens told apart by a stored flag, so that each change of a balance
// is made with a known screen in front.
class AutoplayLedgerTest : public AutoplayBotTest {
 protected:
  // Loads the probe scene first, then registers two screens whose tests read one stored number. An
  // unset Side reads as 0, so the till is in front by default, also after deleteAll.
  void SetUp() override {
    ASSERT_TRUE(engine.loadSceneNow(100));
    bot.addScreen({"till", [](Autoplay& b) { return b.engine().prefs().getInt("Side") == 0; }, {}});
    bot.addScreen(
        {"machine", [](Autoplay& b) { return b.engine().prefs().getInt("Side") == 1; }, {}});
  }
  // Side is set before beforeFrame so that the bot sees the new screen in this frame. Balance
  // changes made after this call are then counted for that screen.
  void in(int side) {
    engine.prefs().setInt("Side", side);
    bot.beforeFrame();
    engine.frame(1.0 / 60);
    bot.afterFrame();
  }
  PrefStore& prefs() { return engine.prefs(); }
};

TEST_F(AutoplayLedgerTest, CountsEveryBalanceChangeForTheScreenInFrontAndTheChainAddsUp) {
  in(0);
  prefs().setInt("Credit", 500);
  in(1);
  prefs().setInt("Credit", 300);
  prefs().setInt("Credit", 450);
  prefs().setInt("PlayerDiamonds", 4);  // from the five a new player has
  prefs().setInt("NewAllGold", 100);    // opens the gold with its first value
  prefs().setInt("NewAllGold", 130);
  in(0);
  prefs().deleteAll();  // counted too: everything back to what a new player has

  LogCapture capture(engine.log());
  const std::string summary = bot.finish();
  EXPECT_TRUE(bot.ok()) << summary;
  EXPECT_EQ(capture.count(LogLevel::Error), 0) << summary;
  const ScreenTally& till = bot.tallies().at("till");
  const ScreenTally& machine = bot.tallies().at("machine");
  EXPECT_EQ(till.visits, 2);
  EXPECT_EQ(machine.visits, 1);
  // The three places are Credit, PlayerDiamonds and NewAllGold. The till gained the first 500
  // credits, and deleteAll took diamonds from 4 back to 5, which counts as 1 won.
  EXPECT_EQ(till.won, (std::array<long long, 3>{500, 1, 0}));
  // Also from deleteAll: the 450 credits and 130 gold left at that moment count as spent.
  EXPECT_EQ(till.spent, (std::array<long long, 3>{450, 0, 130}));
  // Credit rose from 300 to 450. Gold counts only 30, because its first value of 100 is taken as
  // the opening balance and not as a win.
  EXPECT_EQ(machine.won, (std::array<long long, 3>{150, 0, 30}));
  EXPECT_EQ(machine.spent, (std::array<long long, 3>{200, 1, 0}));
  for (const char* line :
       {"Credit: 0 at the start + 650 won - 650 spent = 0; stored 0: adds up",
        "PlayerDiamonds: 5 at the start + 1 won - 1 spent = 5; stored 5: adds up",
        "NewAllGold: 100 at the start + 30 won - 130 spent = 0; stored 0: adds up", "| machine |",
        "| screen  |"})
    EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
}

TEST_F(AutoplayLedgerTest, ACoinChangeTheStoreDidNotReportBreaksTheChainAndFailsTheRun) {
  in(0);
  prefs().setInt("Credit", 1000);
  // Something that drops the store's watchers: the next change goes unseen.
  prefs().changed.removeAll();
  prefs().setInt("Credit", 1700);
  LogCapture capture(engine.log());
  const std::string summary = bot.finish();
  EXPECT_FALSE(bot.ok());
  // The bot saw only the first 1,000, so its sum is 700 short of the stored 1,700. finish compares
  // with the store itself and so notices a change no watcher reported.
  EXPECT_TRUE(capture.contains(LogLevel::Error,
                               "the balance chain breaks: Credit: 0 at the start + 1,000 won - 0 "
                               "spent = 1,000; stored 1,700: does not add up"))
      << summary;
}

}  // namespace
}  // namespace lumora
