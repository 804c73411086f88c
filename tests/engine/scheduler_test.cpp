/*
 * Checks calls that a component schedules by method name: when they run, in what order, and what
 * cancels them. Caller exposes its methods under string names, and most of them record their own
 * name with the current frame count. A test schedules calls, advances the clock with frames and
 * compares the recorded list.
 */
#include "engine_fixture.h"

namespace lumora::testing {
namespace {

class Caller : public Component {
 public:
  std::vector<std::string> calls;
  Caller() {
    // Calls are looked up by these strings, so a method that is not exposed cannot be called
    // later; scheduling an unknown name is refused with an error.
    expose("A", &Caller::A);
    expose("B", &Caller::B);
    expose("Tick", &Caller::Tick);
    expose("ScheduleMore", &Caller::ScheduleMore);
    expose("CancelB", &Caller::CancelB);
    expose("Take", &Caller::Take);
  }
  void A() { calls.push_back("A@" + stamp()); }
  void B() { calls.push_back("B@" + stamp()); }
  void Tick() { calls.push_back("Tick@" + stamp()); }
  void ScheduleMore() {
    calls.push_back("ScheduleMore@" + stamp());
    callLater("A", 0);  // due now, yet waits for the next frame
  }
  void CancelB() {
    calls.push_back("CancelB@" + stamp());
    cancelCall("B");
  }
  void Take(int n) { calls.push_back("Take" + std::to_string(n)); }
  std::string stamp() const { return std::to_string(engine().time().frameCount); }
};

class SchedulerTest : public EngineTest {
 protected:
  // Initialised after the base fixture, so the engine already exists when the object is created.
  Caller& caller = engine.createObject("caller").addComponent<Caller>();
};

TEST_F(SchedulerTest, DelayedCallsRunOnGameTime) {
  caller.callLater("A", 0.5f);
  frames(29, 0.01);  // 0.29 s
  engine.setTimeScale(0.5);
  frames(40, 0.01);  // +0.20 s of game time
  EXPECT_TRUE(caller.calls.empty());
  EXPECT_TRUE(caller.isCallPending("A"));
  // The clock is at 0.29 + 40 * 0.01 * 0.5 = 0.49 s. Two more frames add 0.005 s each and reach
  // 0.5 s in frame 29 + 40 + 2 = 71.
  frames(2, 0.01);
  EXPECT_EQ(caller.calls, (std::vector<std::string>{"A@71"}));
  EXPECT_FALSE(caller.isCallPending("A"));
}

TEST_F(SchedulerTest, TimeScaleZeroHoldsCalls) {
  caller.callLater("A", 0.1f);
  engine.setTimeScale(0);
  frames(100);
  EXPECT_TRUE(caller.calls.empty());
  engine.setTimeScale(1);
  frames(7);
  EXPECT_EQ(caller.calls.size(), 1u);
}

TEST_F(SchedulerTest, RepeatingCallsCatchUpAndCancel) {
  // Ticks fall due at 0.1, 0.2, 0.3 and 0.4 s, so a frame of 0.35 s owes three and each one is
  // run.
  caller.callRepeating("Tick", 0.1f, 0.1f);
  frames(1, 0.35);  // a long frame: three ticks were due
  EXPECT_EQ(caller.calls.size(), 3u);
  caller.cancelCall("Tick");
  frames(10, 0.1);
  EXPECT_EQ(caller.calls.size(), 3u);

  caller.callRepeating("Tick", 0, 1);
  caller.callLater("A", 2);
  // Without a name it drops both the repeating and the single call, so the count stays at three.
  caller.cancelCalls();
  frames(200);
  EXPECT_EQ(caller.calls.size(), 3u);
}

TEST_F(SchedulerTest, CallsScheduledOrCancelledInsideADueCall) {
  caller.callLater("ScheduleMore", 0.05f);
  caller.callLater("CancelB", 0.05f);
  caller.callLater("B", 0.05f);  // due in the same pass, cancelled before its turn
  // All three calls are due in this frame and run in the order they were scheduled. The new call
  // to A has no delay, yet it must not join the pass that is already running.
  frames(1, 0.1);
  EXPECT_EQ(caller.calls, (std::vector<std::string>{"ScheduleMore@1", "CancelB@1"}));
  frames(1, 0.1);
  EXPECT_EQ(caller.calls.back(), "A@2");
}

TEST_F(SchedulerTest, CallsSurviveHidingAndDieWithTheObject) {
  caller.callLater("A", 0.05f);
  // Hiding the object does not hold back its delayed calls, whereas it does stop sequences.
  caller.object().setShown(false);
  frames(5);
  EXPECT_EQ(caller.calls.size(), 1u);
  caller.callLater("A", 0.05f);
  caller.object().destroy();
  frames(10);
  EXPECT_EQ(engine.scheduler().pendingCallCount(), 0u);
}

TEST_F(SchedulerTest, UnknownNamesAndBadArgumentsAreLoggedErrors) {
  caller.callLater("Nope", 1);
  EXPECT_TRUE(capture.contains(LogLevel::Error, "cannot call 'Nope' later"));
  // An unknown name is refused when it is scheduled, so nothing is left pending.
  EXPECT_FALSE(caller.isCallPending("Nope"));
  EXPECT_TRUE(caller.callByName("Take", 3));
  // The fraction is cut off, so 2.9 arrives as 2. A string is not converted and the call is
  // refused.
  EXPECT_TRUE(caller.callByName("Take", 2.9f));  // numbers convert
  EXPECT_FALSE(caller.callByName("Take", std::string("x")));
  EXPECT_EQ(caller.calls, (std::vector<std::string>{"Take3", "Take2"}));
  EXPECT_TRUE(caller.object().sendCall("Take", 5));
  EXPECT_FALSE(caller.object().sendCall("Missing"));
  EXPECT_TRUE(capture.contains(LogLevel::Error, "no component has a method named 'Missing'"));
}

}  // namespace
}  // namespace lumora::testing
