/*
 * Plays the machine scenes through a real engine, pressing controls by name and advancing game
 * time by hand. The parameterised tests run for each machine scene and check a full spin and the
 * pay table's effect on the adverts. Two single tests follow the way from the lobby into a machine
 * and run the built program with its autoplay bot. The balance travels in the "Credit" preference,
 * so it is written before a scene loads and read back after play.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "lobby/lobby_manager.h"
#include "missions/spin_data_manager.h"
#include "monetization/ad_manager.h"
#include "monetization/advert_managers.h"
#include "platform/ads/scripted_ad_service.h"
#include "scenes/build_table.h"
#include "tests/support/shell_run.h"
#include "tests/support/temp_dir.h"
#include "themed/bonus_round_checking.h"
#include "themed/slot_game_manager.h"
#include "themed/sprite_moving.h"
#include "themed/zombie_game_manager.h"

namespace lumora {
namespace {

// Gives each test a fresh engine with the scenes registered but none loaded, so a test can set
// preferences or add systems before it loads its machine.
class ThemedScenes : public ::testing::TestWithParam<const char*> {
 protected:
  ThemedScenes() : engine(options()), capture(engine.log()) {
    // The manager instances and the bonus counter are static and outlive an engine, so they are
    // cleared before a scene is built; otherwise one test could see what the previous one left.
    SlotGameManager::Instance.reset();
    ZombieGameManager::Instance.reset();
    SpinDataManager::Instance.reset();
    BonusRoundChecking::bonusonetime = 0;
    registerScenes(engine.buildTable());
    engine.addSystem(std::make_unique<UiSystem>(engine));
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    // A fixed seed keeps the spins the same from run to run.
    o.seed = 9;
    return o;
  }
  // A missing object or label gives "(none)", so a comparison fails with a readable text instead
  // of a null access.
  std::string text(const char* name) {
    SceneObject* o = engine.findObject(name);
    TextLabel* l = o ? o->getComponent<TextLabel>() : nullptr;
    return l ? l->text : "(none)";
  }
  // A missing button also counts as not interactable, so only a true result proves that the
  // control exists.
  bool interactable(const char* name) {
    SceneObject* o = engine.findObject(name);
    Button* b = o ? o->getComponent<Button>() : nullptr;
    return b && b->isInteractable();
  }

  // The engine has to be declared before the capture, which is built from its log and has to be
  // destroyed first.
  Engine engine;
  LogCapture capture;
};

// Each machine scene: a press of its spin control charges the bet, turns the
// reels behind the covers and hands the controls back after the stop.
TEST_P(ThemedScenes, TheSpinControlChargesTurnsTheReelsAndUnlocksAfterTheStop) {
  engine.prefs().setInt("Credit", 50000);
  ASSERT_TRUE(engine.loadSceneNow(GetParam()));
  engine.advance(0.2);
  EXPECT_EQ(text("AmountText"), "50,000");
  ASSERT_TRUE(interactable("SpinButton"));
  const std::string bet = text("BetText");
  engine.system<UiSystem>()->tap("SpinButton");
  engine.advance(0.1);
  // The zombie machine starts with free spins, which play by themselves.
  const bool zombie = std::string(GetParam()) == "Zombie";
  // The bet text was read before the tap, so the expected charge follows the scene's own starting
  // bet. A free spin costs nothing, and the balance stays at 50,000.
  const int charged = zombie ? 50000 : 50000 - std::stoi(bet);
  EXPECT_EQ(engine.prefs().getInt("Credit"), charged);
  if (zombie) {
    EXPECT_EQ(text("FreeSpinsText"), "2");
  }
  EXPECT_FALSE(interactable("SpinButton"));
  SceneObject* reel = engine.findObject("Reel1");
  ASSERT_NE(reel, nullptr);
  EXPECT_TRUE(reel->getComponent<SpriteMoving>()->isTurning());
  // Runs until the control unlocks, with a limit of 2400 frames or 40 seconds of game time, so a
  // locked machine fails the test instead of hanging it. On the zombie machine the control has to
  // stay locked through all its free spins, as the count must be 0 by then.
  for (int frames = 0; !interactable("SpinButton") && frames < 60 * 40; ++frames)
    engine.frame(1.0 / 60);
  EXPECT_TRUE(interactable("SpinButton"));
  // A win may already have been added, so the balance can be above the charged amount but not
  // below it.
  EXPECT_GE(engine.prefs().getInt("Credit"), charged);
  if (zombie) {
    EXPECT_EQ(text("FreeSpinsText"), "0");
  }
  EXPECT_EQ(capture.count(LogLevel::Error), 0);
}

// The pay table hides the banner while it is open; closing it shows an
// interstitial and brings the banner straight back.
TEST_P(ThemedScenes, ThePayTableHidesTheBannerAndClosingItShowsAnInterstitial) {
  auto& ads = engine.addSystem(std::make_unique<ScriptedAdService>(engine));
  // The managers go into the persistent scene, so the pointer taken next is still good after the
  // machine scene has loaded.
  addAdvertManagers(engine.persistentScene());
  AdManager* manager = AdManager::Instance.get();
  ASSERT_NE(manager, nullptr);
  engine.prefs().setInt("Credit", 50000);
  ASSERT_TRUE(engine.loadSceneNow(GetParam()));
  engine.advance(5.2);
  // The scripted service holds each request until the test answers it; both formats must be loaded
  // before the pay table is opened.
  ASSERT_TRUE(ads.answer(AdFormat::Banner));
  ASSERT_TRUE(ads.answer(AdFormat::Interstitial));
  // The slot machines bring the banner back 10 s after they open, then 3 s more.
  engine.advance(13.2);
  ASSERT_TRUE(manager->_bannerView && manager->_bannerView->isVisible());
  ASSERT_TRUE(manager->_interstitialAd);

  ASSERT_TRUE(engine.system<UiSystem>()->tap("PaysButton"));
  engine.frame(1.0 / 60);
  EXPECT_NE(engine.findObject("PayoutPanel"), nullptr);
  EXPECT_FALSE(manager->_bannerView->isVisible());
  // Opening the table must not bring up a full-screen advert; only closing it does.
  EXPECT_EQ(ads.screen(), nullptr);

  ASSERT_TRUE(engine.system<UiSystem>()->tap("PayoutClose"));
  engine.frame(1.0 / 60);
  EXPECT_EQ(engine.findObject("PayoutPanel"), nullptr);
  ASSERT_NE(ads.screen(), nullptr);
  EXPECT_EQ(ads.screen()->format, AdFormat::Interstitial);
  EXPECT_TRUE(manager->_bannerView->isVisible()) << "the banner returns without the usual delay";
  EXPECT_EQ(capture.count(LogLevel::Error), 0);
}

INSTANTIATE_TEST_SUITE_P(Machines, ThemedScenes,
                         ::testing::Values("BellNZurudud", "Vuruv", "Water", "Zombie", "Monkey"));

// The lobby's always-open card leads to the first machine, which takes the
// balance the lobby left in "Credit".
TEST(ThemedFromTheLobby, TheBellCardLoadsTheMachineWithTheStoredBalance) {
  EngineOptions o;
  o.logLevel = LogLevel::Off;
  Engine engine(o);
  LogCapture capture(engine.log());
  engine.addSystem(std::make_unique<ScriptedAdService>(engine));
  UiSystem& ui = engine.addSystem(std::make_unique<UiSystem>(engine));
  registerScenes(engine.buildTable());
  engine.prefs().setInt("Credit", 12345);
  ASSERT_TRUE(engine.loadSceneNow("Game_Lobby"));
  engine.advance(1.2);
  // The welcome panel may or may not appear, so it is closed only if it is there, before the card
  // is tapped.
  if (engine.findObject("WelcomeClose")) {
    ASSERT_TRUE(ui.tap("WelcomeClose"));
    engine.advance(0.1);
  }
  ASSERT_TRUE(ui.tap("BellNZurudud"));
  // The tap does not switch scenes at once, so frames run for up to 15 seconds; the check after
  // the loop tells arrival from a timeout.
  for (int frames = 0; engine.activeSceneName() != "BellNZurudud" && frames < 60 * 15; ++frames)
    engine.frame(1.0 / 60);
  ASSERT_EQ(engine.activeSceneName(), "BellNZurudud");
  engine.advance(0.2);
  SceneObject* amount = engine.findObject("AmountText");
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->getComponent<TextLabel>()->text, "12,345");
  EXPECT_EQ(capture.count(LogLevel::Error), 0);
  // The static instance would otherwise carry over into later tests.
  LobbyManager::instance.reset();
}

TEST(ThemedAutoplay, TheBotWinsAndReachesTheWheelWithoutAnError) {
  const testing::TempDir data("lumora-themed");
  // Inside this namespace, testing means the project's own helpers, which is why GoogleTest is
  // written ::testing above. The temporary data directory keeps the run apart from saved data, and
  // stderr joins the output so that error lines are found.
  const testing::ShellRun run =
      testing::runShell(std::string(LUMORA_BINARY) + " --headless --autoplay --data-dir " +
                        data.str() + " --scene BellNZurudud --seconds 300 --seed 3 2>&1");
  const std::string& out = run.output;
  EXPECT_EQ(run.code, 0) << out;
  EXPECT_EQ(out.find("[error]"), std::string::npos) << out;
  EXPECT_NE(out.find("Autoplay: bonus round: the prize wheel"), std::string::npos);
  EXPECT_NE(out.find("Autoplay: spin the wheel"), std::string::npos);
  const auto at = out.find(" spins, ");
  ASSERT_NE(at, std::string::npos);
  // The marker " spins, " is 8 characters long, so the number parsed here starts right after it.
  EXPECT_GT(std::stol(out.substr(at + 8)), 0) << "no win";
  EXPECT_TRUE(std::filesystem::exists(data.path() / "autoplay" / "wheel_BellNZurudud.png"));
}

}  // namespace
}  // namespace lumora
