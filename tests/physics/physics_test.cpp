/*
 * Checks 2D physics through whole engine frames: tests build colliders and bodies as scene
 * objects, run frames of known length and compare what small recording components received in
 * their contact, collision and pointer hooks. A frame of kStep makes one physics step, which lets
 * the tests state exact counts; other frame lengths serve where frames and steps must differ. The
 * cases run from a moving reel strip and falling bodies to pausing, disabled or flat colliders,
 * taps through a camera and separate worlds per scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera2d.h"
#include "engine/physics/body2d.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "tests/engine/engine_fixture.h"

namespace lumora::testing {
namespace {

constexpr double kStep = Time::kPhysicsStep;

// Keeps the tag of the last collider reported entering or staying, like the
// reels' detector points.
class Detector : public Component {
 public:
  // Starts as a value that is no tag used here, so a test can tell that nothing was reported yet.
  // An exit leaves it alone: it names the last collider seen, not one that is still present.
  std::string blockName = "...";
  int enters = 0, stays = 0, exits = 0;
  void onContactEnter(Collider& other) override {
    ++enters;
    blockName = other.tag();
  }
  void onContactStay(Collider& other) override {
    ++stays;
    blockName = other.tag();
  }
  void onContactExit(Collider&) override { ++exits; }
};

// One entry per onCollision call, so a body that goes on resting on the ground must not add
// further tags after its landing.
class CollisionLog : public Component {
 public:
  std::vector<std::string> tags;
  void onCollision(const Collision& c) override { tags.push_back(c.tag); }
};

class StripMover : public Component {
 public:
  float stepDown = 0.5f;
  // Moves inside the physics step, not once per frame, so the position follows from the step
  // count: from 1.5 the strip is at 1.0 after one step and at 0.5 after two.
  void onPhysicsStep() override { transform().translate({0, -stepDown, 0}); }
};

class PhysicsTest : public EngineTest {
 protected:
  // The position is local to the parent when one is given. The object gets a collider but no body;
  // tests add a Body2D where they need one.
  SceneObject& box(std::string name, Vec3 at, Vec2 size, bool trigger = false,
                   SceneObject* parent = nullptr) {
    SceneObject& o = engine.createObject(std::move(name), parent);
    o.transform().setLocalPosition(at);
    auto& c = o.addComponent<BoxCollider>();
    c.size = size;
    c.isTrigger = trigger;
    return o;
  }
  Body2D& dynamicBody(SceneObject& o) { return o.addComponent<Body2D>(); }
  // Each frame lasts exactly one physics step, so n is the number of steps as well as of frames.
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kStep);
  }
};

// --- the reel strip -------------------------------------------------------

struct DetectorRow {
  // Counts for one step alone, followed by the tag the detector holds after it.
  int enter, stay, exit;
  const char* tag;
};
struct StripRow {
  DetectorRow top, bottom;
};

class StripTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

// Symbols 0.9 high, one unit apart, pass two detectors 0.4 high at y 0 and
// -1, half a unit per step. Where a detector overlaps two symbols, the one
// entering reports after the one staying, so it wins.
TEST_P(StripTest, DetectorsReadTheSymbolUnderThemAfterEachStep) {
  // The same table must hold whether the symbols are bare colliders carried along by their parent
  // or have kinematic bodies of their own.
  bool kinematicSymbols = GetParam();
  SceneObject& strip = engine.createObject("Strip");
  strip.transform().setLocalPosition({0, 1.5f, 0});
  strip.addComponent<StripMover>();
  const char* tags[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    SceneObject& s = box(tags[i], {0, float(i), 0}, {1, 0.9f}, false, &strip);
    s.setTag(tags[i]);
    if (kinematicSymbols) s.addComponent<Body2D>().type = BodyType::Kinematic;
  }
  auto& top = box("Top", {0, 0, 0}, {0.4f, 0.4f}, true).addComponent<Detector>();
  auto& bottom = box("Bottom", {0, -1, 0}, {0.4f, 0.4f}, true).addComponent<Detector>();
  // The mover starts after its first frame; this one makes no step.
  engine.frame(0.001);

  // Half heights of 0.45 and 0.2 make a symbol and a detector overlap while their centres are less
  // than 0.65 apart. With the strip at -0.5, A is at -0.5 and B at 0.5: both are 0.5 from Top, so
  // A stays and B enters, and A is also 0.5 from Bottom, so it enters there. At -1.0 A is a full
  // unit from Top and exits.
  const StripRow table[] = {
      {{0, 0, 0, "..."}, {0, 0, 0, "..."}},  // strip at 1.0
      {{1, 0, 0, "A"}, {0, 0, 0, "..."}},    // 0.5
      {{0, 1, 0, "A"}, {0, 0, 0, "..."}},    // 0.0
      {{1, 1, 0, "B"}, {1, 0, 0, "A"}},      // -0.5
      {{0, 1, 1, "B"}, {0, 1, 0, "A"}},      // -1.0
      {{1, 1, 0, "C"}, {1, 1, 0, "B"}},      // -1.5
      {{0, 1, 1, "C"}, {0, 1, 1, "B"}},      // -2.0
      {{0, 1, 0, "C"}, {1, 1, 0, "C"}},      // -2.5
      {{0, 0, 1, "C"}, {0, 1, 1, "C"}},      // -3.0
  };
  for (std::size_t step = 0; step < std::size(table); ++step) {
    // The counters are cleared so that a row describes its own step. blockName is not, which is
    // why the last row still expects C for Top after C has left it.
    top.enters = top.stays = top.exits = 0;
    bottom.enters = bottom.stays = bottom.exits = 0;
    steps(1);
    SCOPED_TRACE("step " + std::to_string(step + 1));
    for (auto [d, want] :
         {std::pair{&top, table[step].top}, std::pair{&bottom, table[step].bottom}}) {
      EXPECT_EQ(d->enters, want.enter) << d->object().name();
      EXPECT_EQ(d->stays, want.stay) << d->object().name();
      EXPECT_EQ(d->exits, want.exit) << d->object().name();
      EXPECT_EQ(d->blockName, want.tag) << d->object().name();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SymbolBodies, StripTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kinematic" : "NoBody"; });

// --- dynamic bodies -------------------------------------------------------

TEST_F(PhysicsTest, BodyPushedUpRisesAndLandsOnTheGroundReportingEachLandingOnce) {
  // The ground's top is at 0.5 and the runner is 1 high, so the runner comes to rest with its
  // centre at 1.0. Fixed rotation keeps it upright, which that height depends on.
  SceneObject& ground = box("Ground", {0, 0, 0}, {20, 1});
  ground.setTag("ground");
  auto& groundLog = ground.addComponent<CollisionLog>();
  SceneObject& runner = box("Runner", {0, 2, 0}, {1, 1});
  runner.setTag("Player");
  auto& body = dynamicBody(runner);
  body.fixedRotation = true;
  auto& log = runner.addComponent<CollisionLog>();

  // Long enough to fall one unit and then lie still for many steps; the single tag shows that a
  // lasting contact is not reported again.
  engine.advance(1.5, kStep);
  ASSERT_EQ(log.tags, std::vector<std::string>{"ground"});
  EXPECT_EQ(groundLog.tags, std::vector<std::string>{"Player"});
  float rest = runner.transform().localPosition().y;
  EXPECT_NEAR(rest, 1.0f, 0.02f);

  body.addForce({0, 150});
  float highest = rest;
  // These 100 steps are 2 s. Rising 0.46 from a start of 3 m/s and falling back takes about 0.6 s,
  // so the second landing comes well inside the loop.
  for (int i = 0; i < 100; ++i) {
    steps(1);
    highest = std::max(highest, runner.transform().localPosition().y);
  }
  // 150 N for one 0.02 s step on 1 kg: 3 m/s, about 0.46 m up.
  EXPECT_NEAR(highest - rest, 0.46f, 0.05f);
  EXPECT_NEAR(runner.transform().localPosition().y, rest, 0.02f);
  EXPECT_EQ(log.tags, (std::vector<std::string>{"ground", "ground"}));
  EXPECT_FLOAT_EQ(body.velocity().y, 0.0f);
}

TEST_F(PhysicsTest, FallingBodyPassesThroughATriggerReportingEnterStayAndExit) {
  auto& zone = box("Zone", {0, 0, 0}, {4, 1}, true).addComponent<Detector>();
  SceneObject& ball = engine.createObject("Ball");
  ball.setTag("ball");
  ball.transform().setLocalPosition({0, 2, 0});
  ball.addComponent<CircleCollider>().radius = 0.25f;
  dynamicBody(ball);
  // Both sides carry a Detector because the overlap is reported to the trigger and to the body
  // passing through it.
  auto& ballSide = ball.addComponent<Detector>();

  engine.advance(2.0, kStep);
  EXPECT_EQ(zone.enters, 1);
  EXPECT_GT(zone.stays, 0);
  EXPECT_EQ(zone.exits, 1);
  EXPECT_EQ(zone.blockName, "ball");
  EXPECT_EQ(ballSide.enters, 1);
  EXPECT_EQ(ballSide.exits, 1);
  EXPECT_LT(ball.transform().localPosition().y, -1.0f);  // a trigger blocks nothing
}

// A coin collected in its own enter hook: destroyed at once, freed at the end
// of the frame, which the runner's later steps and the teardown must survive.
class Coin : public Component {
 public:
  void onContactEnter(Collider& other) override {
    if (other.tag() == "Player") object().destroy();
  }
};
// The coin and the runner each hear of the same entry. Whichever hook runs first, the runner must
// still get its call and be able to read the coin's tag, or the score falls short.
class Scorer : public Component {
 public:
  int score = 0;
  int exits = 0;
  void onContactEnter(Collider& other) override {
    if (other.tag() == "coin") score += 100;
  }
  void onContactExit(Collider&) override { ++exits; }
};

TEST_F(PhysicsTest, CoinsDestroyedOnEntryCountOnceEach) {
  SceneObject& runner = engine.createObject("Runner");
  runner.setTag("Player");
  runner.addComponent<BoxCollider>();
  auto& body = dynamicBody(runner);
  // Without gravity the runner stays at y 0 and keeps its 5 units a second: in 2 s it passes the
  // coins at 2, 4 and 6 and ends at 10.
  body.gravityScale = 0;
  body.setVelocity({5, 0});
  auto& scorer = runner.addComponent<Scorer>();
  for (int i = 0; i < 3; ++i) {
    SceneObject& coin = box("Coin", {2.0f + 2.0f * i, 0, 0}, {0.5f, 0.5f}, true);
    coin.setTag("coin");
    coin.addComponent<Coin>();
  }
  // Several steps per frame, so a destroyed coin is still there for a step.
  engine.advance(2.0, 0.05);
  // A frame of 0.05 s holds two or three steps of 0.02 s, and the runner moves 0.1 in each, so it
  // still covers a coin on the step after entering it. Counting that coin again would push the
  // score past 300.
  EXPECT_EQ(scorer.score, 300);
  EXPECT_EQ(engine.findAllWithTag("coin").size(), 0u);
  EXPECT_NEAR(runner.transform().localPosition().x, 10.0f, 0.2f);
}

TEST_F(PhysicsTest, TimeScaleZeroStopsBodiesAndContacts) {
  SceneObject& ball = box("Ball", {0, 5, 0}, {1, 1});
  dynamicBody(ball);
  // Spans y -10 to 10, so the ball stays inside for the whole test and a missing stay can only
  // come from the pause.
  auto& zone = box("Zone", {0, 0, 0}, {10, 20}, true).addComponent<Detector>();
  steps(5);
  float y = ball.transform().localPosition().y;
  int stays = zone.stays;
  engine.setTimeScale(0);
  engine.advance(1.0, kStep);
  // Frames go on counting while game time stands still: 1 s in frames of kStep is 50, after the
  // first 5.
  EXPECT_EQ(engine.time().frameCount, 5 + 50);
  EXPECT_FLOAT_EQ(ball.transform().localPosition().y, y);
  EXPECT_EQ(zone.stays, stays);
  engine.setTimeScale(1);
  steps(5);
  EXPECT_LT(ball.transform().localPosition().y, y);
  // Five steps add exactly five stays, so the pause did not end the overlap and start a new one.
  EXPECT_EQ(zone.stays, stays + 5);
}

TEST_F(PhysicsTest, DisabledOrHiddenColliderEndsItsOverlapsAndReentersWhenBack) {
  SceneObject& symbol = box("Symbol", {0, 0, 0}, {1, 1});
  symbol.setTag("7");
  SceneObject& detectorObject = box("Detector", {0, 0, 0}, {0.4f, 0.4f}, true);
  auto& d = detectorObject.addComponent<Detector>();
  steps(2);
  ASSERT_EQ(d.enters, 1);
  symbol.getComponent<BoxCollider>()->setEnabled(false);
  steps(2);
  // Two steps without the symbol give one exit and no stay; the single stay dates from the second
  // step before it was disabled.
  EXPECT_EQ(d.exits, 1);
  EXPECT_EQ(d.stays, 1);
  symbol.getComponent<BoxCollider>()->setEnabled(true);
  steps(1);
  EXPECT_EQ(d.enters, 2);
  // Hiding the whole object ends the overlap just as switching off its collider did.
  symbol.setShown(false);
  steps(1);
  EXPECT_EQ(d.exits, 2);
}

TEST_F(PhysicsTest, UnusableSizeIsAnErrorAndTakesNoPart) {
  SceneObject& flat = box("Flat", {0, 0, 0}, {1, 0});
  auto& d = box("Detector", {0, 0, 0}, {1, 1}, true).addComponent<Detector>();
  steps(3);
  EXPECT_EQ(d.enters, 0);
  // Three steps but one message: the bad size is not reported again at each step.
  EXPECT_EQ(capture.count(LogLevel::Error), 1);
  // The size is looked at again later, so a corrected collider joins in at the next step without
  // being created anew.
  flat.getComponent<BoxCollider>()->size = {1, 1};
  steps(1);
  EXPECT_EQ(d.enters, 1);
}

// --- taps -------------------------------------------------------------------

class TapCounter : public Component {
 public:
  int taps = 0;
  void onPointerDown() override { ++taps; }
};

TEST_F(PhysicsTest, TapThroughTheCameraReachesTheTopmostColliderUnderIt) {
  engine.setScreenSize({1280, 720});
  SceneObject& cameraObject = engine.createObject("Camera");
  cameraObject.transform().setLocalPosition({10, 0, 0});
  auto& camera = cameraObject.addComponent<Camera2D>();
  // A wheel turned 90° and doubled in size: its peg at local (1, 0) lies at
  // world (10, 2) with a radius of 0.5.
  SceneObject& wheel = engine.createObject("Wheel");
  wheel.transform().setLocalPosition({10, 0, 0});
  wheel.transform().setLocalRotation({0, 0, 90});
  wheel.transform().setLocalScale(2);
  SceneObject& peg = engine.createObject("Peg", &wheel);
  peg.transform().setLocalPosition({1, 0, 0});
  peg.addComponent<CircleCollider>().radius = 0.25f;
  auto& pegTaps = peg.addComponent<TapCounter>();
  auto& under = box("Under", {13, 0, 0}, {2, 2}).addComponent<TapCounter>();
  auto& over = box("Over", {13, 0, 0}, {1, 1}, true).addComponent<TapCounter>();
  auto& hidden = box("Hidden", {7, 0, 0}, {1, 1}).addComponent<TapCounter>();
  hidden.object().setShown(false);

  // Turns the world point into a screen point, so the engine has to find its way back through a
  // camera that is not at the origin. The frame that follows delivers the press.
  auto tapAt = [&](Vec3 world) {
    engine.input().pressPointer(camera.worldToScreen(world, engine.screenSize()));
    engine.frame(1.0 / 60);
  };
  // 0.4 from the peg's centre: inside the scaled radius of 0.5 but outside the plain 0.25, so the
  // scale of the parent has to count.
  tapAt({10, 2.4f, 0});
  EXPECT_EQ(pegTaps.taps, 1);
  tapAt({11.4f, 0, 0});  // where the peg would be unturned
  EXPECT_EQ(pegTaps.taps, 1);
  // Both boxes cover this point, and the tap must go to one of them, not to everything under it.
  tapAt({13, 0, 0});
  EXPECT_EQ(over.taps, 1);
  EXPECT_EQ(under.taps, 0);
  // 0.8 from the shared centre is beyond Over's half width of 0.5 but within Under's 1, so here
  // Under is the one reached.
  tapAt({13.8f, 0, 0});
  EXPECT_EQ(under.taps, 1);
  tapAt({7, 0, 0});
  EXPECT_EQ(hidden.taps, 0);
  // Held, not pressed: no new tap.
  engine.frame(1.0 / 60);
  EXPECT_EQ(under.taps + over.taps + pegTaps.taps, 3);
}

// --- worlds and scenes -------------------------------------------------------

TEST_F(PhysicsTest, EachSceneHasItsWorldAndKeptObjectsMoveToThePersistentOne) {
  engine.buildTable().add(0, "One", [](Scene& s) {
    SceneObject& zone = s.createObject("Zone");
    zone.addComponent<BoxCollider>().isTrigger = true;
    zone.addComponent<Detector>();
    SceneObject& keeper = s.createObject("Keeper");
    keeper.setTag("keeper");
    keeper.addComponent<BoxCollider>();
    // Without gravity the keeper stays on the zone, both being at the origin, so the later exit
    // can come only from the change of world.
    keeper.addComponent<Body2D>().gravityScale = 0;
    keeper.addComponent<Detector>();
  });
  engine.buildTable().add(1, "Two", [](Scene& s) {
    SceneObject& zone = s.createObject("Zone2");
    zone.addComponent<BoxCollider>().isTrigger = true;
    zone.addComponent<Detector>();
  });
  engine.loadSceneNow("One");
  steps(2);
  SceneObject* keeper = engine.findObject("Keeper");
  ASSERT_TRUE(keeper);
  EXPECT_EQ(engine.findObject("Zone")->getComponent<Detector>()->blockName, "keeper");
  engine.keepAcrossScenes(*keeper);
  steps(1);
  // Moved to another world: no longer overlapping the zone of scene One.
  EXPECT_EQ(engine.findObject("Zone")->getComponent<Detector>()->exits, 1);

  engine.loadScene("Two");
  steps(2);
  auto* physics = engine.system<PhysicsSystem>();
  ASSERT_TRUE(physics);
  // One world for the loaded scene and one for the persistent scene; the world of One must have
  // gone with its scene.
  EXPECT_EQ(physics->worldCount(), 2u);
  // The persistent keeper and the new scene's zone share no world.
  EXPECT_EQ(engine.findObject("Zone2")->getComponent<Detector>()->enters, 0);
  // Scene One builds a keeper of its own when it is loaded again, so the kept one is removed first
  // and the enter checked below belongs to the new pair.
  keeper->destroy();
  steps(1);
  engine.loadScene("One");
  steps(2);
  EXPECT_EQ(physics->worldCount(), 2u);
  EXPECT_EQ(engine.findObject("Zone")->getComponent<Detector>()->enters, 1);
}

}  // namespace
}  // namespace lumora::testing
