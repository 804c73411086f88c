// The kit machine screens' timings and texts, played through the game
// driver: a script taps the real scene and its dumps are read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/audio/sound.h"
#include "engine/driver/script.h"
#include "engine/driver/script_player.h"
#include "engine/driver/tap.h"
#include "engine/driver/ui_dump.h"
#include "engine/engine.h"
#include "engine/ui/ui_system.h"
#include "platform/ads/scripted_ad_service.h"
#include "scenes/build_table.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_object_pool.h"
#include "slot/slot_game.h"
#include "slotui/scene_slot_game.h"

namespace Kiro {
namespace {

// Symbol indices of assets/machines/kit_fruit.json.
enum Fruit : std::int32_t { Cherry, Lemon, Orange, Grape, Melon, Bell, Seven, Wild, Scatter };

// Each entry is the symbol of one whole reel, so a line meets the same sequence whichever rows it
// crosses: five cherries win on each line played, and the alternating columns win on none.
const std::vector<std::int32_t> kFiveCherries = {Cherry, Cherry, Cherry, Cherry, Cherry};
const std::vector<std::int32_t> kNoWin = {Cherry, Lemon, Cherry, Lemon, Cherry};
const std::vector<std::int32_t> kScatters = {Scatter, Lemon, Cherry, Lemon, Cherry};

// One dump of the screen, looked up by object path or its last names.
class Dump {
 public:
  // Parsing is told not to throw. Text that is empty or cut short gives a discarded value, which
  // is no object, so valid() turns false.
  explicit Dump(const std::string& text) : json_(nlohmann::json::parse(text, nullptr, false)) {}

  bool valid() const { return json_.is_object(); }
  std::string scene() const {
    return valid() && json_.contains("scene") ? json_.at("scene").value("name", "") : "";
  }
  bool shown(const std::string& path) const { return find(path) != nullptr; }
  // The two placeholders keep an object that is missing apart from one that has no text, and both
  // apart from a label that is really empty.
  std::string text(const std::string& path) const {
    const nlohmann::json* o = find(path);
    return o ? o->value("text", "<no text>") : "<not shown>";
  }
  // The -1 lies outside the range of an alpha, so a check for 0 cannot pass because the object is
  // missing.
  double alpha(const std::string& path) const {
    const nlohmann::json* o = find(path);
    return o ? o->value("alpha", -1.0) : -1.0;
  }
  int playingSounds(const std::string& path) const {
    const nlohmann::json* o = find(path);
    int n = 0;
    if (o && o->contains("sounds"))
      for (const auto& s : (*o)["sounds"]) n += s.value("playing", false) ? 1 : 0;
    return n;
  }

 private:
  // A partial path has to begin at a slash: GoldBox/GoldText finds Canvas/GoldBox/GoldText but not
  // Canvas/OldGoldBox/GoldText. The first match in the dump's order wins. The pointer refers into
  // json_ and is good for as long as this Dump lives.
  const nlohmann::json* find(const std::string& path) const {
    if (!valid()) return nullptr;
    for (const auto& o : json_["objects"]) {
      const std::string p = o.value("path", "");
      if (p == path || (p.size() > path.size() && p.ends_with("/" + path))) return &o;
    }
    return nullptr;
  }
  nlohmann::json json_;
};

// A kit scene on a quiet engine whose adverts never fill, run in frames of
// 1/60 s with scripts played into it.
class Session {
 public:
  explicit Session(const char* scene) : engine_(options()) {
    // The pool is held in a static that outlives an engine, so it is emptied before the new scene
    // is built. The systems and the scene table have to be in place before the load below.
    KiroObjectPool::_instance.reset();
    engine_.addSystem(std::make_unique<lumora::ScriptedAdService>(engine_));
    engine_.addSystem(std::make_unique<lumora::UiSystem>(engine_));
    engine_.addSystem(std::make_unique<lumora::AudioSystem>(engine_, false));
    lumora::registerScenes(engine_.buildTable());
    loaded_ = engine_.loadSceneNow(scene);
    frames(2);
  }
  ~Session() {
    // uiState is static too; a dialog still open at the end of one session would otherwise count
    // as open in the next.
    SceneSlotGame::uiState = 0;
    for (const std::string& file : files_) std::remove(file.c_str());
  }

