/*
 * Checks how animators and looping animations turn frame time into states, poses and named
 * callbacks. Each test builds its objects in code, steps the engine by chosen frame lengths and
 * compares the result with values worked out by hand. Track keys and event times are fractions of
 * the clip's length, not seconds. Clip events reach a component through the name it exposed, and
 * the captured log shows whether a lookup failed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/graphic.h"
#include "engine/physics/collider.h"
#include "tests/engine/engine_fixture.h"

namespace lumora::testing {
namespace {

// The double-up dialog's shape: a trigger starts "Move", whose end calls
// back, and the callback plays "Normal" by name.
class CardDialog : public Component {
 public:
  int moveEnds = 0;
  // The clip event finds the method by this string, so it must match the name given in the event
  // exactly.
  CardDialog() { expose("CardMoveAnimationEnd", &CardDialog::CardMoveAnimationEnd); }
  void CardMoveAnimationEnd() {
    ++moveEnds;
    // Changes the state from inside the animator's own event call, so the animator must cope with
    // being redirected while it is still handling the end of Move.
    getComponent<Animator>()->play("Normal");
  }
};

class AnimatorTest : public EngineTest {
 protected:
  Animator& cardAnimator(SceneObject& o) {
    auto& a = o.addComponent<Animator>();
    // Normal has no tracks, so it writes no position and the pose left by Move stays in place.
    // There is no transition back from Move either: only the callback's play call returns to
    // Normal.
    a.addState("Normal", 1.0f, true);
    auto& move = a.addState("Move", 0.5f);
    move.clip.tracks.push_back(Track::position("", {{0, {0, 0, 0}}, {1, {0, 2, 0}}}));
    move.clip.events.push_back({1.0f, "CardMoveAnimationEnd"});
    a.addTrigger("Move");
    a.addTransition("Normal", "Move").onTrigger("Move");
    return a;
  }
};

TEST_F(AnimatorTest, TriggeredStateCallsItsEndEventOnceWhateverTheFrameLength) {
  // Steps of 0.3 reach 0.6 and steps of 1/3 reach 2/3, so both jump over Move's end at 0.5 s
  // instead of landing on it. The end event must still fire, and only once.
  for (double dt : {1.0 / 60, 0.3, 1.0 / 3}) {
    SCOPED_TRACE(dt);
    SceneObject& o = engine.createObject("Dialog");
    auto& dialog = o.addComponent<CardDialog>();
    Animator& a = cardAnimator(o);
    engine.frame(dt);
    EXPECT_EQ(a.currentState(), "Normal");
    a.setTrigger("Move");
    engine.frame(dt);
    EXPECT_EQ(a.currentState(), dt < 0.5 ? "Move" : "Normal");
    engine.advance(2.0, dt);
    EXPECT_EQ(dialog.moveEnds, 1);
    EXPECT_EQ(a.currentState(), "Normal");
    // The finished clip left its last pose; the trigger was used up.
    EXPECT_FLOAT_EQ(o.transform().localPosition().y, 2.0f);
    o.destroy();
  }
  EXPECT_EQ(capture.count(LogLevel::Error), 0);
}

TEST_F(AnimatorTest, PositionTrackBlendsOverNormalizedTime) {
  SceneObject& o = engine.createObject("Dialog");
  o.addComponent<CardDialog>();
  Animator& a = cardAnimator(o);
  a.play("Move");
  engine.frame(0.125);
  // 0.125 s of a 0.5 s clip is a quarter of the way, and a quarter of the rise from 0 to 2 is 0.5.
  EXPECT_FLOAT_EQ(o.transform().localPosition().y, 0.5f);
  EXPECT_FLOAT_EQ(a.normalizedTime(), 0.25f);
  engine.setTimeScale(0);
  engine.advance(1.0);
  EXPECT_FLOAT_EQ(o.transform().localPosition().y, 0.5f);
}

TEST_F(AnimatorTest, BoolsDriveTransitionsAndAnyStateTakesPrecedence) {
  SceneObject& o = engine.createObject("Card");
  auto& a = o.addComponent<Animator>();
  a.addState("Idle", 1, true);
  a.addState("Flip", 0.25f);
  a.addState("Gone", 1);
  a.addBool("flip");
  a.addBool("idle");
  a.addBool("gone");
  // Both conditions must hold to leave Idle, while the way back also waits for Flip's 0.25 s to
  // finish. In the rows Flip has played about 0.2 s when idle is first set again, so it stays; the
  // next 0.2 s carries it past the end.
  a.addTransition("Idle", "Flip").whenTrue("flip").whenFalse("idle");
  a.addTransition("Flip", "Idle").whenTrue("idle").atEnd();
  a.addAnyStateTransition("Gone").whenTrue("gone");
  struct Row {
    const char* set;
    bool value;
    double seconds;
    const char* state;
  };
  const Row rows[] = {
      {"idle", true, 0.1, "Idle"},  {"flip", true, 0.1, "Idle"},  // both must hold
      {"idle", false, 0.1, "Flip"}, {"idle", true, 0.1, "Flip"},  // waits for the end
      {"idle", true, 0.2, "Idle"},  {"gone", true, 0.1, "Gone"},
      {"gone", true, 0.5, "Gone"},  // not re-entered while it plays
  };
  engine.frame(1.0 / 60);
  for (const Row& r : rows) {
    a.setBool(r.set, r.value);
    engine.advance(r.seconds);
    EXPECT_EQ(a.currentState(), r.state) << r.set << "=" << r.value;
  }
  EXPECT_GT(a.normalizedTime(), 0.5f);  // Gone kept playing from its start
  a.setBool("missing", true);
  a.play("Nowhere");
  // One error for the unknown parameter and one for the unknown state; neither disturbs the state
  // that is playing.
  EXPECT_EQ(capture.count(LogLevel::Error), 2);
  EXPECT_EQ(a.currentState(), "Gone");
}

// Gives the alpha track a graphic to write to.
class Label : public Graphic {};

TEST_F(AnimatorTest, LoopingPulseRunsWhileEnabledAndRestartsWhenEnabledAgain) {
  SceneObject& o = engine.createObject("Win");
  auto& label = o.addComponent<Label>();
  auto& pulse = o.addComponent<Animation>();
  pulse.clip.length = 1.0f;
  pulse.clip.tracks.push_back(
      Track::scale("", {{0, {1, 1, 1}}, {0.5f, {2, 2, 2}}, {1, {1, 1, 1}}}));
  pulse.clip.tracks.push_back(Track::alpha("", {{0, 1.0f}, {1, 0.0f}}));
  engine.advance(1.25, 0.125);
  // Ten steps of 0.125 s make one full pass plus 0.25. That is halfway between the keys at 0 and
  // 0.5, so the scale is 1.5, and alpha has fallen to 0.75.
  EXPECT_FLOAT_EQ(o.transform().localScale().x, 1.5f);
  EXPECT_FLOAT_EQ(label.alpha(), 0.75f);
  pulse.setEnabled(false);
  engine.advance(0.5, 0.125);
  EXPECT_FLOAT_EQ(o.transform().localScale().x, 1.5f);
  pulse.setEnabled(true);
  engine.frame(0.25);
  // Enabling starts the clip again from 0, so 0.25 s gives 1.5 once more. Resuming from the old
  // position would have reached 0.5, with scale 2 and alpha 0.5.
  EXPECT_FLOAT_EQ(o.transform().localScale().x, 1.5f);
  EXPECT_FLOAT_EQ(label.alpha(), 0.75f);
  engine.frame(0.125);
  EXPECT_FLOAT_EQ(o.transform().localScale().x, 1.75f);
}

class Counter : public Component {
 public:
  std::vector<int> args;
  Counter() { expose("Tick", &Counter::Tick); }
  void Tick(int n) { args.push_back(n); }
};

TEST_F(AnimatorTest, LoopEventsFireOncePerPassAndChildTracksShowAndHide) {
  SceneObject& o = engine.createObject("Balloon");
  auto& counter = o.addComponent<Counter>();
  SceneObject& basket = engine.createObject("Basket", &o);
  auto& pulse = o.addComponent<Animation>();
  pulse.clip.length = 0.5f;
  pulse.clip.events = {{0.0f, "Tick", 0}, {1.0f, "Tick", 1}};
  pulse.clip.tracks.push_back(Track::shown("Basket", {{0, true}, {0.5f, false}}));
  pulse.clip.tracks.push_back(Track::shown("Missing", {{0, true}}));
  engine.frame(0.1);
  EXPECT_TRUE(basket.shownSelf());
  engine.frame(0.2);
  // 0.3 s into a 0.5 s clip is 0.6, past the key at 0.5. Shown tracks switch at their keys and do
  // not blend.
  EXPECT_FALSE(basket.shownSelf());
  EXPECT_EQ(counter.args, std::vector<int>{0});
  engine.frame(0.3);  // the first pass ends inside this frame, at 0.5
  // The time goes from 0.3 to 0.6 s: the first pass ends with 1, then the second begins with 0 and
  // stands at 0.1 s, where the basket is shown again.
  EXPECT_EQ(counter.args, (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(basket.shownSelf());
  EXPECT_EQ(capture.count(LogLevel::Error), 1);  // the missing path, once
}

// The first animator of an engine may appear in a contact hook, while the
// engine runs the physics systems.
class AddsAnimator : public Component {
 public:
  void onContactEnter(Collider&) override {
    // The check keeps later contacts from adding a second animator.
    if (!getComponent<Animator>()) object().addComponent<Animator>().addState("Hit", 0.1f);
  }
};

// Neither box is moved, so they overlap from the start and the contact hook runs during the
// physics steps. The animator it adds must be picked up and enter its first state without
// upsetting the stage in progress.
TEST_F(AnimatorTest, SystemAddedFromAHookDuringAStage) {
  SceneObject& a = engine.createObject("A");
  a.addComponent<BoxCollider>().isTrigger = true;
  a.addComponent<AddsAnimator>();
  engine.createObject("B").addComponent<BoxCollider>();
  engine.advance(0.1, 0.02);
  ASSERT_TRUE(a.getComponent<Animator>());
  EXPECT_EQ(a.getComponent<Animator>()->currentState(), "Hit");
}

}  // namespace
}  // namespace lumora::testing
