/*
 * Checks the balloon game's scoring tables directly, then plays the full scene frame by frame. A
 * first touch starts the spawning; pops raise a static score, which feeds the score text, the
 * sounds, the rising speed and the stored records. A balloon reaching the boundary ends the game
 * and pays the score into the stored gold. Score, level flag and current boundary are static, so
 * the fixture clears them for each test, and tests often write the score directly instead of
 * popping that many balloons.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "engine/camera2d.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "minigames/balloon/balloon_game.h"
#include "scenes/balloon_scene.h"

namespace lumora::testing {
namespace {

// The real balloon scene in an engine with an in-memory store.
class BalloonTest : public ::testing::Test {
 protected:
  BalloonTest() : engine(options()), logs(engine.log()) {
    engine.buildTable().add(kBalloonIndex, kBalloonName, buildBalloonScene);
    // An empty scene is enough here, as no test plays in it.
    engine.buildTable().add(1, "Game_Lobby", [](Scene&) {});
    ScoreText::ScoreUpdate = 0;
    ScoreText::l = 0;
  }
  ~BalloonTest() override {
    ScoreText::ScoreUpdate = 0;
    ScoreText::l = 0;
    // Released while the engine still exists, since members are destroyed after this body.
    Boundary::current.reset();
  }
  static EngineOptions options() {
    EngineOptions o;
    // A fixed seed makes the engine's random choices repeat from run to run.
    o.seed = 7;
    o.logLevel = LogLevel::Off;
    return o;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
  }
  void start() {
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(engine.loadSceneNow(kBalloonName));
    step();
    // No balloon exists before the first touch, so this one can only start the game and never
    // scores.
    touch({20, 700});
    step();
  }
  // Only queues the press and release; the caller has to step a frame before the game reacts.
  void touch(Vec2 at) {
    engine.input().pressPointer(at);
    engine.input().releasePointer(at);
  }
  std::vector<BaloonController*> balloons() { return engine.findComponents<BaloonController>(); }
  // Waits for a balloon (at most 4 s) and taps it where it is drawn.
  bool popOne() {
    for (int i = 0; i < 240 && balloons().empty(); ++i) step();
    if (balloons().empty()) return false;
    BaloonController* b = balloons().front();
    const Camera2D* cam = engine.findComponent<Camera2D>();
    // Aims 0.2 above the balloon's origin in its own space, then converts to screen pixels, so the
    // tap goes through the same input path as a player's.
    touch(cam->worldToScreen(b->transform().localToWorld({0, 0.2f, 0}), engine.screenSize()));
    step(2);
    return true;
  }
  // Valid only once a balloon scene has loaded, because it dereferences the current boundary.
  Boundary& boundary() { return *Boundary::current; }

  Engine engine;
  LogCapture logs;
};

TEST(BalloonRules, SpeedFollowsTheScoreSteps) {
  struct Case {
    int score;
    float current, speed;
  } cases[] = {{0, 0, 0},        {11, 0, 0},       {11, 0.05f, 0.05f}, {12, 0, 0.01f},
               {23, 0, 0.01f},   {24, 0, 0.02f},   {36, 0, 0.03f},     {59, 0, 0.03f},
               {60, 0, 0.04f},   {72, 0, 0.065f},  {88, 0, 0.08f},     {100, 0, 0.10f},
               {1199, 0, 0.10f}, {1200, 0, 0.12f}, {5000, 0, 0.12f}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(SpeedUp::speedFor(c.score, c.current), c.speed) << c.score;
}

TEST(BalloonRules, LevelsAreAnnouncedOnlyAtTheirExactScores) {
  struct Case {
    int score, level;
  } cases[] = {{0, 0},    {119, 0},  {120, 1},  {121, 0},   {240, 2},  {840, 7},
               {1000, 8}, {1149, 0}, {1150, 9}, {1300, 10}, {1420, 0}, {2400, 0}};
  for (const Case& c : cases) EXPECT_EQ(ScoreText::levelAt(c.score), c.level) << c.score;
}

TEST_F(BalloonTest, NothingSpawnsBeforeTheFirstTouchThenTheIntervalShrinksToJustUnder1_7) {
  ASSERT_TRUE(engine.loadSceneNow(kBalloonName));
  // Five seconds, well past the first interval of 2, so an empty scene here is due to the missing
  // touch.
  step(300);
  EXPECT_TRUE(balloons().empty());
  ASSERT_NE(engine.findObject("InfoText"), nullptr);
  touch({20, 700});
  step();
  EXPECT_EQ(engine.findObject("InfoText"), nullptr);
  Spawn& spawn = *engine.findComponent<Spawn>();
  std::vector<float> intervals;
  for (int i = 0; i < 1200 && intervals.size() < 5; ++i) {
    // Read before the frame, because a spawn also shortens the interval for the next one.
    float before = spawn.SpawnTime;
    std::size_t n = balloons().size();
    step();
    if (balloons().size() > n) intervals.push_back(before);
  }
  // Repeats the same float subtractions to get the same rounding, a value just under 1.7f, which
  // allows the exact comparisons below. Two equal entries in a row show that the shrinking has
  // stopped.
  const float last = 2.0f - 0.1f - 0.1f - 0.1f;
  ASSERT_EQ(intervals.size(), 5u);
  EXPECT_FLOAT_EQ(intervals[0], 2.0f);
  EXPECT_FLOAT_EQ(intervals[1], 1.9f);
  EXPECT_FLOAT_EQ(intervals[2], 1.8f);
  EXPECT_EQ(intervals[3], last);
  EXPECT_EQ(intervals[4], last);
  EXPECT_LT(last, 1.7f);
}

TEST_F(BalloonTest, TwelvePopsStartTheBalloonsRisingAndEachPopCountsOnce) {
  start();
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(popOne()) << i;
  EXPECT_EQ(ScoreText::ScoreUpdate, 12);
  EXPECT_EQ(engine.findObject("ScoreValue")->getComponent<TextLabel>()->text, "12");
  for (int i = 0; i < 240 && balloons().empty(); ++i) step();
  ASSERT_FALSE(balloons().empty());
  // Gives the new balloon a few frames to take its speed from the score of 12.
  step(3);
  SpeedUp* rising = balloons().front()->getComponent<SpeedUp>();
  EXPECT_FLOAT_EQ(rising->speed, 0.01f);
  float y = rising->transform().worldPosition().y;
  step(60);  // 50 physics steps of 0.01
  // Fifty steps of 0.01 make 0.5; the tolerance allows for about three steps more or less.
  EXPECT_NEAR(rising->transform().worldPosition().y - y, 0.5f, 0.03f);
  EXPECT_EQ(engine.prefs().getInt("HighScore"), 12);
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(BalloonTest, PointsFromTheSameFrameAllCountEvenWhenABalloonAppears) {
  start();
  Spawn& spawn = *engine.findComponent<Spawn>();
  // Disabling stops the timed spawning, yet SpawnBasket can still be called directly.
  spawn.setEnabled(false);  // only the balloons made here
  spawn.SpawnBasket();
  spawn.SpawnBasket();
  step();
  std::vector<BaloonController*> two = balloons();
  ASSERT_EQ(two.size(), 2u);
  // Both are popped with no frame between, so a score that kept just one pop per frame would end
  // at 1.
  for (BaloonController* b : two) b->onPointerDown();
  spawn.SpawnBasket();  // a new balloon whose first frame comes before the score collects
  step(2);
  EXPECT_EQ(ScoreText::ScoreUpdate, 2);
  EXPECT_EQ(balloons().size(), 1u);
  // The popped ones' own timers die with them; the new one still expires.
  step(6 * 60 + 10);
  EXPECT_TRUE(balloons().empty());
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(BalloonTest, EveryFourthPointSoundsTheFanfareAndReArmsTheLevel) {
  start();
  auto beep = std::make_shared<SoundClip>();
  // One second of samples, so a sound started in a frame is still playing when it is checked.
  beep->samples.assign(SoundClip::kSampleRate, 1000);
  Spawn& spawn = *engine.findComponent<Spawn>();
  spawn.popsound->clip = beep;
  spawn.complete->clip = beep;
  for (int score = 1; score <= 8; ++score) {
    // The clip outlasts the single frame of each pass, so without these stops the previous score's
    // sound would be mistaken for a new one.
    spawn.popsound->stop();
    spawn.complete->stop();
    // Set to 1 each time so that a reset is visible: it drops to 0 at scores 4 and 8 and keeps its
    // value otherwise.
    ScoreText::l = 1;
    ScoreText::ScoreUpdate = score;
    step();
    EXPECT_TRUE(spawn.popsound->isPlaying()) << score;
    EXPECT_EQ(spawn.complete->isPlaying(), score % 4 == 0) << score;
    EXPECT_EQ(ScoreText::l, score % 4 == 0 ? 0 : 1) << score;
  }
}

TEST_F(BalloonTest, ReachingALevelScoreAnnouncesItOnceAndKeepsTheBestLevel) {
  start();
  ScoreText& text = *engine.findComponent<ScoreText>();
  // One point short of the first level, to show that nothing is announced early.
  ScoreText::ScoreUpdate = 119;
  step();
  EXPECT_EQ(text.level, 0);
  ScoreText::ScoreUpdate = 120;
  step(2);
  EXPECT_EQ(text.level, 1);
  EXPECT_EQ(ScoreText::l, 1);
  EXPECT_TRUE(text.levelanim->isInState("Announce"));
  EXPECT_EQ(text.levelcleared->text, "Level 1 cleared");
  EXPECT_EQ(engine.prefs().getInt("HighLevel"), 1);
  EXPECT_EQ(engine.prefs().getInt("HighScore"), 120);
}

TEST_F(BalloonTest, GameOverPaysTheScoreOnceAndThenNothingSpawnsOrPops) {
  start();
  Spawn& spawn = *engine.findComponent<Spawn>();
  spawn.SpawnBasket();
  spawn.SpawnBasket();
  step();
  std::vector<BaloonController*> two = balloons();
  ASSERT_EQ(two.size(), 2u);
  ScoreText::ScoreUpdate = 37;
  two[0]->transform().setWorldPosition(boundary().transform().worldPosition());
  step(2);
  // 5000 for a store without the key plus the 37 points.
  EXPECT_EQ(engine.prefs().getInt("NewAllGold"), 5037);
  EXPECT_EQ(boundary().finaltxt->text, "37");
  EXPECT_TRUE(logs.contains("ssss  37"));
  EXPECT_TRUE(logs.contains("adadad  37"));
  EXPECT_NE(engine.findObject("GameOverPanel"), nullptr);
  EXPECT_EQ(boundary().g, 2);
  EXPECT_EQ(ScoreText::ScoreUpdate, 0);

  two[1]->transform().setWorldPosition(boundary().transform().worldPosition());
  // Touches the boundary and is pressed at once: neither may pay again, score or destroy it.
  two[1]->onPointerDown();
  step(2);
  EXPECT_EQ(engine.prefs().getInt("NewAllGold"), 5037);
  EXPECT_EQ(ScoreText::ScoreUpdate, 0);
  EXPECT_FALSE(two[1]->object().isDestroyed());
  // Seven seconds outlast a balloon's life of about six, so the leftover expires and any new spawn
  // would show.
  step(7 * 60);
  EXPECT_TRUE(balloons().empty());
}

TEST_F(BalloonTest, APayoutSavesAtOnceAndStopsAtTheIntMaximum) {
  engine.prefs().setInt("NewAllGold", INT_MAX - 10);
  start();
  Spawn& spawn = *engine.findComponent<Spawn>();
  spawn.SpawnBasket();
  step();
  // 37 on top of INT_MAX - 10 would overflow, so the sum has to stop at the maximum.
  ScoreText::ScoreUpdate = 37;
  balloons().front()->transform().setWorldPosition(boundary().transform().worldPosition());
  step(2);
  EXPECT_EQ(engine.prefs().getInt("NewAllGold"), INT_MAX);
}

TEST_F(BalloonTest, PlayAgainClearsTheScoreAndReloads) {
  start();
  ScoreText::ScoreUpdate = 5;
  boundary().sceneLoad(kBalloonIndex);
  // Checked before any frame runs, so the score is cleared by the call itself and not by the
  // reloaded scene.
  EXPECT_EQ(ScoreText::ScoreUpdate, 0);
  step();
  EXPECT_EQ(engine.activeSceneName(), kBalloonName);
  EXPECT_NE(engine.findObject("InfoText"), nullptr);
}

}  // namespace
}  // namespace lumora::testing
