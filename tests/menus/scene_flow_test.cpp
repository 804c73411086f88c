/*
 * Checks how scene changes are requested and where they end up, from the timed loading screen to
 * the buttons that go back or on to the lobby. A component's call only asks for the load and the
 * new scene is in place some frames later, so tests step before they read the active scene;
 * loadSceneNow switches at once. The scene left last and the first entry to the lobby are kept in
 * preferences, so earlier changes in a test decide later ones. The closing tests add the advert
 * managers and check the game's own table.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "menus/loading_screen.h"
#include "menus/scene_changers.h"
#include "monetization/advert_managers.h"
#include "platform/ads/scripted_ad_service.h"
#include "scenes/build_table.h"

namespace lumora::testing {
namespace {

class SceneFlowTest : public ::testing::Test {
 protected:
  SceneFlowTest() : engine(options()), logs(engine.log()) {
    // The indices matter to the tests: components ask for scenes by number, 1 being the lobby and
    // 8 the town, while 0 is built by the test's own start.
    engine.buildTable().add(0, "Start", [this](Scene& s) {
      if (start) start(s);
    });
    engine.buildTable().add(1, "Game_Lobby", [](Scene& s) { s.createObject("LobbyThing"); });
    engine.buildTable().add(8, "Town", [](Scene&) {});
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
  }
  std::function<void(Scene&)> start;
  Engine engine;
  LogCapture logs;
};

TEST_F(SceneFlowTest, TheLoadingScreenShowsItsObjectsOneByOneThenLoadsTheLobby) {
  start = [](Scene& s) {
    auto& loading = s.createObject("Loading").addComponent<LoadingScreen>();
    loading.activationDelay = 0.1f;
    for (int i = 0; i < 3; ++i) {
      SceneObject& o = s.createObject("Part" + std::to_string(i));
      o.setShown(false);
      loading.objectsToActivate.emplace_back(o);
    }
  };
  // A slowed clock left from before would stretch each delay fourfold, so the loading screen has
  // to set it back to 1.
  engine.setTimeScale(0.25);
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  auto shownParts = [&] {
    int n = 0;
    for (int i = 0; i < 3; ++i) n += engine.findObject("Part" + std::to_string(i)) != nullptr;
    return n;
  };
  step();  // first frame: time runs at its normal pace, the first part shows
  EXPECT_DOUBLE_EQ(engine.time().timeScale, 1.0);
  EXPECT_EQ(shownParts(), 1);
  // Six frames make 0.1 s. Five are 0.083 s, and two more make 0.117 s, so the second part has
  // come by then.
  step(5);  // not quite 0.1 s later
  EXPECT_EQ(shownParts(), 1);
  step(2);
  EXPECT_EQ(shownParts(), 2);
  step(7);
  EXPECT_EQ(shownParts(), 3);
  // 0.1 s after the last one, then 0.5 s: 0.8 s from the first frame.
  int frames = 15;
  // 0.8 s is 48 frames, so the lobby is due at frame 49, with up to four more allowed because each
  // wait ends on a whole frame. The limit of 200 ends the loop if the lobby never loads.
  while (engine.activeSceneName() == "Start" && frames < 200) {
    step();
    ++frames;
  }
  EXPECT_GE(frames, 49);
  EXPECT_LE(frames, 53);
  EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");
}

TEST_F(SceneFlowTest, ReturnsGoToTheSceneLeftLastAndToTheLobbyWhenNoneIsKnown) {
  start = [](Scene& s) { s.createObject("Back").addComponent<LoadSceneScript>(); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  auto* back = engine.findObject("Back")->getComponent<LoadSceneScript>();
  back->whichSceneLoad();
  step();
  EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");

  ASSERT_TRUE(engine.loadSceneNow("Start"));
  // Loading Start again has destroyed the earlier object and built another, so the component is
  // looked up anew.
  back = engine.findObject("Back")->getComponent<LoadSceneScript>();
  back->loadScene(8);
  step();
  EXPECT_EQ(engine.activeSceneName(), "Town");
  EXPECT_EQ(engine.prefs().getInt("lastscene"), 0);
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  // The stored 0 is the index of Start, not a sign that nothing is stored. Taking it for an empty
  // value would lead to the lobby instead.
  engine.findObject("Back")->getComponent<LoadSceneScript>()->whichSceneLoad();
  step();
  EXPECT_EQ(engine.activeSceneName(), "Start");
}

TEST_F(SceneFlowTest, TheAdvertAwareChangeMarksTheFirstEntryToTheLobby) {
  start = [](Scene& s) { s.createObject("Go").addComponent<LoadScene>(); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  engine.findObject("Go")->getComponent<LoadScene>()->LoadNewScene(8);
  // Read before any frame has run: the preferences are settled inside the call, ahead of the scene
  // change.
  EXPECT_FALSE(engine.prefs().hasKey("first_play"));
  EXPECT_EQ(engine.prefs().getInt("lastscene", -1), 0);
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  engine.findObject("Go")->getComponent<LoadScene>()->LoadNewScene(1);
  step();
  EXPECT_EQ(engine.prefs().getInt("first_play"), 1);
  EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");
}

TEST_F(SceneFlowTest, TheBackToLobbyButtonPrefersTheNameAndFallsBackToTheIndex) {
  start = [](Scene& s) { s.createObject("Home").addComponent<BackToLobby>(); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  auto* home = engine.findObject("Home")->getComponent<BackToLobby>();
  // With no name the index decides. It points to the town here, so that arriving there proves the
  // index was used; the fresh component after the reload keeps its defaults.
  home->lobbySceneName.clear();
  home->lobbySceneIndex = 8;
  home->GoToLobby();
  step();
  EXPECT_EQ(engine.activeSceneName(), "Town");
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  engine.findObject("Home")->getComponent<BackToLobby>()->GoToLobby();
  step();
  EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");
}

TEST_F(SceneFlowTest, TheTimedForwardersLoadTheLobbyAfterTheirDelays) {
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    start = [which](Scene& s) {
      if (which == 0)
        s.createObject("F").addComponent<Load>();
      else
        s.createObject("F").addComponent<loaad>().k = 1;
    };
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    // At 60 frames a second these are delays of 2 s and 1 s. The tolerance of two frames below
    // covers how the start and the wait round to whole frames.
    const int expected = which == 0 ? 120 : 60;
    int frames = 0;
    while (engine.activeSceneName() == "Start" && frames < 400) {
      step();
      ++frames;
    }
    EXPECT_NEAR(frames, expected + 1, 2);
  }
}

TEST_F(SceneFlowTest, TheLevelLoaderShowsFullProgressWhenTheEngineReportsNineTenths) {
  start = [this](Scene& s) {
    auto& loader = s.createObject("Loader").addComponent<LevelLoader>();
    SceneObject& screen = s.createObject("Screen");
    screen.setShown(false);
    loader.loadingScrn = &screen;
    loader.slider = &s.createObject("Slider").addComponent<Slider>();
    loader.progressTxt = &s.createObject("Progress").addComponent<TextLabel>();
    // The bar and the label outlive the scene, so that what they showed in
    // its last frame can still be read once the next scene is in.
    engine.keepAcrossScenes(loader.slider->object());
    engine.keepAcrossScenes(loader.progressTxt->object());
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  LevelLoader* loader = LevelLoader::instance.get();
  ASSERT_NE(loader, nullptr);
  loader->LoadLevel(8);
  EXPECT_NE(engine.findObject("Screen"), nullptr);
  EXPECT_EQ(loader->progressTxt->text, "0%");
  EXPECT_FLOAT_EQ(loader->slider->value(), 0.0f);
  step();  // the scene is built at the end of this frame: progress 0.9
  // Taken while the loader still exists: it goes away with its scene, while the kept bar and label
  // stay.
  Slider* slider = loader->slider.get();
  TextLabel* text = loader->progressTxt.get();
  step();
  // The engine's 0.9 shown unscaled would read 90%, and the bar would never look full.
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  EXPECT_EQ(text->text, "100%");
  step(2);
  EXPECT_EQ(engine.activeSceneName(), "Town");
}

TEST_F(SceneFlowTest, TheQuitComponentQuitsOnTheBackKeyAndDdolKeepsItsObject) {
  start = [](Scene& s) {
    s.createObject("Quitter").addComponent<Quit>();
    s.createObject("Music").addComponent<DDOL>();
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  engine.loadScene(1);
  step();
  EXPECT_NE(engine.findObject("Music"), nullptr);
  EXPECT_EQ(engine.findObject("Quitter"), nullptr);
  EXPECT_FALSE(engine.quitRequested());
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  engine.input().pressKey(Key::Escape);
  step();
  EXPECT_TRUE(engine.quitRequested());
}

TEST_F(SceneFlowTest, AStoredLastSceneOutsideTheBuildGoesToTheLobbyWithAWarning) {
  start = [](Scene& s) { s.createObject("Back").addComponent<LoadSceneScript>(); };
  for (int stored : {99, -3}) {
    SCOPED_TRACE(stored);
    engine.prefs().setInt("lastscene", stored);
    ASSERT_TRUE(engine.loadSceneNow("Start"));
    engine.findObject("Back")->getComponent<LoadSceneScript>()->whichSceneLoad();
    step();
    EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");
    EXPECT_TRUE(logs.contains(LogLevel::Warning,
                              "The last scene " + std::to_string(stored) + " is not in the build"));
  }
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(SceneFlowTest, WithoutAnAdvertManagerTheAdvertAwareChangeWarnsAndStillLoads) {
  start = [](Scene& s) { s.createObject("Go").addComponent<LoadScene>(); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  engine.findObject("Go")->getComponent<LoadScene>()->LoadNewScene(8);
  step();
  EXPECT_EQ(engine.activeSceneName(), "Town");
  EXPECT_TRUE(logs.contains(LogLevel::Warning, "No advert manager"));
}

TEST_F(SceneFlowTest, ASecondLoadPressWhileLoadingKeepsTheFirstLoad) {
  // No screen, slider or label is assigned, so the loader also has to work with these left unset.
  start = [](Scene& s) { s.createObject("Loader").addComponent<LevelLoader>(); };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  LevelLoader* loader = engine.findObject("Loader")->getComponent<LevelLoader>();
  loader->LoadLevel(8);
  step();
  // Asks for the lobby while the town is still loading; had the second request won, the lobby
  // would be active below.
  loader->LoadLevel(1);
  step(3);
  EXPECT_EQ(engine.activeSceneName(), "Town");
}

TEST_F(SceneFlowTest, AKeptObjectMadeAgainByItsSceneDestroysTheLaterCopy) {
  start = [](Scene& s) {
    s.createObject("Keeper").addComponent<DDOL>();
    s.createObject("Other");
  };
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  step();
  SceneObject* first = engine.findObject("Keeper");
  // The reference can tell after the reload whether the first object is still alive, which the raw
  // pointer could not.
  Ref<SceneObject> kept = first;
  engine.loadScene(0);
  step(2);
  ASSERT_TRUE(kept);
  int keepers = 0;
  // Counted over the roots, since a lookup by name gives back one object and would not reveal a
  // second.
  for (const auto& root : engine.persistentScene().roots()) keepers += root->name() == "Keeper";
  EXPECT_EQ(keepers, 1);
  EXPECT_EQ(engine.findObject("Keeper"), kept.get());
}

// The advert managers of the start scene, an interstitial filled and waiting.
TEST(LoadSceneAdverts, OnlyTheSecondLobbyEntryThroughTheChangeShowsAnInterstitial) {
  EngineOptions o;
  o.logLevel = LogLevel::Off;
  Engine engine(o);
  LogCapture logs(engine.log());
  auto& ads = engine.addSystem(std::make_unique<ScriptedAdService>(engine));
  engine.buildTable().add(0, "Start", [](Scene& s) {
    addAdvertManagers(s);
    s.createObject("Go").addComponent<LoadScene>();
  });
  engine.buildTable().add(1, "Game_Lobby",
                          [](Scene& s) { s.createObject("Go").addComponent<LoadScene>(); });
  ASSERT_TRUE(engine.loadSceneNow("Start"));
  engine.advance(5.1, 1.0 / 60);
  // An interstitial has to be waiting for its answer by now, so time is run first for the managers
  // to request one.
  ASSERT_TRUE(ads.answer(AdFormat::Interstitial));
  engine.frame(1.0 / 60);
  auto shows = [&logs] {
    int n = 0;
    // Shows are counted by this exact log text, so a change of its wording would make the count
    // fall to 0.
    for (const auto& l : logs.lines()) n += l.text == "Showing interstitial ad.";
    return n;
  };
  engine.findObject("Go")->getComponent<LoadScene>()->LoadNewScene(1);
  engine.frame(1.0 / 60);
  ASSERT_EQ(engine.activeSceneName(), "Game_Lobby");
  EXPECT_EQ(shows(), 0);
  EXPECT_EQ(engine.prefs().getInt("first_play"), 1);
  // The same call again, now from the lobby to itself. The first entry set first_play to 1 and
  // skipped the advert; this one comes with the mark set and shows the waiting interstitial.
  engine.findObject("Go")->getComponent<LoadScene>()->LoadNewScene(1);
  engine.frame(1.0 / 60);
  EXPECT_EQ(shows(), 1);
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

// The game's own table: the start scene leads on to the lobby, which is
// index 1 and "Game_Lobby", and the town is there by name.
TEST(GameScenes, TheGameStartsAtTheStartupSceneAndItsIndicesAreFixed) {
  BuildTable table;
  registerScenes(table);
  EXPECT_STREQ(kStartSceneName, "Startup");
  // Indices are stored in preferences as the scene to return to, so moving a scene would send a
  // returning player to the wrong one.
  ASSERT_NE(table.find(0), nullptr);
  EXPECT_EQ(table.find(0)->name, "Startup");
  ASSERT_NE(table.find(1), nullptr);
  EXPECT_EQ(table.find(1)->name, "Game_Lobby");
  ASSERT_NE(table.find("Town"), nullptr);
  EXPECT_EQ(table.find("Town")->index, kTownSceneIndex);
}

}  // namespace
}  // namespace lumora::testing
