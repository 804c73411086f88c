/*
 * Runs coroutine sequences owned by a component and checks where in the frame they resume and what
 * ends them. Sequencer's coroutines append to a log, often with the frame number. A sequence runs
 * up to its first real wait inside startSequence, and the frames that follow resume it. Tests
 * compare the log, and where cleanup matters they also ask the scheduler what is still running.
 */
#include "engine_fixture.h"

namespace lumora::testing {
namespace {

class Sequencer : public Component {
 public:
  std::vector<std::string> log;
  bool flag = false;

  std::string at() const { return std::to_string(engine().time().frameCount); }

  // With frames of 0.05 s the 0.1 s wait ends in frame 2 and nextFrame resumes in frame 3. The
  // endOfFrame wait then finishes within that same frame 3.
  Sequence Timed() {
    log.push_back("start@" + at());
    co_await seconds(0.1);
    log.push_back("after 0.1@" + at());
    co_await nextFrame();
    log.push_back("next@" + at());
    co_await endOfFrame();
    log.push_back("end@" + at());
  }

  Sequence Child(std::string name) {
    log.push_back(name + " begins@" + at());
    co_await nextFrame();
    log.push_back(name + " ends@" + at());
  }

  Sequence Parent() {
    co_await Child("one");
    co_await Child("two");
    log.push_back("parent done@" + at());
  }

  Sequence WaitFlag() {
    // The condition is a local held in the coroutine's frame, so it stays alive across the wait.
    auto ready = until([this] { return flag; });
    co_await ready;
    log.push_back("flag@" + at());
  }

  Sequence Forever() {
    for (;;) {
      co_await nextFrame();
      log.push_back("tick");
    }
  }

  Sequence Real() {
    co_await realSeconds(0.5);
    log.push_back("real@" + at());
  }

  Sequence StopsItself() {
    co_await nextFrame();
    log.push_back("stopping");
    // The sequence stops itself while it is running. Its code goes on to the next co_await and is
    // not resumed after that.
    stopAllSequences();
    co_await nextFrame();
    log.push_back("never");
  }

  // Holds a share of the token for as long as its frame exists.
  std::shared_ptr<int> token = std::make_shared<int>(0);
  // The by-value parameter is copied into the coroutine's frame, so the token's use count tells
  // whether that frame still exists.
  Sequence Holder(std::shared_ptr<int> share) {
    co_await nextFrame();
    log.push_back("holder ran " + std::to_string(share.use_count()));
  }
  Sequence StopsThenAwaits() {
    co_await nextFrame();
    // Stopping first means the child below is created by a sequence that has already ended, and
    // somebody still has to free it.
    stopAllSequences();
    co_await Holder(token);
    log.push_back("never");
  }

  Sequence Throws() {
    // Waiting a frame makes the exception surface while the engine runs frames, not inside
    // startSequence.
    co_await nextFrame();
    throw std::runtime_error("broken");
  }

  // Many nested children that finish in the same frame must not deepen the stack.
  Sequence Leaf() { co_return; }
  Sequence Deep() {
    for (int i = 0; i < 100000; ++i) co_await Leaf();
    log.push_back("deep done");
  }
};

class SequenceTest : public EngineTest {
 protected:
  Sequencer& seq = engine.createObject("s").addComponent<Sequencer>();
  using Lines = std::vector<std::string>;
};

TEST_F(SequenceTest, WaitsResumeInTheirPlaceInTheFrame) {
  seq.startSequence(seq.Timed());
  EXPECT_EQ(seq.log, (Lines{"start@0"}));
  frames(10, 0.05);
  EXPECT_EQ(seq.log, (Lines{"start@0", "after 0.1@2", "next@3", "end@3"}));
}

TEST_F(SequenceTest, NestedSequencesRunInOrder) {
  seq.startSequence(seq.Parent());
  // The second child begins in the frame where the first one ends, so two waits take two frames.
  // The third frame is slack.
  frames(3);
  EXPECT_EQ(seq.log,
            (Lines{"one begins@0", "one ends@1", "two begins@1", "two ends@2", "parent done@2"}));
}

TEST_F(SequenceTest, NestedChildrenEndingTogetherDoNotGrowTheStack) {
  // No child waits, so all 100000 of them finish inside this call and no frame is needed.
  seq.startSequence(seq.Deep());
  EXPECT_EQ(seq.log, (Lines{"deep done"}));
}

TEST_F(SequenceTest, UntilChecksEachFrame) {
  seq.startSequence(seq.WaitFlag());
  frames(3);
  EXPECT_TRUE(seq.log.empty());
  seq.flag = true;
  // The condition was false in frames 1 to 3, so the sequence resumes in frame 4, the first one
  // after the flag is set.
  frames(1);
  EXPECT_EQ(seq.log, (Lines{"flag@4"}));
}

TEST_F(SequenceTest, HidingOrDestroyingTheOwnerStopsSequences) {
  seq.startSequence(seq.Forever());
  frames(2);
  seq.object().setShown(false);
  frames(3);
  seq.object().setShown(true);  // stopped, not paused
  frames(3);
  EXPECT_EQ(seq.log.size(), 2u);
  // A shown object can start a new sequence even though its earlier one was stopped by hiding.
  auto handle = seq.startSequence(seq.Forever());
  EXPECT_TRUE(engine.scheduler().isRunning(handle));
  seq.object().destroy();
  frames(1);
  // The handle may still be queried after its owner is gone, and then reports that nothing is
  // running.
  EXPECT_FALSE(engine.scheduler().isRunning(handle));
  EXPECT_EQ(engine.scheduler().sequenceCount(), 0u);
}

TEST_F(SequenceTest, StopByHandleAndFromInside) {
  auto handle = seq.startSequence(seq.Forever());
  frames(1);
  seq.stopSequence(handle);
  frames(2);
  EXPECT_EQ(seq.log, (Lines{"tick"}));
  seq.log.clear();
  seq.startSequence(seq.StopsItself());
  frames(3);
  EXPECT_EQ(seq.log, (Lines{"stopping"}));
}

TEST_F(SequenceTest, AStoppedSequenceFreesTheChildItAwaitsNext) {
  seq.startSequence(seq.StopsThenAwaits());
  frames(3);
  // Neither the parent's last line nor the child's own line was logged, so the child did not get
  // past its wait.
  EXPECT_TRUE(seq.log.empty());
  EXPECT_EQ(engine.scheduler().sequenceCount(), 0u);
  EXPECT_EQ(seq.token.use_count(), 1);  // the child's frame is gone
}

TEST_F(SequenceTest, RealSecondsIgnoreTimeScale) {
  engine.setTimeScale(0);
  seq.startSequence(seq.Real());
  // Steps of 0.125 s add up to 0.5 without rounding, so the wait ends exactly in frame 4.
  frames(3, 0.125);
  EXPECT_TRUE(seq.log.empty());
  frames(1, 0.125);
  EXPECT_EQ(seq.log, (Lines{"real@4"}));
}

TEST_F(SequenceTest, AFailingSequenceIsLoggedAndEnds) {
  seq.startSequence(seq.Throws());
  frames(2);
  EXPECT_TRUE(capture.contains(LogLevel::Error, "a sequence failed: broken"));
  EXPECT_EQ(engine.scheduler().sequenceCount(), 0u);
}

TEST_F(SequenceTest, HiddenObjectsStartNothing) {
  seq.object().setShown(false);
  // The handle returned for a hidden owner tests as false.
  EXPECT_FALSE(seq.startSequence(seq.Forever()));
}

}  // namespace
}  // namespace lumora::testing
