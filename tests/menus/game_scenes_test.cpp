/*
 * Plays the registered scenes from end to end: each test loads a scene, lets simulated time run,
 * taps objects by name and then reads the scene, the preferences and the log. Each tap is followed
 * by a few frames, so a scene change it causes has taken effect before the next check. One engine
 * serves a whole test, so its steps build on each other: coins earned in the town pay for the
 * unlock in the lobby.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_system.h"
#include "lobby/lobby_manager.h"
#include "lobby/town_manager.h"
#include "platform/ads/scripted_ad_service.h"
#include "platform/services/purchasing.h"
#include "scenes/build_table.h"

namespace lumora::testing {
namespace {

// The game's own scenes as the game builds them, played by taps, with
// adverts that never fill.
class GameScenesTest : public ::testing::Test {
 protected:
  GameScenesTest() : engine(options()), logs(engine.log()) {
    engine.addSystem(std::make_unique<ScriptedAdService>(engine));
    engine.services().install<Purchasing>(
        std::make_unique<ScriptedStore>(engine.mainThread(), engine.log()));
    ui = &engine.addSystem(std::make_unique<UiSystem>(engine));
    registerScenes(engine.buildTable());
  }
  // Both values are static and outlive the engine, so they are cleared here for the next test in
  // the same process. This body runs before the members are destroyed, while the engine still
  // exists.
  ~GameScenesTest() override {
    LobbyManager::instance.reset();
    TownManager::newSession = 0;
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }
  void seconds(double s) {
    // Adding 0.5 rounds to the nearest frame: 1.6 s gives 96.5, cut to 96 frames. Without it a
    // product that lands just under a whole number would lose a frame.
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) engine.frame(1.0 / 60);
  }
  void tap(const std::string& name) {
    // A fatal assertion in a helper leaves only the helper, so after a missed tap the test itself
    // runs on.
    ASSERT_TRUE(ui->tap(name)) << name;
    seconds(0.1);
  }
  // Hidden objects are not found by name, so this is true only for an object that exists and is
  // shown.
  bool shown(const std::string& name) { return engine.findObject(name) != nullptr; }
  void expectNoError() {
    for (const auto& line : logs.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
  }

  Engine engine;
  LogCapture logs;
  UiSystem* ui = nullptr;
};

TEST_F(GameScenesTest, StartupShowsItsLoadingScreenAndGoesOnToTheLobby) {
  ASSERT_TRUE(engine.loadSceneNow(kStartSceneName));
  seconds(0.05);
  EXPECT_TRUE(shown("Logo"));
  EXPECT_FALSE(shown("Step9"));
  seconds(1.6);
  EXPECT_TRUE(shown("Step9"));
  EXPECT_EQ(engine.activeSceneName(), "Startup");
  seconds(1.0);
  EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");
  expectNoError();
}

TEST_F(GameScenesTest, TheClassicCardOpensTheMenuAndALockedCardOnlyItsUnlock) {
  ASSERT_TRUE(engine.loadSceneNow(kLobbySceneName));
  seconds(1.2);
  ASSERT_TRUE(shown("WelcomePanel"));
  tap("WelcomeClose");
  EXPECT_TRUE(shown("MainUIScreen"));
  tap("ClassicMenu");
  EXPECT_EQ(engine.activeSceneName(), "Menu");
  EXPECT_EQ(engine.prefs().getInt("lastscene"), 1);
  ASSERT_TRUE(engine.loadSceneNow(kLobbySceneName));
  seconds(0.1);
  // A locked card does nothing; its unlock without coins opens the shop.
  tap("Vuruv");
  EXPECT_FALSE(shown("ComingSoon"));
  tap("Unlock2");
  EXPECT_EQ(engine.activeSceneName(), "Shop");
  EXPECT_EQ(engine.prefs().getInt("lastscene"), 1);
  EXPECT_EQ(engine.prefs().getInt("lock2"), 0);
  expectNoError();
}

TEST_F(GameScenesTest, ANewPlayerBuildsTheFarmAndItsCoinsPayTheFirstUnlock) {
  ASSERT_TRUE(engine.loadSceneNow(kLobbySceneName));
  seconds(1.2);
  tap("WelcomeClose");
  tap("TownButton");
  ASSERT_EQ(engine.activeSceneName(), "Town");
  EXPECT_EQ(engine.prefs().getInt("lastscene"), 1);
  tap("Buy0");
  EXPECT_TRUE(shown("Panel1"));
  seconds(52);
  EXPECT_GE(engine.prefs().getInt("Credit"), 2000);
  tap("LobbyButton");
  ASSERT_EQ(engine.activeSceneName(), "Game_Lobby");
  tap("Unlock2");
  // The lock is reached through its card, because a hidden object cannot be found by name.
  EXPECT_FALSE(engine.findObject("Vuruv")->findChild("Lock")->shownSelf());
  EXPECT_EQ(engine.prefs().getInt("lock2"), 1);
  EXPECT_LT(engine.prefs().getInt("Credit"), 1000);

  // Back in the town a little later: the time away is offered.
  seconds(3);
  tap("TownButton");
  EXPECT_TRUE(shown("AwayPanel"));
  const int before = engine.prefs().getInt("Credit");
  tap("CollectButton");
  EXPECT_FALSE(shown("AwayPanel"));
  EXPECT_GT(engine.prefs().getInt("Credit"), before);
  expectNoError();
}

TEST_F(GameScenesTest, BackgroundsAndIconsAreBoughtWithTheStartingDiamonds) {
  ASSERT_TRUE(engine.loadSceneNow(kLobbySceneName));
  seconds(1.2);
  tap("WelcomeClose");
  tap("BackgroundsButton");
  ASSERT_TRUE(shown("BackgroundPanel"));
  tap("BackgroundUnlock1");
  EXPECT_TRUE(shown("Background1"));
  EXPECT_FALSE(shown("Background0"));
  tap("BackgroundClose");
  tap("IconsButton");
  tap("IconUnlock1");
  tap("IconUnlock2");
  EXPECT_TRUE(shown("Icon2"));
  // One background and two icons leave a single diamond, the state in which the exchange button
  // has to be disabled.
  EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), 1);
  tap("IconClose");
  EXPECT_FALSE(engine.findObject("Exchange")->getComponent<Button>()->interactable);
  expectNoError();
}

}  // namespace
}  // namespace lumora::testing
