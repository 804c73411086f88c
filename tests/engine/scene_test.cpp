/*
 * Drives scene changes through the engine's build table and checks which objects and which scene
 * are live afterwards. The fixture registers three small scenes, and each test asks for a load,
 * runs frames and then looks at the engine, because queued and background loads take effect during
 * frames while loadSceneNow needs none. The first two scenes both create a Manager, which shares
 * one static pointer, so moving between them produces a duplicate.
 */
#include "engine_fixture.h"

namespace lumora::testing {
namespace {

// The persistent-manager pattern: the first instance survives loads, any
// later duplicate destroys itself when it is created.
class Manager : public Component {
 public:
  static inline Manager* Instance = nullptr;
  int createdInScene = -1;
  void onCreate() override {
    // A duplicate must return before the lines below, or it would take over Instance and be kept
    // across scenes beside the first one. Its createdInScene therefore stays -1.
    if (Instance && Instance != this) {
      object().destroy();
      return;
    }
    Instance = this;
    createdInScene = engine().activeSceneIndex();
    engine().keepAcrossScenes(object());
  }
  void onDestroy() override {
    // The check matters for duplicates: their destruction must leave the pointer to the surviving
    // manager alone.
    if (Instance == this) Instance = nullptr;
  }
};

class SceneTest : public EngineTest {
 protected:
  SceneTest() {
    auto withManager = [](Scene& s) {
      s.createObject("Manager").addComponent<Manager>();
      s.createObject(s.name() + " content");
    };
    // Each content object carries its scene's name, so a test can tell whose objects are loaded.
    // Going from scene 0 to scene 1 runs withManager twice, which makes the duplicate.
    engine.buildTable().add(0, "Startup", withManager);
    engine.buildTable().add(1, "Lobby", withManager);
    engine.buildTable().add(2, "Machine", [](Scene& s) { s.createObject("Reels"); });
  }
  // The static pointer would outlast the test, and the next test's first manager would take itself
  // for a duplicate. This body runs before the base fixture is torn down.
  ~SceneTest() override { Manager::Instance = nullptr; }
};

TEST_F(SceneTest, KeptObjectSurvivesWhileItsDuplicateDestroysItself) {
  engine.loadSceneNow(0);
  Manager* first = Manager::Instance;
  ASSERT_NE(first, nullptr);
  // The Ref tells whether the component still exists, which comparing raw pointers cannot show.
  Ref<Component> firstRef(first);
  engine.loadScene("Lobby");
  frames(2);
  EXPECT_EQ(engine.activeSceneName(), "Lobby");
  EXPECT_TRUE(firstRef);
  EXPECT_EQ(Manager::Instance, first);
  // The index 0 proves this is the manager made in Startup: one made in Lobby would hold 1, or -1
  // as a duplicate.
  EXPECT_EQ(first->createdInScene, 0);
  EXPECT_NE(engine.findObject("Lobby content"), nullptr);
  EXPECT_EQ(engine.findObject("Startup content"), nullptr);
  // Exactly one manager is left among the loaded objects.
  EXPECT_EQ(engine.findComponents<Manager>().size(), 1u);
}

TEST_F(SceneTest, BackgroundLoadHoldsAtNineTenthsUntilActivated) {
  engine.loadSceneNow(0);
  auto load = engine.loadSceneInBackground(2);
  // Cleared before the first frame, so the load has no chance to go live on its own.
  load->allowActivation = false;
  frames(5);
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  EXPECT_FALSE(load->done());
  EXPECT_EQ(engine.activeSceneName(), "Startup");
  EXPECT_EQ(engine.findObject("Reels"), nullptr);  // staged scenes are not live
  load->allowActivation = true;
  // The scene is already staged, so a single frame is enough to activate it.
  frames(1);
  EXPECT_TRUE(load->done());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(engine.activeSceneName(), "Machine");
  EXPECT_NE(engine.findObject("Reels"), nullptr);
  EXPECT_NE(engine.findObject("Manager"), nullptr);  // kept across scenes
}

TEST_F(SceneTest, UnknownScenesAreRefused) {
  auto load = engine.loadSceneInBackground(99);
  auto named = engine.loadSceneInBackground("Nowhere");
  frames(2);
  for (const auto& l : {load, named}) {
    EXPECT_TRUE(l->failed());
    EXPECT_FALSE(l->done());
  }
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Scene 99 is not in the build table"));
  EXPECT_FALSE(engine.loadSceneNow("Nowhere"));
  // No load succeeded, so there is still no active scene, which the index reports as -1.
  EXPECT_EQ(engine.activeSceneIndex(), -1);
}

TEST_F(SceneTest, EveryWayIntoASceneLogsItsActivationOnce) {
  // Counts exact matches at Info level, so a line logged twice fails where a plain contains check
  // would pass.
  auto liveLines = [&](const std::string& line) {
    int n = 0;
    for (const auto& l : capture.lines()) n += l.level == LogLevel::Info && l.text == line;
    return n;
  };
  engine.loadSceneNow("Startup");
  EXPECT_EQ(liveLines("Scene 0 \"Startup\" live at 0.00 s"), 1);
  frames(30, 0.05);
  // The clock stands at 30 * 0.05 = 1.50 s, and the queued load goes live in the next frame, at
  // 1.55 s.
  engine.loadScene(2);
  frames(3, 0.05);
  EXPECT_EQ(liveLines("Scene 2 \"Machine\" live at 1.55 s"), 1);
  auto load = engine.loadSceneInBackground("Lobby");
  // Three frames brought the clock to 1.65 s. The first of these four stages the scene and the
  // second activates it, at 1.75 s.
  frames(4, 0.05);
  EXPECT_TRUE(load->done());
  EXPECT_EQ(liveLines("Scene 1 \"Lobby\" live at 1.75 s"), 1);
  int total = 0;
  // Matches any scene and any time, so it also catches an extra activation line that the exact
  // texts above would miss.
  for (const auto& l : capture.lines()) total += l.text.find("\" live at ") != std::string::npos;
  EXPECT_EQ(total, 3);
}

TEST_F(SceneTest, AHeldLoadIsDroppedWhenItsSceneIsReplaced) {
  engine.loadSceneNow("Startup");
  auto held = engine.loadSceneInBackground("Machine");
  held->allowActivation = false;
  frames(2);
  ASSERT_FLOAT_EQ(held->progress(), 0.9f);
  engine.loadScene("Lobby");
  frames(1);
  EXPECT_TRUE(held->failed());
  held->allowActivation = true;  // too late: the scene that asked for it is gone
  frames(3);
  EXPECT_FALSE(held->done());
  EXPECT_EQ(engine.activeSceneName(), "Lobby");
  EXPECT_EQ(engine.findObject("Reels"), nullptr);
}

TEST_F(SceneTest, ANewerBackgroundLoadReplacesAPendingOne) {
  engine.loadSceneNow("Startup");
  auto first = engine.loadSceneInBackground("Machine");
  first->allowActivation = false;
  frames(1);  // staged
  auto second = engine.loadSceneInBackground("Lobby");
  second->allowActivation = false;
  // The older request fails as soon as the newer one is made, with no frame in between.
  EXPECT_TRUE(first->failed());
  first->allowActivation = true;  // the older request stays dropped
  frames(2);
  EXPECT_EQ(engine.activeSceneName(), "Startup");
  second->allowActivation = true;
  frames(1);
  EXPECT_TRUE(second->done());
  EXPECT_FALSE(second->failed());
  EXPECT_FALSE(first->done());
  EXPECT_EQ(engine.activeSceneName(), "Lobby");
  // Further frames show that the dropped request does not come through late.
  frames(3);
  EXPECT_EQ(engine.activeSceneName(), "Lobby");
}

// Keeping an object from inside a builder must not wake it early. onCreate has to wait for
// activation, so that it sees the fields the builder set and finds the new scene active.
TEST_F(SceneTest, AnObjectKeptByItsBuilderWakesWithTheScene) {
  struct Keeper : Component {
    int value = 0, seenAtCreate = -1;
    std::string activeAtCreate;
    void onCreate() override {
      seenAtCreate = value;
      activeAtCreate = engine().activeSceneName();
    }
  };
  Keeper* keeper = nullptr;
  engine.buildTable().add(3, "Keeps", [&](Scene& s) {
    SceneObject& o = s.createObject("Keeper");
    keeper = &o.addComponent<Keeper>();
    s.engine().keepAcrossScenes(o);
    // If keeping the object had run onCreate at once, seenAtCreate would be 0 instead of 5.
    keeper->value = 5;  // a builder sets fields after keeping, too
  });
  auto load = engine.loadSceneInBackground("Keeps");
  // The first frame runs the builder, which sets keeper, and the second makes the scene live.
  frames(1);
  ASSERT_NE(keeper, nullptr);
  EXPECT_FALSE(keeper->isCreated());  // staged, not live
  frames(1);
  ASSERT_TRUE(load->done());
  EXPECT_TRUE(keeper->isCreated());
  EXPECT_EQ(keeper->seenAtCreate, 5);
  EXPECT_EQ(keeper->activeAtCreate, "Keeps");
  engine.loadScene("Machine");
  frames(2);
  EXPECT_NE(engine.findComponent<Keeper>(), nullptr);

  // Cleared so that the assertion below proves the builder ran again. With loadSceneNow the object
  // is awake without any frame.
  keeper = nullptr;
  engine.loadSceneNow("Keeps");
  ASSERT_NE(keeper, nullptr);
  EXPECT_TRUE(keeper->isCreated());
}

}  // namespace
}  // namespace lumora::testing