  bool loaded() const { return loaded_; }
  lumora::Engine& engine() { return engine_; }

  // Adds a script whose times count from the start of the session.
  void play(const std::string& script) {
    // A script that does not parse fails the test with the parser's message and adds no player.
    std::string error;
    auto actions = lumora::parseScript(script, error);
    ASSERT_TRUE(actions) << error;
    players_.push_back(std::make_unique<lumora::ScriptPlayer>(engine_, std::move(*actions)));
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Players act before the engine's frame, so a tap is handled in the very frame it falls due.
      // Scripts added earlier go first.
      for (auto& player : players_) player->beforeFrame(kFrame);
      engine_.frame(kFrame);
    }
  }
  // Runs frames until done holds after one; false at the limit. A moment
  // is looked for in the scene itself: a dump every frame would be slow.
  bool runUntil(const std::function<bool(Session&)>& done, double limit = 30) {
    for (double t = 0; t < limit; t += kFrame) {
      // Checked before the frame, so a moment that already holds returns without moving time on,
      // and probes are counted from that frame.
      if (done(*this)) return true;
      frames(1);
    }
    return false;
  }
  // Whether the object a script would name is shown.
  bool shown(const std::string& path) {
    std::string problem;
    const lumora::SceneObject* o = lumora::findScriptTarget(engine_, path, problem);
    return o && o->shownInHierarchy();
  }
  // An object that is missing, or that has no Button, counts as not interactable.
  bool interactable(const std::string& path) {
    std::string problem;
    lumora::SceneObject* o = lumora::findScriptTarget(engine_, path, problem);
    const auto* button = o ? o->getComponent<lumora::Button>() : nullptr;
    return button && button->interactable;
  }
  std::string text(const std::string& path) {
    std::string problem;
    lumora::SceneObject* o = lumora::findScriptTarget(engine_, path, problem);
    const auto* label = o ? o->getComponent<lumora::TextLabel>() : nullptr;
    return label ? label->text : "";
  }

