/*
 * Checks a runner game from its table of phases to its title screen. Keys and taps are queued
 * between frames of 1/60 s and handled by the next step, so the buttons are reached through the
 * interface as in play. Obstacles and coins that a test needs at once are dropped on the runner as
 * tagged triggers. A death stops the engine's time scale, which is why several tests check that
 * the next scene has it back at 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/physics/body2d.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "engine/ui/interface_pass.h"
#include "engine/ui/ui_system.h"
#include "minigames/runner/runner_game.h"
#include "scenes/runner_scenes.h"

namespace lumora::testing {
namespace {

// The real runner scenes, with the interface pass, in an in-memory engine.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() : engine(options()), logs(engine.log()) {
    // click() and drawn() depend on this system: it passes pointer presses on to the buttons and
    // holds the pass whose commands are searched.
    engine.addSystem(std::make_unique<UiSystem>(engine));
    engine.buildTable().add(1, "Game_Lobby", [](Scene&) {});
    engine.buildTable().add(kRunnerMenuIndex, kRunnerMenuName, buildRunnerMenu);
    engine.buildTable().add(kRunnerGameIndex, kRunnerGameName, buildRunnerGame);
  }
  static EngineOptions options() {
    EngineOptions o;
    o.seed = 5;
    o.logLevel = LogLevel::Off;
    return o;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
  }
  // Presses and releases at a point given in fractions of the screen.
  void click(float x, float y) {
    // Both ends of the tap are queued at once; the caller has to step the engine to have them
    // handled.
    Vec2 at{engine.screenSize().x * x, engine.screenSize().y * y};
    engine.input().pressPointer(at);
    engine.input().releasePointer(at);
  }
  // Looked up on each call because a restart replaces the runner. Not for use after
  // runWithoutRunner(), which destroys it.
  Player& player() { return *engine.findComponent<Player>(); }
  float playerY() { return player().transform().worldPosition().y; }
  std::vector<SceneObject*> obstacles() {
    std::vector<SceneObject*> all;
    for (const char* tag : {"obs0", "obs1", "obs2", "obs3"})
      for (SceneObject* o : engine.findAllWithTag(tag)) all.push_back(o);
    return all;
  }
  bool drawn(const std::string& text) {
    const InterfacePass* pass = engine.system<UiSystem>()->interfacePass();
    if (!pass) return false;
    for (const auto& c : pass->commands())
      if (c.text == text) return true;
    return false;
  }
  // The run without its runner: obstacles come and go undisturbed.
  void runWithoutRunner() {
    ASSERT_TRUE(engine.loadSceneNow(kRunnerGameName));
    // A hit would set the time scale to 0 and bring the obstacles to a stand, so the runner has to
    // go.
    engine.findObject("Runner")->destroy();
    step();
  }
  // A trigger tagged `tag` over the standing runner.
  SceneObject& dropOnRunner(const char* tag) {
    SceneObject& o = engine.createObject(tag);
    o.setTag(tag);
    o.transform().setWorldPosition(player().transform().worldPosition());
    o.addComponent<CircleCollider>().isTrigger = true;
    return o;
  }

  Engine engine;
  LogCapture logs;
};

// A phase begins exactly at its second: 29.99 still has the first gap, 30 the second. Speed 0
// means no change, so obstacles keep the 4 they start with.
TEST(RunnerRules, ObstaclePhasesFollowTheRunTime) {
  struct Case {
    float t, gap;
    int speed;
  } cases[] = {{0, 1.6f, 0},     {29.99f, 1.6f, 0}, {30, 1.5f, 5}, {31, 1.5f, 5},
               {59.9f, 1.5f, 5}, {60, 1.45f, 6},    {90, 1.4f, 7}, {119.9f, 1.4f, 7},
               {120, 1.35f, 8},  {600, 1.35f, 8}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(GenerateObs::gapAt(c.t), c.gap) << c.t;
    EXPECT_EQ(GenerateObs::speedAt(c.t), c.speed) << c.t;
  }
}

TEST_F(RunnerTest, ObstaclesStartAtFourAndAreLeftBehindOffScreen) {
  runWithoutRunner();
  ASSERT_EQ(obstacles().size(), 1u);
  step(2);
  EXPECT_FLOAT_EQ(obstacles().front()->getComponent<Body2D>()->velocity().x, -4);
  step(60 * 12);
  for (SceneObject* o : obstacles()) {
    // One frame at speed 4 covers 0.067, so an obstacle may be seen that little beyond -20 before
    // it goes.
    EXPECT_GE(o->transform().worldPosition().x, -20.1f);
    EXPECT_FLOAT_EQ(o->getComponent<Body2D>()->velocity().x, -4);
  }
  EXPECT_GE(obstacles().size(), 5u);
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

// After 31 s obstacles come every 1.5 s and each new one speeds all up to 5;
// from 120 s every 1.35 s at 8.
TEST_F(RunnerTest, LaterPhasesShortenTheGapAndSpeedEveryObstacleUp) {
  struct Case {
    float runTime, gap, speed;
  } cases[] = {{31, 1.5f, 5}, {120, 1.35f, 8}};
  for (const Case& c : cases) {
    runWithoutRunner();
    GenerateObs& gen = *engine.findComponent<GenerateObs>();
    // Moves the run time straight into the phase under test instead of playing up to it.
    gen.t = c.runTime;
    std::vector<double> created;
    float since = gen.t1;
    for (int i = 0; i < 60 * 8 && created.size() < 4; ++i) {
      step();
      // t1 counts up between obstacles and falls back when one is made, so a drop marks a creation
      // at run time t.
      if (gen.t1 < since) created.push_back(gen.t);
      since = gen.t1;
    }
    ASSERT_EQ(created.size(), 4u) << c.runTime;
    // Allows gap - 0.001 to gap + 0.041: time advances in whole frames, so an obstacle may come
    // about two frames late but not early.
    for (std::size_t i = 1; i < created.size(); ++i)
      EXPECT_NEAR(created[i] - created[i - 1], c.gap + 0.02, 0.021) << c.runTime;
    step(2);
    for (SceneObject* o : obstacles())
      EXPECT_FLOAT_EQ(o->getComponent<Body2D>()->velocity().x, -c.speed) << c.runTime;
  }
}

TEST_F(RunnerTest, JumpsOnlyFromTheGroundAndLandingAllowsTheNext) {
  ASSERT_TRUE(engine.loadSceneNow(kRunnerGameName));
  EXPECT_EQ(player().a.size(), 4u);  // coin, hit, jump, music
  step(20);
  const float ground = playerY();
  engine.input().pressKey(Key::Space);
  step();
  EXPECT_FALSE(player().isGrounded);
  step(15);
  // 16 frames into the jump the runner still climbs. A second jump would raise this speed again;
  // gravity alone lowers it.
  const float rising = player().getComponent<Body2D>()->velocity().y;
  EXPECT_GT(rising, 0);
  engine.input().pressKey(Key::Space);  // in the air: nothing
  step(2);
  EXPECT_LT(player().getComponent<Body2D>()->velocity().y, rising);
  float peak = ground;
  for (int i = 0; i < 120 && !player().isGrounded; ++i) {
    step();
    peak = std::max(peak, playerY());
  }
  EXPECT_TRUE(player().isGrounded);
  EXPECT_NEAR(peak - ground, 1.65f, 0.2f);
  EXPECT_NEAR(playerY(), ground, 0.05f);
  engine.input().pressPointer({600, 300});  // a tap jumps too
  engine.input().releasePointer({600, 300});
  step(10);
  EXPECT_GT(playerY(), ground + 0.3f);
}

TEST_F(RunnerTest, AnObstacleFreezesTheRunAndRestartBringsANewOne) {
  ASSERT_TRUE(engine.loadSceneNow(kRunnerGameName));
  step(5);
  EXPECT_FALSE(drawn("Game Over"));
  dropOnRunner("obs");
  step(2);
  EXPECT_TRUE(player().isDead);
  EXPECT_EQ(engine.time().timeScale, 0);
  EXPECT_TRUE(drawn("Game Over"));
  EXPECT_TRUE(drawn(" 0"));
  // At time scale 0 frames still run but nothing moves, so the height must match exactly. The
  // restart button has to work all the same.
  const float y = playerY();
  engine.input().pressKey(Key::Space);
  step(30);
  EXPECT_EQ(playerY(), y);
  click(0.6f, 0.65f);  // restart
  step(2);
  EXPECT_EQ(engine.activeSceneName(), kRunnerGameName);
  EXPECT_FALSE(player().isDead);
  EXPECT_EQ(engine.time().timeScale, 1);
  dropOnRunner("obs");
  step(2);
  click(0.3f, 0.65f);  // home
  step(2);
  EXPECT_EQ(engine.activeSceneName(), kRunnerMenuName);
  EXPECT_EQ(engine.time().timeScale, 1);
}

TEST_F(RunnerTest, EachCoinCountsOnceWhateverTouchesIt) {
  ASSERT_TRUE(engine.loadSceneNow(kRunnerGameName));
  // A second collider on the runner reports every coin again.
  player().object().addComponent<BoxCollider>().size = {0.5f, 1.0f};
  step(5);
  for (int i = 0; i < 3; ++i) {
    // The reference turns empty when the object is freed. Each coin is worth 100, so counting both
    // colliders' reports would end at 600 instead of 300.
    Ref<SceneObject> coin = &dropOnRunner("coin");
    step(2);
    EXPECT_FALSE(coin);  // picked up and freed
  }
  EXPECT_EQ(player().score, 300);
  EXPECT_FALSE(player().isDead);
}

TEST_F(RunnerTest, TheTitleKeepsTheMusicSwitchAndTheWayBack) {
  auto tune = std::make_shared<SoundClip>();
  // Ten seconds of sound, longer than the 8 s after which the title starts it over. After 9 s the
  // position is about 1 s; without the restart it would be 9.
  tune->samples.assign(SoundClip::kSampleRate * 10, 500);
  auto title = [&] {
    engine.setTimeScale(0);  // as a death leaves it
    EXPECT_TRUE(engine.loadSceneNow(kRunnerMenuName));
    MainMenu& menu = *engine.findComponent<MainMenu>();
    menu.menuAS->clip = tune;
    step();
    EXPECT_EQ(engine.time().timeScale, 1);
    return &menu;
  };
  MainMenu* menu = title();
  // The default of -1 tells a missing entry from a stored one: the title itself has written the 1.
  EXPECT_EQ(engine.prefs().getInt("sound", -1), 1);
  EXPECT_TRUE(menu->menuAS->isPlaying());
  step(60 * 9);  // the tune starts over after 8 s
  EXPECT_TRUE(menu->menuAS->isPlaying());
  EXPECT_LT(menu->menuAS->time(), 2);

  click(0.9f, 0.1f);  // the music switch
  step();
  EXPECT_FALSE(menu->menuAS->isPlaying());
  EXPECT_EQ(engine.prefs().getInt("sound", -1), 0);
  menu = title();
  EXPECT_FALSE(menu->menuAS->isPlaying());
  click(0.9f, 0.1f);
  step();
  EXPECT_TRUE(menu->menuAS->isPlaying());
  EXPECT_EQ(engine.prefs().getInt("sound", -1), 1);

  // Escape goes back to the stored scene index; the title's own index and the unknown 99 fall back
  // to the lobby.
  struct Case {
    int lastscene;
    const char* leadsTo;
  } cases[] = {{1, "Game_Lobby"},
               {kRunnerGameIndex, kRunnerGameName},
               {kRunnerMenuIndex, "Game_Lobby"},
               {99, "Game_Lobby"}};
  for (const Case& c : cases) {
    title();
    engine.prefs().setInt("lastscene", c.lastscene);
    engine.input().pressKey(Key::Escape);
    step(2);
    EXPECT_EQ(engine.activeSceneName(), c.leadsTo) << c.lastscene;
  }
  title();
  click(0.5f, 0.65f);  // play
  step(2);
  EXPECT_EQ(engine.activeSceneName(), kRunnerGameName);
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace lumora::testing
