/*
 * Runs the engine frame by frame and checks component hooks, scene loading, references, lookups
 * and clocks. Recorder components write their hooks into the fixture's one journal, so a test can
 * compare the order of events across several objects with a single list. For a shown object,
 * create and show come as soon as the component is added at run time, first and frame come with
 * the next frame to start, and a destroyed object is gone once its frame ends. The time tests pass
 * their own frame lengths, so the clock totals can be worked out by hand.
 */
#include <cmath>
#include <functional>
#include <limits>

#include "engine_fixture.h"

namespace lumora::testing {
namespace {

using Lines = std::vector<std::string>;

// The Recorder keeps a pointer to j, so the journal has to outlive the object.
Recorder& record(SceneObject& o, Journal& j, std::string who) {
  return o.addComponent<Recorder>(j, std::move(who));
}

// Creates "b" from inside a's first onFrame, or destroys it there.
class Spawner : public Component {
 public:
  // Filled in after addComponent returns, which is early enough because onFrame is the first to
  // read it.
  Journal* journal = nullptr;
  bool destroyInstead = false;
  Ref<SceneObject> victim;
  void onFrame() override {
    if (done) return;
    done = true;
    if (destroyInstead) {
      victim->destroy();
    } else {
      record(engine().createObject("b"), *journal, "b");
    }
  }
  // Makes the component act once; otherwise the second frame would add another b and its hooks to
  // the journal.
  bool done = false;
};

// setup may run frames of its own before the table's frames are run, and expected covers the
// journal from the start of setup.
struct LifecycleCase {
  const char* name;
  std::function<void(Engine&, Journal&)> setup;
  int frames;
  Lines expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// struct's raw bytes.
void PrintTo(const LifecycleCase& c, std::ostream* os) {
  *os << c.name;
}

class LifecycleTable : public EngineTest, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(LifecycleTable, HooksRunInFrameOrder) {
  GetParam().setup(engine, journal);
  frames(GetParam().frames);
  EXPECT_EQ(journal.lines, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, LifecycleTable,
    ::testing::Values(LifecycleCase{"CreatedShown",
                                    [](Engine& e, Journal& j) {
                                      record(e.createObject("a"), j, "a");
                                    },
                                    2,
                                    {"a:create", "a:show", "a:first", "a:frame", "a:frame"}},
                      LifecycleCase{"CreatedHiddenThenShown",
                                    [](Engine& e, Journal& j) {
                                      auto& o = e.createObject("a");
                                      o.setShown(false);
                                      record(o, j, "a");
                                      e.frame(1.0 / 60);  // nothing runs while hidden
                                      // A marker from the test itself. It is the first line
                                      // expected, which proves that onCreate also waits for the
                                      // object to be shown, not just onShow.
                                      j.add("-", "shown");
                                      o.setShown(true);
                                    },
                                    1,
                                    {"-:shown", "a:create", "a:show", "a:first", "a:frame"}},
                      LifecycleCase{"CreatedDuringFrame",
                                    [](Engine& e, Journal& j) {
                                      e.createObject("a").addComponent<Spawner>().journal = &j;
                                    },
                                    2,
                                    // b wakes at once, but its first frame waits for the next frame
                                    {"b:create", "b:show", "b:first", "b:frame"}},
                      LifecycleCase{"DestroyedDuringFrame",
                                    [](Engine& e, Journal& j) {
                                      // The spawner is created before the victim, so its onFrame
                                      // comes first. v:first is still expected, because the
                                      // onFirstFrame hooks of a frame run ahead of its onFrame
                                      // hooks. The two extra frames show that nothing follows the
                                      // destroy.
                                      auto& spawner = e.createObject("a").addComponent<Spawner>();
                                      auto& victim = e.createObject("v");
                                      record(victim, j, "v");
                                      spawner.destroyInstead = true;
                                      spawner.victim = victim;
                                    },
                                    3,
                                    // the victim's own onFrame that frame no longer runs
                                    {"v:create", "v:show", "v:first", "v:hide", "v:destroy"}},
                      LifecycleCase{"ChildOfHiddenParent",
                                    [](Engine& e, Journal& j) {
                                      auto& parent = e.createObject("p");
                                      parent.setShown(false);
                                      // The child is not hidden itself, but a hidden parent is
                                      // enough to hold back its onCreate. The parent is shown and
                                      // hidden again between two frames, so the child gets show
                                      // and hide at once but never first or frame.
                                      record(e.createObject("c", &parent), j, "c");
                                      e.frame(1.0 / 60);
                                      parent.setShown(true);
                                      parent.setShown(false);
                                    },
                                    1,
                                    {"c:create", "c:show", "c:hide"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, SceneLoadDestroysOldAndWakesNewAtEndOfFrame) {
  engine.buildTable().add(0, "One", [&](Scene& s) { record(s.createObject("a"), journal, "a"); });
  engine.buildTable().add(1, "Two", [&](Scene& s) { record(s.createObject("b"), journal, "b"); });
  engine.loadSceneNow("One");
  frames(1);
  // Drops the hooks from starting scene One, so the next list holds the switch alone.
  journal.take();
  // loadScene only asks for the switch. In the frame that follows, a still gets its onFrame, then
  // the old scene is torn down before b wakes, and b's first frame waits for the one after.
  // loadSceneNow above needs no frame to take effect.
  ASSERT_TRUE(engine.loadScene(1));
  frames(1);
  EXPECT_EQ(journal.take(), (Lines{"a:frame", "a:hide", "a:destroy", "b:create", "b:show"}));
  EXPECT_EQ(engine.activeSceneName(), "Two");
  EXPECT_EQ(engine.activeSceneIndex(), 1);
  frames(1);
  EXPECT_EQ(journal.take(), (Lines{"b:first", "b:frame"}));
  EXPECT_FALSE(engine.loadScene("Missing"));
  // The fixture sets the log level to Off, yet the capture still receives the line.
  EXPECT_TRUE(capture.contains(LogLevel::Error, "'Missing' is not in the build table"));
}

TEST_F(EngineTest, AComponentAddedInOnCreateDoesNotShowItsOwnerEarly) {
  struct Adds : Recorder {
    using Recorder::Recorder;
    void onCreate() override {
      Recorder::onCreate();
      // b is created and shown before this call returns, while a, on the same object, is still
      // inside onCreate. a:show has to wait until a's own onCreate is done, and the toggle below
      // must add neither a hide nor a second show.
      object().addComponent<Recorder>(*journal, "b");
      setEnabled(false);  // nor does a toggle inside onCreate
      setEnabled(true);
      journal->add(who, "create returns");
    }
  };
  engine.createObject("o").addComponent<Adds>(journal, "a");
  EXPECT_EQ(journal.take(),
            (Lines{"a:create", "b:create", "b:show", "a:create returns", "a:show"}));
  frames(1);
  EXPECT_EQ(journal.take(), (Lines{"a:first", "b:first", "a:frame", "b:frame"}));
}

TEST_F(EngineTest, BuilderFieldsAreSetBeforeOnCreate) {
  struct Reads : Component {
    int value = 0;
    // Tells the failures apart: -1 would mean that onCreate never ran, 0 that it ran before the
    // builder set value.
    int seenAtCreate = -1;
    void onCreate() override { seenAtCreate = value; }
  };
  Reads* reads = nullptr;
  engine.buildTable().add(0, "S", [&](Scene& s) {
    reads = &s.createObject("r").addComponent<Reads>();
    reads->value = 7;
  });
  engine.loadSceneNow(0);
  EXPECT_EQ(reads->seenAtCreate, 7);

  // instantiate holds onCreate back until the build function has returned, so the component sees 9
  // and not 0, though value is set only after addComponent.
  Template tmpl{"Coin", [&](SceneObject& root) { root.addComponent<Reads>().value = 9; }};
  auto& clone = engine.instantiate(tmpl);
  EXPECT_EQ(clone.name(), "Coin");
  EXPECT_EQ(clone.getComponent<Reads>()->seenAtCreate, 9);

  // A template that is not shown still gets its components built, but their onCreate is left for
  // later.
  tmpl.shown = false;
  auto& hidden = engine.instantiate(tmpl);
  EXPECT_FALSE(hidden.getComponent<Reads>()->isCreated());
}

TEST_F(EngineTest, RefsTestAbsentOnceFreed) {
  auto& o = engine.createObject("a");
  auto& child = engine.createObject("c", &o);
  auto& comp = child.addComponent<Component>();
  Ref<SceneObject> ref(o);
  Ref<SceneObject> childRef(child);
  Ref<Component> compRef(comp);
  // Destroying the parent takes the child and the child's component with it, so all three
  // references turn false together.
  o.destroy();
  EXPECT_TRUE(ref);  // freed at the end of the frame, not before
  EXPECT_TRUE(ref->isDestroyed());
  frames(1);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(compRef);
  EXPECT_EQ(engine.findObject("a"), nullptr);
}

TEST_F(EngineTest, LookupsSeeShownObjectsOnly) {
  struct Marker : Component {};
  auto& a = engine.createObject("a");
  a.setTag("Coin");
  a.addComponent<Marker>();
  auto& b = engine.createObject("b");
  b.setTag("Coin");
  EXPECT_EQ(engine.findObject("a"), &a);
  EXPECT_EQ(engine.findAllWithTag("Coin").size(), 2u);
  // Hiding a takes it out of the searches by name, tag and component alike, so the tag search now
  // finds b. Showing it again brings it back.
  a.setShown(false);
  EXPECT_EQ(engine.findObject("a"), nullptr);
  EXPECT_EQ(engine.findWithTag("Coin"), &b);
  EXPECT_EQ(engine.findComponent<Marker>(), nullptr);
  a.setShown(true);
  EXPECT_NE(engine.findComponent<Marker>(), nullptr);
  EXPECT_EQ(a.findChild("x/y"), nullptr);
}

TEST_F(EngineTest, ApplicationEventsReachEveryLiveComponent) {
  struct Events : Component {
    std::vector<std::string> seen;
    void onAppPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
    void onAppFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
    void onAppQuit() override { seen.push_back("quit"); }
    void onLowMemory() override { seen.push_back("memory"); }
  };
  auto& shown = engine.createObject("a").addComponent<Events>();
  auto& hiddenObject = engine.createObject("b");
  auto& hidden = hiddenObject.addComponent<Events>();
  hiddenObject.setShown(false);  // created, then hidden: still live
  engine.appPause(true);
  engine.appFocus(false);
  engine.lowMemory();
  engine.quit();
  std::vector<std::string> all{"pause", "blur", "memory", "quit"};
  EXPECT_EQ(shown.seen, all);
  EXPECT_EQ(hidden.seen, all);
}

TEST_F(EngineTest, TimeScalesFrameTimeButNotRealTime) {
  frames(30);
  engine.setTimeScale(0.5);
  frames(30);
  engine.setTimeScale(0);
  frames(30);
  // 30 frames of 1/60 s are half a second: 0.5 at full speed, 0.25 at half speed and 0 while held
  // give 0.75. Unscaled time ignores the scale and reaches 1.5.
  EXPECT_NEAR(engine.time().gameTime, 0.75, 1e-9);
  EXPECT_NEAR(engine.time().unscaledTime, 1.5, 1e-9);
  EXPECT_EQ(engine.time().frameCount, 90);
  engine.frame(5.0);  // a stall counts as a third of a second
  EXPECT_NEAR(engine.time().unscaledFrameTime, Time::kMaxFrameTime, 1e-12);
  // Real time takes the stall in full, 1.5 + 5 = 6.5, while the unscaled frame time above is
  // capped.
  EXPECT_NEAR(engine.time().realTime, 6.5, 1e-9);
}

TEST_F(EngineTest, BadTimeScalesAndFrameLengthsNeverPoisonTheClocks) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  engine.setTimeScale(0.5);
  // A refused scale leaves the old one in force and logs one warning, four in all. 1e300 is finite
  // but refused as well.
  for (double scale : {nan, inf, -inf, 1e300}) {
    engine.setTimeScale(scale);
    EXPECT_EQ(engine.time().timeScale, 0.5) << scale;
  }
  EXPECT_EQ(capture.count(LogLevel::Warning), 4);
  engine.setTimeScale(-2);  // below zero holds the game, as before
  EXPECT_EQ(engine.time().timeScale, 0);
  engine.setTimeScale(0.5);
  // 1e308 comes twice because a double ends at about 1.8e308: a plain sum of the two would be
  // infinite.
  for (double dt : {nan, inf, -inf, 1e308, 1e308, -1.0}) engine.frame(dt);
  engine.advance(nan);
  engine.advance(1, nan);  // frames of the default length
  frames(2, 0.1);
  const Time& t = engine.time();
  for (double v : {t.gameTime, t.unscaledTime, t.realTime, t.frameTime})
    EXPECT_TRUE(std::isfinite(v)) << v;
  // At half speed, two frames of 0.1 s add 0.1, the two 1e308 frames add half of kMaxFrameTime
  // each, and advance(1, nan) adds 0.5. The other bad lengths add nothing.
  EXPECT_NEAR(t.gameTime, 0.1 + 2 * Time::kMaxFrameTime * 0.5 + 0.5, 1e-9);
}

TEST_F(EngineTest, PhysicsStepsRunOnScaledTime) {
  struct Stepper : Component {
    int steps = 0;
    void onPhysicsStep() override { ++steps; }
  };
  auto& s = engine.createObject("s").addComponent<Stepper>();
  frames(1, 0.1);  // before its first frame: no steps yet
  s.steps = 0;
  frames(10, 0.1);
  // Ten frames of 0.1 s make one second of game time, and 50 steps in it mean one step per 0.02 s,
  // five to a frame. The count was reset above so that the first frame has no part in it.
  EXPECT_EQ(s.steps, 50);
  engine.setTimeScale(0);
  frames(10, 0.1);
  EXPECT_EQ(s.steps, 50);
}

}  // namespace
}  // namespace lumora::testing
