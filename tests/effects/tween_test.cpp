/*
 * Exercises the easing curves on their own and then the tweens that use them to change an object's
 * position, scale, rotation or alpha over game time. The usual path is to fill in a TweenSpec,
 * start it on the object's Tweens, advance the engine and compare the property with a value worked
 * out by hand. The helpers moveTo, scaleTo and fadeTo go the same way in one call. Between them
 * the tests settle which tween wins when two share a property, and what hiding or destroying the
 * object does.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/ui/widgets.h"

namespace lumora {
namespace {

class TweenTest : public ::testing::Test {
 protected:
  TweenTest() : engine(options()) {}
  // Static, because the constructor calls it to build the engine before any member exists.
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }
  Engine engine;
  // Must stay below the engine: members are initialised in the order they are declared, and this
  // one is created from it.
  SceneObject& object = engine.createObject("Banner");
};

TEST(Ease, EveryCurveStartsAndEndsExactlyAndShapesTheMiddle) {
  struct Case {
    Ease ease;
    // The curve's value at 0.25, for instance 0.25² = 0.0625 for QuadIn and 1 - 0.75³ = 0.578125
    // for CubicOut. The curves that overshoot have 0 here, which is not compared.
    float atQuarter;
    bool overshoots;
  };
  for (const Case& c : {Case{Ease::Linear, 0.25f, false}, Case{Ease::QuadIn, 0.0625f, false},
                        Case{Ease::QuadOut, 0.4375f, false}, Case{Ease::QuadInOut, 0.125f, false},
                        Case{Ease::CubicOut, 0.578125f, false}, Case{Ease::BackOut, 0.0f, true},
                        Case{Ease::ElasticOut, 0.0f, true}}) {
    SCOPED_TRACE(static_cast<int>(c.ease));
    EXPECT_EQ(applyEase(c.ease, 0), 0.0f);
    EXPECT_EQ(applyEase(c.ease, 1), 1.0f);
    EXPECT_EQ(applyEase(c.ease, 2), 1.0f);  // past the end holds the end
    float peak = 0;
    // Samples the curve at 101 points, since an overshoot shows only between the two ends.
    for (int i = 0; i <= 100; ++i) peak = std::max(peak, applyEase(c.ease, i / 100.0f));
    EXPECT_EQ(peak > 1.0f, c.overshoots);
    if (!c.overshoots) {
      EXPECT_NEAR(applyEase(c.ease, 0.25f), c.atQuarter, 1e-6);
    }
  }
  EXPECT_NEAR(applyEase(Ease::QuadInOut, 0.5f), 0.5f, 1e-6);
}

TEST_F(TweenTest, EndsExactlyOnItsTargetOnGameTime) {
  // Values for which from + (to - from) × 1 misses the target in float.
  object.transform().setLocalPosition({123.456f, -7.1f, 0});
  int done = 0;
  TweenSpec plan;
  plan.to = {0.001f, 0.3f, 0};
  plan.seconds = 0.5;
  plan.ease = Ease::CubicOut;
  plan.onDone = [&] { ++done; };
  auto id = Tweens::of(object).start(plan);
  engine.setTimeScale(0);
  engine.advance(1, 1.0 / 7);  // a held game holds its tweens
  EXPECT_EQ(object.transform().localPosition().x, 123.456f);
  engine.setTimeScale(1);
  engine.frame(0.25);
  // Half of the 0.5 s has passed. CubicOut gives 1 - 0.5³ = 0.875 there, so x is about 123.456 -
  // 108.023 = 15.433.
  EXPECT_NEAR(object.transform().localPosition().x,
              123.456f - 123.455f * applyEase(Ease::CubicOut, 0.5f), 1e-3);
  // The second of these frames passes the end, at about 0.536 s. The others run on after it, to
  // show that the target holds and onDone isn't called again.
  for (int i = 0; i < 10; ++i) engine.frame(1.0 / 7);  // frames that never land on 0.5 s
  EXPECT_EQ(object.transform().localPosition(), (Vec3{0.001f, 0.3f, 0}));
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(Tweens::of(object).isRunning(id));
}

TEST_F(TweenTest, StoppedOrReplacedTweensStayWhereTheyGotTo) {
  int done = 0;
  TweenSpec plan;
  plan.property = TweenProperty::Scale;
  plan.to = {2, 2, 2};
  plan.seconds = 1;
  plan.ease = Ease::Linear;
  plan.onDone = [&] { ++done; };
  Tweens& tweens = Tweens::of(object);
  auto id = tweens.start(plan);
  engine.advance(0.5, 0.05);
  EXPECT_TRUE(tweens.stop(id));
  // A whole second more, enough to reach 2 if the stopped tween were still at work. The scale must
  // stay at the 1.5 it had half way from 1 to 2.
  engine.advance(1, 0.05);
  EXPECT_NEAR(object.transform().localScale().x, 1.5f, 1e-4);
  EXPECT_FALSE(tweens.stop(id));

  tweens.start(plan);
  engine.advance(0.5, 0.05);
  // Takes over at about 1.75, half way from 1.5 to 2. Neither the stopped tween nor the replaced
  // one may call onDone, so the count stays at 0.
  auto second = scaleTo(object, {1, 1, 1}, 0.2, Ease::Linear);  // the same property: replaces
  engine.advance(0.3, 0.05);
  EXPECT_EQ(object.transform().localScale(), (Vec3{1, 1, 1}));
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(tweens.isRunning(second));
  EXPECT_EQ(tweens.runningCount(), 0u);
}

TEST_F(TweenTest, LoopAndPingPongRepeatAndEndOnTheRightSide) {
  struct Case {
    TweenLoop loop;
    // Zero cycles means without end. For ping-pong each one-way pass counts as a cycle, so 2
    // passes end back at 0 and 3 end at 1; both are over by 3.2 s. At 1.25 s a ping-pong is a
    // quarter of the way back, at 0.75, while a loop has started again and is at 0.25.
    int cycles;
    double after;
    float expected;
    bool running;
  };
  for (const Case& c :
       {Case{TweenLoop::PingPong, 0, 1.25, 0.75f, true},  // on its way back
        Case{TweenLoop::PingPong, 0, 10.0, 0.0f, true},
        Case{TweenLoop::PingPong, 2, 3.2, 0.0f, false},
        Case{TweenLoop::PingPong, 3, 3.2, 1.0f, false}, Case{TweenLoop::Loop, 0, 1.25, 0.25f, true},
        Case{TweenLoop::Loop, 2, 3.2, 1.0f, false}}) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.loop) << " x" << c.cycles);
    // A new object for each case, so a tween that never ends can't reach into the next one.
    SceneObject& glow = engine.createObject("Glow");
    glow.addComponent<Image>().setAlpha(0);
    TweenSpec plan;
    plan.property = TweenProperty::Alpha;
    // The alpha target travels in the x component.
    plan.to = {1, 0, 0};
    plan.seconds = 1;
    plan.ease = Ease::Linear;
    plan.loop = c.loop;
    plan.cycles = c.cycles;
    auto id = Tweens::of(glow).start(plan);
    engine.advance(c.after, 0.05);
    EXPECT_NEAR(glow.getComponent<Image>()->alpha(), c.expected, 1e-3);
    EXPECT_EQ(Tweens::of(glow).isRunning(id), c.running);
    glow.destroy();
  }
}

TEST_F(TweenTest, AlphaActsOnTheGroupOrEveryGraphicAndStaysInRange) {
  auto& label = object.addComponent<TextLabel>();
  auto& image = object.addComponent<Image>();
  fadeTo(object, 0.2f, 0.3, Ease::BackOut);
  engine.advance(0.4, 0.05);
  EXPECT_NEAR(label.alpha(), 0.2f, 1e-6);
  EXPECT_NEAR(image.alpha(), 0.2f, 1e-6);

  // From here on the object has a group, and an alpha tween must act on that alone. The label and
  // image keep the 0.2 they were faded to.
  auto& group = object.addComponent<GroupAlpha>();
  TweenSpec plan;
  plan.property = TweenProperty::Alpha;
  plan.from = Vec3{0, 0, 0};
  plan.to = {1, 0, 0};
  plan.seconds = 0.5;
  plan.ease = Ease::ElasticOut;  // overshoots past 1 on the way
  Tweens::of(object).start(plan);
  // Twelve frames make 0.6 s, past the tween's end at 0.5 s. The range is checked after each one
  // because the curve leaves it only part of the way through.
  for (int i = 0; i < 12; ++i) {
    engine.frame(0.05);
    EXPECT_LE(group.alpha, 1.0f);
    EXPECT_GE(group.alpha, 0.0f);
  }
  EXPECT_EQ(group.alpha, 1.0f);
  EXPECT_NEAR(image.alpha(), 0.2f, 1e-6);  // the group's alpha, not the graphics'
}

TEST_F(TweenTest, ADelayedTweenStartsFromWhereTheObjectIsThen) {
  TweenSpec plan;
  plan.property = TweenProperty::Rotation;
  plan.to = {0, 0, 90};
  plan.seconds = 0.5;
  plan.delay = 0.5;
  plan.ease = Ease::Linear;
  Tweens::of(object).start(plan);
  engine.advance(0.25, 0.05);
  // Set while the delay is still running. At 0.75 s the tween is half done, so it must be at 30 +
  // (90 - 30) / 2 = 60; a start value taken when start() was called would give a different angle.
  object.transform().setLocalRotation({0, 0, 30});
  engine.advance(0.5, 0.05);  // half way from 30
  EXPECT_NEAR(object.transform().localRotation().z, 60, 1e-3);
}

TEST_F(TweenTest, ADelayedTweenTakesOverOnlyWhenItBegins) {
  auto& group = object.addComponent<GroupAlpha>();
  group.alpha = 0;
  fadeTo(object, 1, 0.4, Ease::Linear);
  TweenSpec out;
  out.property = TweenProperty::Alpha;
  out.to = {0, 0, 0};
  out.seconds = 0.4;
  out.delay = 1;
  out.ease = Ease::Linear;
  // Both tweens work on alpha, but this one may not replace the fade-in until its delay of 1 s is
  // over. The checks fall at 0.2 s, 0.9 s, 1.2 s, which is half way through the fade-out, and 1.5
  // s, after its end at 1.4 s.
  Tweens::of(object).start(out);
  engine.advance(0.2, 0.05);
  EXPECT_NEAR(group.alpha, 0.5f, 1e-3);  // the fade-in goes on
  engine.advance(0.7, 0.05);
  EXPECT_EQ(group.alpha, 1);
  engine.advance(0.3, 0.05);
  EXPECT_NEAR(group.alpha, 0.5f, 1e-3);
  engine.advance(0.3, 0.05);
  EXPECT_EQ(group.alpha, 0);
  EXPECT_EQ(Tweens::of(object).runningCount(), 0u);
}

TEST_F(TweenTest, TweensPauseWhileHiddenAndDieWithTheirObject) {
  moveTo(object, {100, 0, 0}, 1, Ease::Linear);
  engine.advance(0.5, 0.05);
  object.setShown(false);
  // The hidden second must not count: x stays at 50, and the next 0.25 s after showing the object
  // bring it to 75.
  engine.advance(1, 0.05);
  EXPECT_NEAR(object.transform().localPosition().x, 50, 1e-3);
  object.setShown(true);
  engine.advance(0.25, 0.05);
  EXPECT_NEAR(object.transform().localPosition().x, 75, 1e-3);

  // A Ref can be tested after its component is gone, which a plain reference can't. It is checked
  // only after the engine has advanced past the destroy call.
  Ref<Tweens> tweens(Tweens::of(object));
  object.destroy();
  engine.advance(0.5, 0.05);
  EXPECT_FALSE(tweens);
}

}  // namespace
}  // namespace lumora
