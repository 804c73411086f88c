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
    if (Instance && Instance != this) {
      object().destroy();
      return;
    }
    Instance = this;
    createdInScene = engine().activeSceneIndex();
    engine().keepAcrossScenes(object());
  }
  void onDestroy() override {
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
    engine.buildTable().add(0, "Startup", withManager);
    engine.buildTable().add(1, "Lobby", withManager);
    engine.buildTable().add(2, "Machine", [](Scene& s) { s.createObject("Reels"); });
  }
  ~SceneTest() override { Manager::Instance = nullptr; }
};

TEST_F(SceneTest, KeptObjectSurvivesWhileItsDuplicateDestroysItself) {
  engine.loadSceneNow(0);
  Manager* first = Manager::Instance;
  ASSERT_NE(first, nullptr);
  Ref<Component> firstRef(first);
  engine.loadScene("Lobby");
  frames(2);
  EXPECT_EQ(engine.activeSceneName(), "Lobby");
  EXPECT_TRUE(firstRef);
  EXPECT_EQ(Manager::Instance, first);
  EXPECT_EQ(first->createdInScene, 0);
  EXPECT_NE(engine.findObject("Lobby content"), nullptr);
  EXPECT_EQ(engine.findObject("Startup content"), nullptr);
  // Exactly one manager is left among the loaded objects.
  EXPECT_EQ(engine.findComponents<Manager>().size(), 1u);
}

TEST_F(SceneTest, BackgroundLoadHoldsAtNineTenthsUntilActivated) {
  engine.loadSceneNow(0);
  auto load = engine.loadSceneInBackground(2);
  load->allowActivation = false;
  frames(5);
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  EXPECT_FALSE(load->done());
  EXPECT_EQ(engine.activeSceneName(), "Startup");
  EXPECT_EQ(engine.findObject("Reels"), nullptr);  // staged scenes are not live
  load->allowActivation = true;
  frames(1);
  EXPECT_TRUE(load->done());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  EXPECT_EQ(engine.activeSceneName(), "Machine");
  EXPECT_NE(engine.findObject("Reels"), nullptr);
  EXPECT_NE(engine.findObject("Manager"), nullptr);  // kept across scenes
}

TEST_F(SceneTest, UnknownScenesAreRefused) {
  auto load = engine.loadSceneInBackground(99);
  EXPECT_FALSE(load->done());
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Scene 99 is not in the build table"));
  EXPECT_FALSE(engine.loadSceneNow("Nowhere"));
}

}  // namespace
}  // namespace lumora::testing
