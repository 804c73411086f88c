/*
 * Drives the classic menu, the lobby's settings and the music that lasts across scenes, through
 * taps and simulated time. The base fixture installs audio, links, reachability and the store but
 * leaves the build table empty. Each fixture derived from it fills the table with all the game's
 * scenes or with just three, so that a press can also meet a scene that is not there. Progress
 * passes between scenes through preferences and statics, and both decide what a visit shows. The
 * menu's intro runs on a fixed clock, which openMenu waits out for the tests that need the menu
 * itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/sound.h"
#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_system.h"
#include "lobby/lobby_manager.h"
#include "menus/interface_behaviours.h"
#include "menus/menu_managers.h"
#include "menus/settings_sound.h"
#include "platform/ads/scripted_ad_service.h"
#include "platform/services/recording_links.h"
#include "platform/services/settings_reachability.h"
#include "platform/services/simulated_store.h"
#include "scenes/build_table.h"
#include "scenes/menu_scene.h"
#include "themed/zombie_game_manager.h"

namespace lumora::testing {
namespace {

// The classic menu and the lobby's settings as the game builds them.
class MenuFixture : public ::testing::Test {
 protected:
  MenuFixture() : engine(options()), logs(engine.log()) {
    engine.addSystem(std::make_unique<ScriptedAdService>(engine));
    engine.addSystem(std::make_unique<AudioSystem>(engine, false))
        .loadRecipes(std::string(LUMORA_ASSET_DIR) + "/sounds");
    ui = &engine.addSystem(std::make_unique<UiSystem>(engine));
    // install files the object under the Links interface but returns the RecordingLinks it was
    // given, so a test can read back what was opened.
    links = &engine.services().install<Links>(std::make_unique<RecordingLinks>(engine.log()));
    net = &engine.services().install<Reachability>(std::make_unique<ScriptedReachability>(true));
    engine.services().install<Purchasing>(std::make_unique<SimulatedStore>(engine, ""));
    // Statics carry over from one test to the next in the same process. Cleared, they make a
    // test's first menu visit the first of the run, with the intro.
    NewMenuManager::firsttime = 0;
    NewMenuManager::fromslot = 0;
    musicnotdestroy::bgOn = 1;
  }
  ~MenuFixture() override {
    LobbyManager::instance.reset();
    NewMenuManager::firsttime = 0;
    musicnotdestroy::bgOn = 1;
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }
  void seconds(double s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) engine.frame(1.0 / 60);
  }
  void tap(const std::string& name) {
    ASSERT_TRUE(ui->tap(name)) << name;
    seconds(0.1);
  }
  bool shown(const std::string& name) { return engine.findObject(name) != nullptr; }
  template <class T>
  T* find(const std::string& name) {
    SceneObject* o = engine.findObject(name);
    return o ? o->getComponent<T>() : nullptr;
  }
  void expectNoError() {
    for (const auto& line : logs.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
  }
  // The menu after its intro, the sign-in put off.
  void openMenu() {
    ASSERT_TRUE(engine.loadSceneNow(kMenuSceneName));
    // The menu appears at 5 s, so 5.1 s is just enough. The sign-in is put off only if it is
    // there, because tapping a missing object fails the test.
    seconds(5.1);
    if (shown("LoginLater")) tap("LoginLater");
  }

  Engine engine;
  LogCapture logs;
  UiSystem* ui = nullptr;
  RecordingLinks* links = nullptr;
  ScriptedReachability* net = nullptr;
};

// Every scene of the game.
class MenuTest : public MenuFixture {
 protected:
  MenuTest() { registerScenes(engine.buildTable()); }
};

// The menu with one machine landed and no shop, as while the game was built.
class SparseMenuTest : public MenuFixture {
 protected:
  SparseMenuTest() {
    engine.buildTable().add(kLobbySceneIndex, kLobbySceneName, [](Scene&) {});
    engine.buildTable().add(kMenuSceneIndex, kMenuSceneName, buildMenuScene);
    // Index 6 is the scene that SlotButton3 leads to. SlotButton0 leads to one that is left out of
    // this table.
    engine.buildTable().add(6, "Zombie", [](Scene& s) { s.createObject("ZombieThing"); });
  }
};

TEST_F(MenuTest, TheZombieSpinCountOpensMachinesInOrderAndNeverLowersTheLevel) {
  struct Case {
    int noofgames;
    int storedLevel;  // 0: none
    int open;
    int level;
  };
  // 49 and 50, like 399 and 400, lie on either side of a threshold. The level is one more than the
  // machines open, unless a higher one is stored: 260 spins open 4 and give level 5, which
  // replaces a stored 3 but not a stored 9.
  for (const Case& c : {Case{0, 0, 0, 1}, Case{49, 0, 0, 1}, Case{50, 0, 1, 2}, Case{260, 0, 4, 5},
                        Case{399, 0, 6, 7}, Case{400, 0, 7, 8}, Case{100000, 0, 7, 8},
                        Case{260, 9, 4, 9}, Case{260, 3, 4, 5}}) {
    SCOPED_TRACE(::testing::Message() << c.noofgames << " spins, level " << c.storedLevel);
    // Storage is wiped for each round, so that a stored level of 0 in the table really means no
    // key.
    engine.prefs().deleteAll();
    engine.prefs().setInt("noofgames", c.noofgames);
    if (c.storedLevel) engine.prefs().setInt("Level", c.storedLevel);
    ASSERT_TRUE(engine.loadSceneNow(kMenuSceneName));
    seconds(0.05);
    EXPECT_EQ(NewMenuManager::machinesOpen(c.noofgames), c.open);
    auto* menu = engine.findComponent<NewMenuManager>();
    ASSERT_EQ(menu->SlotButtons.size(), 7u);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(menu->SlotButtons[i]->interactable, i < c.open) << i;
      EXPECT_EQ(menu->Locks[i]->shownSelf(), i >= c.open) << i;
    }
    EXPECT_EQ(engine.prefs().getInt("Level"), c.level);
  }
}

TEST_F(MenuTest, TheFirstVisitOfARunPlaysTheIntroAndLaterOnesOpenAtOnce) {
  // Set to something other than 0 first, or the check below could not tell a reset from a value
  // never touched.
  ZombieGameManager::miniloadvalue = 0.5f;
  ASSERT_TRUE(engine.loadSceneNow(kMenuSceneName));
  seconds(0.05);
  EXPECT_EQ(ZombieGameManager::miniloadvalue, 0);
  EXPECT_FALSE(shown("MainCanvas"));
  EXPECT_TRUE(shown("VideoObj"));
  EXPECT_EQ(engine.prefs().getInt("NewAllGold"), 10000000);  // written back
  EXPECT_TRUE(engine.prefs().hasKey("NewAllGold"));
  // The times add up across these steps: 4.95 s is before the menu appears at 5 s and 5.05 s is
  // after it, then 7.05 s is past the music's start and 8.1 s past the end of the splash.
  seconds(4.9);
  EXPECT_FALSE(shown("MainCanvas"));
  seconds(0.1);
  EXPECT_TRUE(shown("MainCanvas"));
  EXPECT_TRUE(shown("Splash"));
  auto* back = find<SoundSource>("BackSound");
  EXPECT_FALSE(back->isPlaying());
  seconds(2);
  EXPECT_TRUE(back->isPlaying());  // 7 s
  EXPECT_FALSE(find<SoundSource>("WelcomeSound")->isPlaying());
  seconds(1.05);  // 8 s: the splash goes, the welcome plays for a new player
  EXPECT_FALSE(shown("Splash"));
  EXPECT_TRUE(find<SoundSource>("WelcomeSound")->isPlaying());
  EXPECT_TRUE(shown("LoginPanel"));
  tap("LoginLater");
  EXPECT_EQ(engine.prefs().getInt("Login"), 1);

  ASSERT_TRUE(engine.loadSceneNow(kMenuSceneName));
  seconds(0.05);
  EXPECT_TRUE(shown("MainCanvas"));
  EXPECT_FALSE(shown("VideoObj"));
  EXPECT_FALSE(shown("LoginPanel"));
  EXPECT_TRUE(find<SoundSource>("BackSound")->isPlaying());
  expectNoError();
}

TEST_F(SparseMenuTest, AMachineNotBuiltShowsComingSoonAndABuiltOneLoadsThreeSecondsAfterThePress) {
  // 400 spins open all seven machines, so no press below is stopped by a lock.
  engine.prefs().setInt("noofgames", 400);
  openMenu();
  tap("PlaySlots");
  ASSERT_TRUE(shown("SlotMenu"));
  tap("SlotButton0");
  EXPECT_TRUE(shown("ComingSoon"));
  EXPECT_FALSE(shown("MenuLoading"));
  seconds(2.1);
  EXPECT_FALSE(shown("ComingSoon"));
  EXPECT_EQ(engine.activeSceneName(), "Menu");

  // Tapped without the helper, whose extra 0.1 s would blur the timing. One frame and 176 more
  // make 177, or 2.95 s; the six after that pass frame 180, where the three seconds end.
  ASSERT_TRUE(ui->tap("SlotButton3"));
  engine.frame(1.0 / 60);
  EXPECT_TRUE(shown("MenuLoading"));
  seconds(2.93);  // 2.95 s after the press
  EXPECT_EQ(engine.activeSceneName(), "Menu");
  seconds(0.1);
  EXPECT_EQ(engine.activeSceneName(), "Zombie");
  expectNoError();
}

TEST_F(SparseMenuTest, TheBalanceIsShownToTheCoinAndTheShopWaitsForItsScene) {
  engine.prefs().setInt("NewAllGold", 16777217);  // 2^24 + 1: a float would show 16777216
  openMenu();
  EXPECT_EQ(find<TextLabel>("GoldText")->text, "16777217");
  // The largest 32-bit signed value, written while the menu is open: the label picks it up from
  // the preferences without a reload.
  engine.prefs().setInt("NewAllGold", 2147483647);
  seconds(0.05);
  EXPECT_EQ(find<TextLabel>("GoldText")->text, "2147483647");

  tap("ShopButton");
  tap("GoToShop");
  EXPECT_TRUE(shown("ComingSoon"));
  EXPECT_EQ(engine.activeSceneName(), "Menu");
  // LastScene is a different key from the lastscene written when the lobby is left. It is set even
  // though the shop is not in the table and no scene change follows.
  EXPECT_EQ(engine.prefs().getInt("LastScene", -1), 13);  // the shop comes back here
  tap("ShopClose");
  EXPECT_FALSE(shown("ShopPanel"));
  expectNoError();
}

TEST_F(MenuTest, ThePanelsCloseTheShopAndTheLobbyAreOneTapAway) {
  openMenu();
  for (const char* panel : {"HowTo", "About", "Settings"}) {
    SCOPED_TRACE(panel);
    tap(std::string(panel) + "Button");
    tap(std::string(panel) + "Close");
    EXPECT_TRUE(shown("PlaySlots"));
  }
  tap("ShopButton");
  tap("GoToShop");
  ASSERT_EQ(engine.activeSceneName(), "MenuShop");
  tap("BackButton");
  ASSERT_EQ(engine.activeSceneName(), "Menu");
  seconds(0.1);
  tap("LobbyButton");
  EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");
  expectNoError();
}

TEST_F(MenuTest, TheBackKeyQuitsTheMenu) {
  openMenu();
  EXPECT_FALSE(engine.quitRequested());
  engine.input().pressKey(Key::Escape);
  seconds(0.05);
  EXPECT_TRUE(engine.quitRequested());
}

TEST_F(MenuTest, TheMenuSwitchSilencesItsEffectsAndTurnsTheMusicDown) {
  openMenu();
  tap("SettingsButton");
  SoundSource* music = find<SoundSource>("Music");
  ASSERT_NE(music, nullptr);
  EXPECT_FLOAT_EQ(music->volume, 0.6f);
  tap("SoundSwitch");
  EXPECT_FALSE(shown("ButtonSound"));
  // This switch works by volume, from 0.6 down to 0, while the lobby's toggles set mute on the
  // sources.
  EXPECT_FLOAT_EQ(music->volume, 0);
  EXPECT_EQ(engine.prefs().getInt("Sound", 1), 0);
  // Coming back keeps the silence.
  ASSERT_TRUE(engine.loadSceneNow(kMenuSceneName));
  seconds(0.05);
  EXPECT_FALSE(shown("ButtonSound"));
  // If the settings panel is closed after the reload, SilentImage cannot be found by name, so
  // either state is accepted.
  EXPECT_TRUE(shown("SilentImage") || !shown("SettingsPanel"));
}

// The lobby as the game reaches it: the start-up scene first, which holds
// the music.
class LobbySettingsTest : public MenuTest {
 protected:
  void openLobby() {
    ASSERT_TRUE(engine.loadSceneNow(kStartSceneName));
    seconds(4);  // the welcome shows a second after the lobby starts
    ASSERT_EQ(engine.activeSceneName(), "Game_Lobby");
    if (shown("WelcomeClose")) tap("WelcomeClose");
  }
};

TEST_F(LobbySettingsTest, OneMusicLoopPlaysAcrossScenesAndTheSwitchesSilenceTheLobby) {
  openLobby();
  EXPECT_EQ(engine.findComponents<musicnotdestroy>().size(), 1u);
  SoundSource* music = find<SoundSource>("Music");
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->isPlaying());
  // Living in the persistent scene is what lets the loop outlast a scene change.
  EXPECT_EQ(&music->object().scene(), &engine.persistentScene());
  EXPECT_FALSE(shown("SettingsPanel"));

  tap("SettingsButton");
  ASSERT_TRUE(shown("SettingsPanel"));
  tap("SoundToggle");
  EXPECT_EQ(engine.prefs().getInt("Sound", 1), 0);
  EXPECT_TRUE(find<SoundSource>("ButtonSound")->mute);
  EXPECT_TRUE(find<SoundSource>("CoinSound")->mute);
  EXPECT_TRUE(find<SoundSource>("ExchangeSound")->mute);  // gathered under "Sound"
  EXPECT_FALSE(music->mute);
  tap("MusicToggle");
  EXPECT_TRUE(music->mute);
  tap("SettingsClose");

  // The town and back: the same loop, still muted, the lobby's effects too.
  tap("TownButton");
  ASSERT_EQ(engine.activeSceneName(), "Town");
  ASSERT_NE(find<SoundSource>("Music"), nullptr);
  // The same address means that the same source was kept, not made again. It is compared before
  // music is used further, because the pointer would dangle if the object had been replaced.
  EXPECT_EQ(find<SoundSource>("Music"), music);
  tap("LobbyButton");
  seconds(0.1);
  EXPECT_EQ(engine.findComponents<musicnotdestroy>().size(), 1u);
  EXPECT_EQ(find<SoundSource>("Music"), music);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_TRUE(music->mute);
  // The lobby was built anew, so its effect sources are new objects and their mute has to come
  // from the kept setting.
  EXPECT_TRUE(find<SoundSource>("ButtonSound")->mute);
  expectNoError();
}

TEST_F(LobbySettingsTest, TheLinksOpenThroughTheLinksServiceAndTheDeletionRequestIsAMail) {
  // Set to another address to show that the mail's recipient comes from the settings.
  engine.settings().supportEmail = "help@example.org";
  openLobby();
  tap("SettingsButton");
  tap("PrivacyButton");
  tap("TermsButton");
  tap("DeleteAccountButton");
  ASSERT_EQ(links->opened().size(), 3u);
  EXPECT_EQ(links->opened()[0], engine.settings().privacyPolicyUrl);
  EXPECT_EQ(links->opened()[1], engine.settings().termsUrl);
  EXPECT_EQ(links->opened()[2].rfind("mailto:help@example.org?subject=Delete%20my%20account&", 0),
            0u);
}

TEST_F(LobbySettingsTest,
       AnUnreachableBackendPutsTheNoConnectionPanelOverTheLobbyUntilItReconnects) {
  net->setReachable(false);
  openLobby();
  ASSERT_TRUE(shown("NoConnection"));
  tap("Reconnect");
  EXPECT_TRUE(shown("NoConnection"));
  net->setReachable(true);
  tap("Reconnect");
  EXPECT_FALSE(shown("NoConnection"));
  EXPECT_FALSE(engine.quitRequested());
  expectNoError();
}

}  // namespace
}  // namespace lumora::testing
