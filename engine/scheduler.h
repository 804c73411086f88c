#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sequence.h"

namespace lumora {

class Component;
struct Time;
class Logger;

// Delayed calls of exposed methods and the runner of sequences. Both run on
// game time (sequences may also wait on real time).
class Scheduler {
 public:
  Scheduler(const Time& time, Logger& log) : time_(time), log_(log) {}
  ~Scheduler();

  void callLater(Component& target, std::string_view name, double delay);
  void callRepeating(Component& target, std::string_view name, double delay, double interval);
  void cancelCalls(const Component& target);
  void cancelCall(const Component& target, std::string_view name);
  bool isCallPending(const Component& target, std::string_view name) const;
  // Runs the calls that were due before this pass began; calls scheduled
  // meanwhile wait for the next frame, calls cancelled meanwhile do not run.
  void runDueCalls();

  SequenceHandle start(Component& owner, Sequence sequence);
  void stop(SequenceHandle handle);
  void stopAll(const Component& owner);
  bool isRunning(SequenceHandle handle) const;
  void resumeSequences();
  void resumeEndOfFrame();

  std::size_t pendingCallCount() const;
  std::size_t sequenceCount() const;

 private:
  struct Call {
    Component* target;
    std::string name;
    double due;
    double interval;  // < 0: once
    std::uint64_t serial;
    bool cancelled = false;
  };
  struct Running {
    std::uint64_t id;
    Component* owner;
    std::vector<Sequence::Handle> stack;
    std::int64_t suspendedFrame = 0;
    double deadline = 0;
    bool active = false;  // inside resume()
    bool stopped = false;
    bool suspendedInEndPass = false;
  };

  bool ready(const Running& r, bool endOfFramePass) const;
  void run(Running& r);
  void destroyFrames(Running& r);
  void sweep();
  void invoke(Call& call);

  const Time& time_;
  Logger& log_;
  std::vector<Call> calls_;
  std::uint64_t nextSerial_ = 1;
  bool callsDirty_ = false;
  std::vector<std::unique_ptr<Running>> sequences_;
  std::uint64_t nextSequenceId_ = 1;
  bool inEndPass_ = false;
};

}  // namespace lumora
