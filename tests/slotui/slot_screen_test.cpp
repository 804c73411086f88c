/*
 * Plays the machine scene as the scene table builds it, pressing its buttons by name and reading
 * the labels, dialogs and gold that result. The fixture loads the scene and keeps pointers to the
 * screen, its machine and the UI system; tests fix the reels with columns(), tap, and run frames
 * until a condition holds. Gold is followed in two places, the machine's own and the shared
 * setting, which have to agree after a purchase or a win. Two tests outside the fixture build
 * their own engines, one to load a damaged machine file and one to compare the grids drawn from
 * different seeds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_system.h"
#include "platform/ads/scripted_ad_service.h"
#include "scenes/build_table.h"
#include "slot/kiro_object_pool.h"
#include "slot/kiro_setting.h"
#include "slot/ui_double_game.h"
#include "slotui/scene_slot_game.h"
#include "slotui/uisg_message.h"
#include "slotui/uisg_pay_table.h"
#include "slotui/uisg_shop.h"
#include "slotui/uisg_splash.h"
#include "tests/support/temp_dir.h"

namespace Kiro {
namespace {

using lumora::SceneObject;

// Symbol indices of assets/machines/kit_fruit.json.
enum Fruit : std::int32_t { Cherry, Lemon, Orange, Grape, Melon, Bell, Seven, Wild, Scatter };

// Line 0 runs through the middle row; with one line played these pay or not.
const std::vector<std::int32_t> kThreeCherries = {Cherry, Cherry, Cherry, Lemon, Lemon};
// Neighbouring reels differ, so no run from the first reel is longer than one symbol.
const std::vector<std::int32_t> kNoWin = {Cherry, Lemon, Cherry, Lemon, Cherry};
// A column of three scatters: 8 free spins and no line win.
const std::vector<std::int32_t> kScatters = {Scatter, Lemon, Cherry, Lemon, Cherry};

// The Fruit Parade scene as the game builds it, on an engine whose adverts
// are scripted and never fill, with one line played at a bet of 1.
class SlotScreenTest : public ::testing::Test {
 protected:
  SlotScreenTest() : engine(options()), logs(engine.log()) {
    // The pool's static instance may be left from an earlier engine and is emptied before a scene
    // is built on this one.
    KiroObjectPool::_instance.reset();
    engine.addSystem(std::make_unique<lumora::ScriptedAdService>(engine));
    // The engine owns the system; ui just points to it.
    ui = &engine.addSystem(std::make_unique<lumora::UiSystem>(engine));
    lumora::registerScenes(engine.buildTable());
  }
  ~SlotScreenTest() override { SceneSlotGame::uiState = 0; }
  static lumora::EngineOptions options() {
    lumora::EngineOptions o;
    o.logLevel = lumora::LogLevel::Off;
    o.seed = 7;
    return o;
  }

  // Two frames let the scene start before its machine is looked at. The pointers taken here are
  // good while this scene stays loaded. The checks at the end pin down the stakes on which the
  // gold figures of the tests rest: one line, a total bet of 1.
  void SetUp() override {
    ASSERT_TRUE(engine.loadSceneNow("SlotGame"));
    frames(2);
    screen = SceneSlotGame::instance.get();
    ASSERT_NE(screen, nullptr);
    slot = screen->Slot.get();
    ASSERT_TRUE(slot && slot->inPlay());
    ASSERT_EQ(slot->Line, 1);
    ASSERT_FLOAT_EQ(slot->TotalBet, 1);
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  // Runs frames until done() holds; false when it did not within the limit.
  bool runUntil(const std::function<bool()>& done, double limit = 60) {
    // The limit is in game time: 60 s are about 1800 frames of 1/30 s. The condition is tested
    // once more after the last frame, so one that comes true right at the limit still counts.
    for (double t = 0; t < limit; t += kFrame) {
      if (done()) return true;
      engine.frame(kFrame);
    }
    return done();
  }
  // Every cell of reel r is drawn as symbols[r] from now on.
  void columns(const std::vector<std::int32_t>& symbols) {
    // There must be a symbol for each reel, as the list is read by reel index.
    for (std::size_t r = 0; r < slot->choice.size(); ++r) {
      slot->choice[r].Clear();
      slot->choice[r].Add(symbols[r], 1);
    }
  }
  // The frame after the tap lets its effect show, so callers can check at once.
  void tap(const std::string& name) {
    ASSERT_TRUE(ui->tap(name)) << name;
    frames(1);
  }
  bool shown(const std::string& name) const {
    const SceneObject* o = engine.findObject(name);
    return o && o->shownInHierarchy();
  }
  // Still reels are not enough: the result must have been presented, the spin button given back
  // and each dialog closed before the next tap can count on being accepted.
  bool idle() const {
    return !slot->InSpin && !slot->InResult && screen->btnSpin->interactable &&
           SceneSlotGame::uiState == 0;
  }
  // One spin by the spin button with the given reels, played out.
  void spin(const std::vector<std::int32_t>& symbols) {
    columns(symbols);
    tap("btnSpin");
    ASSERT_TRUE(runUntil([this] { return idle(); })) << "the spin never ended";
  }
  // Counts both log texts, since either one means that the machine asked for an advert, whether or
  // not there was one to show. With adverts that do not fill, the first is the one to expect.
  int interstitialRequests() const {
    int n = 0;
    for (const auto& line : logs.lines())
      if (line.text.find("Interstitial ad is not ready yet.") != std::string::npos ||
          line.text.find("Showing interstitial ad.") != std::string::npos)
        ++n;
    return n;
  }
  UISGMessage& message() { return *UISGMessage::instance; }

  static constexpr double kFrame = 1.0 / 30;
  lumora::Engine engine;
  lumora::LogCapture logs;
  lumora::UiSystem* ui = nullptr;
  SceneSlotGame* screen = nullptr;
  SlotGame* slot = nullptr;
};

TEST_F(SlotScreenTest, RefusedSpinsExplainWhyAndLeaveTheGoldAndShopGoldCanBeSpent) {
  // Five gold against a total bet of 10 on the one line: the spin has to be refused.
  slot->Gold = 5;
  slot->BetSet(3);  // 10 a line
  // The bet was changed on the machine directly, past the screen, so the labels are brought up to
  // date by hand.
  screen->UpdateUI();
  EXPECT_EQ(screen->textTotalBet->text, "10.00");
  tap("btnSpin");
  EXPECT_TRUE(shown("MessageDialog"));
  EXPECT_EQ(message().Title->text, "Error");
  EXPECT_EQ(message().Info->text, "Buy more coins from Menu.");
  EXPECT_FALSE(message().buttonCancel->object().shownSelf());
  EXPECT_FLOAT_EQ(slot->Gold, 5);
  EXPECT_FALSE(slot->InSpin);
  tap("MessageOk");
  frames(5);

  // The shop's gold reaches the machine, so the next spin can be paid.
  tap("btnBuy");
  tap("Pack0");
  tap("ShopBuy");
  columns(kNoWin);
  tap("btnSpin");
  EXPECT_TRUE(slot->InSpin);
  // 5 gold, plus 130 from the first pack, less the bet of 10, leaves 125. The shared setting below
  // must show the same amount.
  EXPECT_FLOAT_EQ(slot->Gold, 5 + 130 - 10);
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), 125);

  // Called directly, since the button cannot be pressed during a spin. The refusal explains itself
  // and takes no second bet.
  screen->OnButtonSpin();
  EXPECT_EQ(message().Info->text, "Slot is in spin now.");
  EXPECT_FLOAT_EQ(slot->Gold, 125);
}

TEST_F(SlotScreenTest, AwardedFreeSpinsPlayThemselvesAndEndWithTheirSplash) {
  columns(kScatters);
  tap("btnSpin");
  ASSERT_TRUE(runUntil([this] { return shown("SplashDialog"); }));
  EXPECT_EQ(UISGSplash::instance->Info->text, "<color=yellow>8</color>");
  EXPECT_EQ(UISGSplash::instance->Info2->text, "Free Spins Won !");
  EXPECT_TRUE(shown("FreeSpinBackground"));

  // Every free spin wins 8 and nobody presses anything.
  columns(kThreeCherries);
  ASSERT_TRUE(runUntil([this] { return screen->textInfo->text == "Free Spin 1 of 8"; }));
  EXPECT_FALSE(screen->btnSpin->interactable);
  int started = 0;
  bool wasSpinning = false;
  std::vector<std::string> infos;
  ASSERT_TRUE(runUntil(
      [&] {
        // A start is a change of InSpin from false to true, so a spin lasting many frames is
        // counted once. The info text is noted at that moment, which gives one entry for each
        // spin.
        if (slot->InSpin && !wasSpinning) {
          ++started;
          infos.push_back(screen->textInfo->text);
        }
        wasSpinning = slot->InSpin;
        // The type tells the closing splash from the one that announced the free spins and may
        // still be on show when this wait begins.
        return shown("SplashDialog") && UISGSplash::instance->Type == 4;
      },
      120));
  EXPECT_EQ(started, 8);
  EXPECT_EQ(infos.front(), "Free Spin 1 of 8");
  EXPECT_EQ(infos.back(), "Free Spin 8 of 8");
  // Eight spins at 8 gold each.
  EXPECT_EQ(UISGSplash::instance->Info->text, "<color=yellow>64 Won !!! </color>");
  EXPECT_EQ(UISGSplash::instance->Info2->text, "8 Free Spins Completed !");
  EXPECT_FALSE(shown("FreeSpinBackground"));

  ASSERT_TRUE(runUntil([this] { return idle(); }));
  EXPECT_EQ(screen->textInfo->text, "");
  EXPECT_FLOAT_EQ(slot->Gold, 1000 - 1 + 64) << "only the first spin was paid";
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), 1063);
  // Ten more frames give a ninth spin the chance to start, which it must not take.
  frames(10);
  EXPECT_FALSE(slot->InSpin) << "the series is over: no spin starts by itself";
}

TEST_F(SlotScreenTest, FreeSpinsPlayOnWhenTheGoldNoLongerCoversTheBet) {
  // Just enough for the first spin, so the whole series is played with 0 gold.
  slot->Gold = 1;
  columns(kScatters);
  tap("btnSpin");
  ASSERT_TRUE(runUntil([this] { return screen->textInfo->text == "Free Spin 1 of 8"; }));
  EXPECT_FLOAT_EQ(slot->Gold, 0);
  columns(kNoWin);
  ASSERT_TRUE(runUntil([this] { return idle(); }, 120)) << "the series stalled";
  // The count ends one past the eight spins of the series.
  EXPECT_EQ(slot->gameResult.FreeSpinCount, 9);
  EXPECT_FLOAT_EQ(slot->Gold, 0);
  // With the series over a spin costs gold again, and at 0 it is refused.
  tap("btnSpin");
  EXPECT_EQ(message().Info->text, "Buy more coins from Menu.");
}

TEST_F(SlotScreenTest, EveryFourthWinningSpinShowsAnInterstitial) {
  const std::vector<std::vector<std::int32_t>> plays = {
      kThreeCherries, kNoWin,         kThreeCherries, kThreeCherries, kNoWin,
      kThreeCherries, kThreeCherries, kThreeCherries, kThreeCherries, kThreeCherries};
  // Spins 1, 3, 4 and 6 win, so the fourth win falls on spin 6 and brings the first advert; 7, 8,
  // 9 and 10 win as well, so the eighth falls on spin 10. Spins 2 and 5 lose and neither count nor
  // set the count back.
  const std::vector<int> expected = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2};
  for (std::size_t i = 0; i < plays.size(); ++i) {
    spin(plays[i]);
    EXPECT_EQ(interstitialRequests(), expected[i]) << "after spin " << i + 1;
  }
  EXPECT_EQ(screen->textInfo->text, "");
}

TEST_F(SlotScreenTest, TheDoubleButtonFollowsTheWinAndTheDoubleUpChangesGoldByItsResult) {
  spin(kThreeCherries);
  EXPECT_TRUE(shown("btnDouble"));
  // 1000 less the bet of 1, plus 8 for three cherries, is 1007.
  EXPECT_FLOAT_EQ(slot->Gold, 1000 - 1 + 8);
  // The columns are still forced, so this spin wins 8 again, and that second win is the one put at
  // risk below.
  tap("btnSpin");
  EXPECT_FALSE(shown("btnDouble")) << "hidden as the next spin starts";
  ASSERT_TRUE(runUntil([this] { return idle(); }));
  EXPECT_TRUE(shown("btnDouble"));

  // A wrong colour loses the win; auto-spin waits while the gamble is open.
  screen->toggleAutoSpin->setOn(true);
  tap("btnDouble");
  EXPECT_TRUE(shown("DoubleDialog"));
  EXPECT_EQ(SceneSlotGame::uiState, 1);
  frames(10);
  EXPECT_FALSE(slot->InSpin);
  // The test reads the centre card first and picks the other colour, so the loss does not depend
  // on the draw.
  const bool red = UICard::isRedColor(UIDoubleGame::instance->CardCenter->Symbol);
  tap(red ? "DoubleBlack" : "DoubleRed");
  // Two bets paid and the first win kept; the second win of 8 has been taken back, which leaves
  // 1006.
  EXPECT_FLOAT_EQ(slot->Gold, 1000 - 2 + 8);
  EXPECT_FLOAT_EQ(slot->gameResult.GameWin, 0);
  EXPECT_FALSE(shown("btnDouble"));
  // Switched off before waiting, because auto-spin would start a new spin as soon as the dialog is
  // gone.
  screen->toggleAutoSpin->setOn(false);
  ASSERT_TRUE(runUntil([this] { return !shown("DoubleDialog") && idle(); }));

  // Taking the win keeps it and hides the button too.
  spin(kThreeCherries);
  tap("btnDouble");
  tap(UICard::isRedColor(UIDoubleGame::instance->CardCenter->Symbol) ? "DoubleRed" : "DoubleBlack");
  // After a guess the dialog takes no input for a while; a tap on the take button has to wait for
  // that to end.
  ASSERT_TRUE(runUntil([] { return UIDoubleGame::instance->InputEnabled; }));
  tap("DoubleTake");
  EXPECT_FLOAT_EQ(slot->gameResult.GameWin, 16);
  // Three bets paid, 8 from the first win, nothing from the second, and the third doubled from 8
  // to 16: 1021 in all.
  EXPECT_FLOAT_EQ(slot->Gold, 1000 - 3 + 8 + 16);
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), 1021);
  EXPECT_FALSE(shown("btnDouble"));
  ASSERT_TRUE(runUntil([] { return SceneSlotGame::uiState == 0; }));
}

// The back key acts on what is open: with the pay table up it closes that and nothing else, and
// with nothing open it brings up the question. Cancel leaves the program running and the question
// can be asked again; OK requests the quit.
TEST_F(SlotScreenTest, EscapeClosesThePayTableAndThenAsksToQuit) {
  tap("btnPayTable");
  EXPECT_TRUE(shown("PayTableDialog"));
  engine.input().pressKey(lumora::Key::Escape);
  frames(1);
  EXPECT_FALSE(shown("PayTableDialog"));
  EXPECT_FALSE(shown("MessageDialog")) << "one press closes one thing";
  EXPECT_EQ(SceneSlotGame::uiState, 0);

  engine.input().pressKey(lumora::Key::Escape);
  frames(1);
  ASSERT_TRUE(shown("MessageDialog"));
  EXPECT_EQ(message().Title->text, "Quit");
  EXPECT_EQ(message().Info->text, "Do you want to quit this program ?");
  tap("MessageCancel");
  EXPECT_FALSE(engine.quitRequested());
  frames(5);
  engine.input().pressKey(lumora::Key::Escape);
  frames(1);
  tap("MessageOk");
  EXPECT_TRUE(engine.quitRequested());
}

TEST_F(SlotScreenTest, AShopOpenedDuringASpinOutlastsTheSplashAndTheBackKeyClosesTheTopDialog) {
  // Five of a kind brings up a splash by itself, here while the shop opened during the spin is
  // still on screen.
  columns({Cherry, Cherry, Cherry, Cherry, Cherry});
  tap("btnSpin");
  tap("btnBuy");
  ASSERT_TRUE(shown("ShopDialog"));
  ASSERT_TRUE(runUntil([this] { return shown("SplashDialog"); }));
  ASSERT_TRUE(runUntil([this] { return !shown("SplashDialog"); }));
  // uiState is shared by the dialogs, so a splash that cleared it on closing would make the
  // machine behave as if the shop were gone too.
  EXPECT_EQ(SceneSlotGame::uiState, 1) << "the shop is still open";
  tap("Pack2");
  EXPECT_EQ(UISGShop::instance->Selected, 2);

  // A message over the shop takes the first back key, the shop the second.
  slot->Gold = 0;
  ASSERT_TRUE(runUntil([this] { return !slot->InResult; }));
  screen->OnButtonSpin();
  frames(1);
  ASSERT_TRUE(shown("MessageDialog"));
  engine.input().pressKey(lumora::Key::Escape);
  ASSERT_TRUE(runUntil([this] { return !shown("MessageDialog"); }, 1));
  EXPECT_TRUE(shown("ShopDialog"));
  // Still 1 after the message has closed, because the shop remains open beneath it.
  EXPECT_EQ(SceneSlotGame::uiState, 1);
  engine.input().pressKey(lumora::Key::Escape);
  frames(1);
  EXPECT_FALSE(shown("ShopDialog"));
  EXPECT_FALSE(shown("MessageDialog")) << "the back key closed the shop, not asked to quit";
  EXPECT_EQ(SceneSlotGame::uiState, 0);
}

TEST_F(SlotScreenTest, PayTableListsPayingSymbolsAndTwoLinesARow) {
  // An odd number of lines leaves the last row with its left half alone: nine lines make five
  // rows.
  slot->Lines.resize(9);
  tap("btnPayTable");
  frames(1);
  SceneObject& dialog = UISGPayTable::instance->object();
  auto text = [&](const std::string& path) {
    SceneObject* o = dialog.findChild(path);
    return o ? o->getComponent<lumora::TextLabel>()->text : "<none>";
  };

  SceneObject* symbols = dialog.findChild("Panel/SymbolList/Content");
  ASSERT_NE(symbols, nullptr);
  EXPECT_EQ(symbols->childCount(), 7u) << "the wild and the scatter pay no line";
  // Seven rows of 125 give the height of 875; row n stands at -125 * n, as checked for the last
  // one below.
  EXPECT_EQ(symbols->getComponent<lumora::UiRect>()->size, (lumora::Vec2{450, 875}));
  // Run lengths that pay nothing keep their label but leave it empty, as for two of the first
  // symbol here and six of the last.
  EXPECT_EQ(text("Panel/SymbolList/Content/Symbol0/Text2"), "");
  EXPECT_EQ(text("Panel/SymbolList/Content/Symbol0/Text3"), "3 = 8");
  EXPECT_EQ(text("Panel/SymbolList/Content/Symbol6/Text5"), "5 = 1,600");
  EXPECT_EQ(text("Panel/SymbolList/Content/Symbol6/Text6"), "");
  EXPECT_EQ(dialog.findChild("Panel/SymbolList/Content/Symbol6")->transform().localPosition().y,
            -125 * 6);
  EXPECT_EQ(dialog.findChild("Panel/SymbolList/Content/Symbol6/Symbol")
                ->getComponent<lumora::Image>()
                ->sprite,
            "sprites/kit/seven.svg");

  SceneObject* lines = dialog.findChild("Panel/LineList/Content");
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->childCount(), 5u);
  // Five rows of 80 make 400.
  EXPECT_EQ(lines->getComponent<lumora::UiRect>()->size, (lumora::Vec2{450, 400}));
  // Rows are named after the index of their left line, so they go 0, 2, 4, 6, 8. The labels count
  // from 1: row Symbol2 shows 3 and 4, and Symbol8 shows 9 with its right half hidden.
  EXPECT_TRUE(dialog.findChild("Panel/LineList/Content/Symbol6/Right")->shownSelf());
  EXPECT_FALSE(dialog.findChild("Panel/LineList/Content/Symbol8/Right")->shownSelf());
  EXPECT_EQ(text("Panel/LineList/Content/Symbol8/Left/ID"), "9");
  EXPECT_EQ(text("Panel/LineList/Content/Symbol2/Right/ID"), "4");

  // Line 1 runs through row 1: its cells take its colour, the others do not.
  const lumora::Color colour = toColor(slot->Lines[0].color);
  // Takes a path inside the left half of the first row. The child and its Image must exist, as
  // neither is checked.
  auto cell = [&](const std::string& path) {
    return dialog.findChild("Panel/LineList/Content/Symbol0/Left/" + path)
        ->getComponent<lumora::Image>()
        ->color;
  };
  for (int c = 0; c < 5; ++c) EXPECT_EQ(cell("Row1/Image" + std::to_string(c)), colour);
  EXPECT_NE(cell("Row0/Image0"), colour);
  EXPECT_EQ(dialog.findChild("Panel/LineList/Content/Symbol0/Left/ID")
                ->getComponent<lumora::TextLabel>()
                ->color,
            colour);
}

TEST(KitMachineFile, ABrokenFileIsLoggedByNameAndTheScreenStaysUp) {
  lumora::testing::TempDir assets("kit-assets");
  const std::string dir = assets.file("machines");
  std::filesystem::create_directories(dir);
  std::ifstream shipped(LUMORA_ASSET_DIR "/machines/kit_fruit.json");
  std::string text((std::istreambuf_iterator<char>(shipped)), {});
  const std::size_t bets = text.find("\"bets\": [");
  ASSERT_NE(bets, std::string::npos);
  // The 9 is the length of the text searched for, so the number goes in right behind the bracket
  // and becomes bets[0]. A double ends near 1.8e308, which puts 1e400 out of range.
  text.insert(bets + 9, "1e400, ");
  std::ofstream(dir + "/kit_fruit.json") << text;
  ::setenv("LUMORA_ASSET_DIR", (dir + "/..").c_str(), 1);

  KiroObjectPool::_instance.reset();
  lumora::EngineOptions o;
  o.logLevel = lumora::LogLevel::Off;
  lumora::Engine engine(o);
  lumora::LogCapture logs(engine.log());
  engine.addSystem(std::make_unique<lumora::ScriptedAdService>(engine));
  lumora::registerScenes(engine.buildTable());
  // The load has to happen while the variable points to the copied assets. It is cleared before
  // the assertion, so a failure here does not leave later tests reading from the temporary folder.
  const bool loaded = engine.loadSceneNow("SlotGame");
  ::unsetenv("LUMORA_ASSET_DIR");
  ASSERT_TRUE(loaded);
  for (int f = 0; f < 3; ++f) engine.frame(1.0 / 30);
  bool named = false;
  for (const auto& line : logs.lines())
    named = named ||
            line.text.find("kit_fruit.json: bets[0]: 1e400 is out of range") != std::string::npos;
  EXPECT_TRUE(named);
  ASSERT_NE(SceneSlotGame::instance.get(), nullptr);
  // A machine without usable data has to refuse the spin and stay idle.
  SceneSlotGame::instance->OnButtonSpin();
  EXPECT_FALSE(SceneSlotGame::instance->Slot->InSpin);
  // No fixture clears the static here, and the refused spin may have left a dialog open.
  SceneSlotGame::uiState = 0;
  std::filesystem::remove_all(dir + "/..");
}

// The first grids the machine of a kit scene draws each time the scene is
// entered, on an engine of the given seed.
std::vector<std::vector<std::int32_t>> gridsOnEntry(std::uint32_t seed, const char* scene,
                                                    int entries) {
  KiroObjectPool::_instance.reset();
  lumora::EngineOptions o;
  o.logLevel = lumora::LogLevel::Off;
  o.seed = seed;
  lumora::Engine engine(o);
  engine.addSystem(std::make_unique<lumora::ScriptedAdService>(engine));
  lumora::registerScenes(engine.buildTable());
  std::vector<std::vector<std::int32_t>> grids;
  for (int i = 0; i < entries; ++i) {
    // All entries share one engine, so its random numbers run on from one visit to the next. The
    // frames below let the requested scene come up and start.
    engine.loadScene(scene);
    for (int f = 0; f < 3; ++f) engine.frame(1.0 / 30);
    SlotGame* slot = SlotGame::instance.get();
    // Gives back fewer grids than asked for when there is no machine; the caller's size check then
    // fails before the grids are compared.
    if (!slot) return grids;
    std::vector<std::int32_t> drawn;
    // Three grids are joined into one list, which makes two equal lists by mere chance very
    // unlikely.
    for (int spin = 0; spin < 3; ++spin)
      for (std::int32_t cell : slot->GetDeck()) drawn.push_back(cell);
    grids.push_back(std::move(drawn));
  }
  SceneSlotGame::uiState = 0;
  return grids;
}

TEST(KitMachineGrids, FollowTheSeedAndDifferEachTimeAMachineIsEntered) {
  for (const char* scene : {"SlotGame", "scene"}) {
    SCOPED_TRACE(scene);
    // Two visits within one engine must differ, while a new engine with the same seed must repeat
    // both. Together they show that the draws depend on the seed and on what was drawn before, and
    // not on state left over from an earlier engine.
    const auto first = gridsOnEntry(7, scene, 2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], first[1]) << "entering the machine again draws new grids";
    EXPECT_EQ(gridsOnEntry(7, scene, 2), first) << "a seed repeats the session";
    EXPECT_NE(gridsOnEntry(8, scene, 1).front(), first[0]) << "another seed, other grids";
  }
}

}  // namespace
}  // namespace Kiro