  // The script's dumps at these seconds from now, once they are all written.
  std::vector<Dump> dumpsAfter(const std::vector<double>& offsets) {
    std::string script;
    std::vector<std::string> paths;
    // The process id keeps test programs running side by side apart, and the growing file count
    // keeps the dumps of one session apart. The count starts again at 0 in the next session, which
    // works because the destructor removes the files.
    for (double offset : offsets) {
      paths.push_back(
          fmt::format("{}kit_screen_{}_{}.json", testing::TempDir(), ::getpid(), files_.size()));
      files_.push_back(paths.back());
      // Script times are absolute, so the offset is added to the present game time: 0.5 asked for
      // at 2.25 s becomes "at 2.7500".
      script += fmt::format("at {:.4f} dump {}\n", engine_.time().gameTime + offset, paths.back());
    }
    play(script);
    lumora::ScriptPlayer& probes = *players_.back();
    // The limit is 60 s of game time, well above the longest probe of 15 s. If a dump is missing
    // when it runs out, its file reads as empty text and the Dump is not valid.
    for (int i = 0; i < 3600 && !probes.done(); ++i) frames(1);
    std::vector<Dump> dumps;
    for (const std::string& path : paths) {
      std::ifstream in(path);
      dumps.emplace_back(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return dumps;
  }

 private:
  static lumora::EngineOptions options() {
    lumora::EngineOptions o;
    o.logLevel = lumora::LogLevel::Off;
    // A fixed seed makes the rows that leave the reels as drawn repeat from run to run.
    o.seed = 7;
    return o;
  }
  static constexpr double kFrame = 1.0 / 60;
  lumora::Engine engine_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<lumora::ScriptPlayer>> players_;
  std::vector<std::string> files_;
};

// Every cell of reel r is drawn as symbols[r] from now on.
void forceColumns(const std::vector<std::int32_t>& symbols) {
  SlotGame* slot = SlotGame::instance.get();
  if (!slot) return;
  for (std::size_t r = 0; r < slot->choice.size() && r < symbols.size(); ++r) {
    // The old choices have to go first: with a single symbol left in the reel's choice, each draw
    // can give nothing else, whatever its weight.
    slot->choice[r].Clear();
    slot->choice[r].Add(symbols[r], 1);
  }
}

using Moment = std::function<bool(Session&)>;

// True once first has held in an earlier frame and then holds.
Moment after(Moment first, Moment then) {
  // The flag is shared because a std::function may be copied, and all copies must agree on what
  // has been seen. It is what gives after(splash, noSplash) its meaning: no splash is shown before
  // the spin either, and that must not count as one that has closed.
  auto seen = std::make_shared<bool>(false);
  return [=](Session& s) {
    if (*seen) return then(s);
    *seen = first(s);
    return false;
  };
}

// Keeps just the digits, so "1,000" reads as 1000. A label that is not shown has no digits in its
// placeholder and gives -1.
int goldShown(const Dump& d) {
  std::string digits;
  for (char c : d.text("GoldBox/GoldText"))
    if (c >= '0' && c <= '9') digits += c;
  return digits.empty() ? -1 : std::stoi(digits);
}

// One case of the table. The test applies setup, then columns, then script, waits for moment, and
// hands check one dump for each probe, in the order of the probes.
struct Row {
  const char* name;
  std::vector<std::int32_t> columns;  // every cell of reel r; empty: as drawn
  const char* script;                 // game time from entering the scene
  Moment moment;
  std::vector<double> probes;  // seconds after the moment: the script's dumps
  std::function<void(const std::vector<Dump>&)> check;
  std::function<void(Session&)> setup = nullptr;
};

TEST(KitScreenScript, TimingsAndTextsOfTheMachineScreen) {
  const Moment splash = [](Session& s) { return s.shown("SplashDialog"); };
  const Moment noSplash = [](Session& s) { return !s.shown("SplashDialog"); };
  // The spin button stands for the machine's state: it cannot be pressed while a spin runs and
  // comes back afterwards.
  const Moment spinning = [](Session& s) { return !s.interactable("btnSpin"); };
  const Moment idle = [](Session& s) { return s.interactable("btnSpin"); };
  const auto at = [](double t) -> Moment {
    return [t](Session& s) { return s.engine().time().gameTime >= t; };
  };

  const Row rows[] = {
      {"a splash closes itself after 1.6 s",
       kFiveCherries,
       "at 0.1 tap btnSpin",
       splash,
       {1.55, 1.65},
       [](const std::vector<Dump>& d) {
         // The probes lie 0.05 s, three frames, on either side of the 1.6 s, so a shift of one
         // frame does no harm but a changed period shows.
         EXPECT_TRUE(d[0].shown("SplashDialog"));
         EXPECT_FALSE(d[1].shown("SplashDialog"));
       }},
      {"the machine goes on 0.5 s after a splash closes",
       kFiveCherries,
       "at 0.1 tap btnSpin",
       after(splash, noSplash),
       {0.5, 0.6},
       [](const std::vector<Dump>& d) {
         // The alpha of 0 also proves that the line object is in the dump, as a missing one would
         // give -1.
         EXPECT_EQ(d[0].alpha("MachineOverlay/WinLine"), 0) << "no win line yet";
         EXPECT_EQ(d[1].alpha("MachineOverlay/WinLine"), 1) << "the win lines are shown";
       }},
      {"five in a row has its splash",
       kFiveCherries,
       "at 0.1 tap btnSpin",
       splash,
       {0},
       [](const std::vector<Dump>& d) {
         EXPECT_EQ(d[0].text("SplashDialog/Info"), "5 in Row !!!");
         EXPECT_EQ(d[0].text("SplashDialog/Info2"), "");
       }},
      {"free spins won have their splash",
       kScatters,
       "at 0.1 tap btnSpin",
       splash,
       {0},
       [](const std::vector<Dump>& d) {
         // The dump gives the text without the colour tag that the label wraps around the number.
         EXPECT_EQ(d[0].text("SplashDialog/Info"), "8");
         EXPECT_EQ(d[0].text("SplashDialog/Info2"), "Free Spins Won !");
       }},
      {"a winning spin counts its lines",
       kFiveCherries,
       "at 0.1 tap btnMaxLine\nat 0.3 tap btnSpin",
       after(spinning, [](Session& s) { return s.text("textInfo") != ""; }),
       {0},
       [](const std::vector<Dump>& d) { EXPECT_EQ(d[0].text("textInfo"), "Win 20 Lines "); }},
      {"max lines plays every line",
       {},
       "at 0.1 tap btnMaxLine",
       at(0.3),
       {0},
       [](const std::vector<Dump>& d) {
         // Twenty lines at a bet of 1 each make the total of 20.00.
         EXPECT_EQ(d[0].text("LineBox/Value"), "20");
         EXPECT_EQ(d[0].text("TotalBetBox/Value"), "20.00");
       }},
      {"auto-spin spins again and again",
       kNoWin,
       "at 0.1 tap toggleAutoSpin",
       at(0.2),
       {0.2, 15},
       [](const std::vector<Dump>& d) {
         // The session starts with 1000 gold and a spin costs 1, so 999 means one spin paid. At
         // most 997 after 15 s means that at least three were paid, as these columns win nothing
         // back.
         EXPECT_EQ(goldShown(d[0]), 999) << "the first spin starts at once";
         EXPECT_LE(goldShown(d[1]), 997) << "and more follow by themselves";
       }},
      {"a stopping reel plays the reel-stop sound",
       kNoWin,
       "at 0.1 tap btnSpin",
       after(spinning, idle),
       {0},
       [](const std::vector<Dump>& d) { EXPECT_EQ(d[0].playingSounds("KitAudio"), 5); },
       [](Session&) {
         // Only the reel-stop clip lasts, so the players still playing tell what was played.
         KiroAudioManager& audio = *KiroAudioManager::instance;
         // Music would be counted as a playing sound as well.
         audio.MusicStop();
         for (std::size_t i = 0; i < audio.audioClip.size(); ++i) {
           auto clip = std::make_shared<lumora::SoundClip>();
           // Clip 2 is made far longer than a spin and the others a single sample, so what still
           // plays when the spin is over was started by the reels: one for each of the five.
           clip->samples.assign(i == 2 ? 60 * lumora::SoundClip::kSampleRate : 1, 0);
           audio.audioClip[i] = clip;
         }
       }},
      {"the options' lobby button opens the game's lobby",
       {},
       "at 0.1 tap btnMenu\nat 0.5 tap OptionMenu",
       [](Session& s) { return s.engine().activeSceneName() != "SlotGame"; },
       {0},
       [](const std::vector<Dump>& d) { EXPECT_EQ(d[0].scene(), "Game_Lobby"); }},
  };
  // Each row gets a session of its own, so gold, forced columns and open dialogs do not carry
  // over. A failed assertion in this loop ends the whole test, and the trace then names the row
  // that stopped it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Session session("SlotGame");
    ASSERT_TRUE(session.loaded());
    if (row.setup) row.setup(session);
    if (!row.columns.empty()) forceColumns(row.columns);
    session.play(row.script);
    ASSERT_TRUE(session.runUntil(row.moment)) << "the moment never came";
    const std::vector<Dump> dumps = session.dumpsAfter(row.probes);
    // Checked before the row's own check, which reads the dumps by index and takes their contents
    // for granted.
    for (const Dump& d : dumps) ASSERT_TRUE(d.valid()) << "a dump was not written";
    row.check(dumps);
  }
}

}  // namespace
}  // namespace Kiro
