#include "engine/scheduler.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/time.h"

namespace lumora {

namespace {
// A repeating call catches up after a long frame, but never without bound.
constexpr int kMaxRepeatsPerFrame = 1000;
constexpr double kMinInterval = 1e-5;
}  // namespace

Scheduler::~Scheduler() {
  for (auto& r : sequences_) destroyFrames(*r);
}

void Scheduler::callLater(Component& target, std::string_view name, double delay) {
  calls_.push_back(
      {&target, std::string(name), time_.gameTime + std::max(0.0, delay), -1, nextSerial_++});
}

void Scheduler::callRepeating(Component& target, std::string_view name, double delay,
                              double interval) {
  calls_.push_back({&target, std::string(name), time_.gameTime + std::max(0.0, delay),
                    std::max(kMinInterval, interval), nextSerial_++});
}

void Scheduler::cancelCalls(const Component& target) {
  for (Call& c : calls_)
    if (c.target == &target && !c.cancelled) c.cancelled = callsDirty_ = true;
}

void Scheduler::cancelCall(const Component& target, std::string_view name) {
  for (Call& c : calls_)
    if (c.target == &target && c.name == name && !c.cancelled) c.cancelled = callsDirty_ = true;
}

bool Scheduler::isCallPending(const Component& target, std::string_view name) const {
  return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) {
    return c.target == &target && !c.cancelled && c.name == name;
  });
}

std::size_t Scheduler::pendingCallCount() const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return !c.cancelled; }));
}

void Scheduler::runDueCalls() {
  const std::uint64_t passSerial = nextSerial_;
  const double now = time_.gameTime;
  // Serials, not indices: the calls may schedule more and move the vector.
  std::vector<std::pair<double, std::uint64_t>> due;
  for (const Call& c : calls_)
    if (!c.cancelled && c.serial < passSerial && c.due <= now) due.emplace_back(c.due, c.serial);
  std::sort(due.begin(), due.end());
  for (const auto& [when, serial] : due) {
    auto it = std::find_if(calls_.begin(), calls_.end(),
                           [s = serial](const Call& c) { return c.serial == s; });
    if (it == calls_.end() || it->cancelled) continue;
    if (it->interval < 0) {
      it->cancelled = callsDirty_ = true;
      Component* target = it->target;
      std::string name = it->name;
      target->callByName(name);
      continue;
    }
    for (int n = 0; n < kMaxRepeatsPerFrame; ++n) {
      it = std::find_if(calls_.begin(), calls_.end(),
                        [s = serial](const Call& c) { return c.serial == s; });
      if (it == calls_.end() || it->cancelled || it->due > now) break;
      it->due += it->interval;
      Component* target = it->target;
      std::string name = it->name;
      target->callByName(name);
    }
  }
  if (callsDirty_) {
    std::erase_if(calls_, [](const Call& c) { return c.cancelled; });
    callsDirty_ = false;
  }
}

SequenceHandle Scheduler::start(Component& owner, Sequence sequence) {
  if (!sequence.valid()) return {};
  auto r = std::make_unique<Running>();
  r->id = nextSequenceId_++;
  r->owner = &owner;
  r->stack.push_back(sequence.release());
  Running& ref = *r;
  sequences_.push_back(std::move(r));
  // Like a direct call, a started sequence runs at once up to its first wait.
  run(ref);
  return {ref.id};
}

void Scheduler::stop(SequenceHandle handle) {
  for (auto& r : sequences_)
    if (r->id == handle.id) {
      r->stopped = true;
      if (!r->active) destroyFrames(*r);
    }
}

void Scheduler::stopAll(const Component& owner) {
  for (auto& r : sequences_)
    if (r->owner == &owner && !r->stopped) {
      r->stopped = true;
      if (!r->active) destroyFrames(*r);
    }
}

bool Scheduler::isRunning(SequenceHandle handle) const {
  return std::any_of(sequences_.begin(), sequences_.end(), [&](const auto& r) {
    return r->id == handle.id && !r->stopped && !r->stack.empty();
  });
}

std::size_t Scheduler::sequenceCount() const {
  return static_cast<std::size_t>(std::count_if(sequences_.begin(), sequences_.end(),
                                                [](const auto& r) { return !r->stopped; }));
}

void Scheduler::destroyFrames(Running& r) {
  // Innermost first: a parent frame owns nothing of its child's, but the
  // child was started from the parent's locals.
  while (!r.stack.empty()) {
    // A frame stopped inside its own body may have handed over a child that
    // the runner never took up: it belongs to that frame now.
    if (auto child = std::exchange(r.stack.back().promise().child, {})) child.destroy();
    r.stack.back().destroy();
    r.stack.pop_back();
  }
  r.stopped = true;
}

bool Scheduler::ready(const Running& r, bool endOfFramePass) const {
  if (r.stopped || r.active || r.stack.empty()) return false;
  const SequenceWait& w = r.stack.back().promise().wait;
  if (endOfFramePass) {
    // Waiting for the end of the frame from within this pass means the next frame's end.
    return w.kind == SequenceWait::Kind::EndOfFrame &&
           !(r.suspendedInEndPass && r.suspendedFrame == time_.frameCount);
  }
  if (w.kind == SequenceWait::Kind::EndOfFrame) return false;
  if (time_.frameCount <= r.suspendedFrame) return false;
  switch (w.kind) {
    case SequenceWait::Kind::GameTime:
      return time_.gameTime >= r.deadline;
    case SequenceWait::Kind::RealTime:
      return time_.realTime >= r.deadline;
    case SequenceWait::Kind::Until:
      return !w.predicate || w.predicate();
    default:
      return true;
  }
}

void Scheduler::run(Running& r) {
  // A loop, not symmetric transfer: nested sequences that end together
  // would otherwise deepen the stack with every level.
  while (!r.stopped && !r.stack.empty()) {
    Sequence::Handle h = r.stack.back();
    h.promise().wait = {};
    r.active = true;
    h.resume();
    r.active = false;
    if (r.stopped) break;
    if (h.done()) {
      if (auto error = h.promise().error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          log_.error(fmt::format("{}: a sequence failed: {}", r.owner->object().name(), e.what()));
        } catch (...) {
          log_.error(fmt::format("{}: a sequence failed", r.owner->object().name()));
        }
        destroyFrames(r);
        break;
      }
      h.destroy();
      r.stack.pop_back();
      continue;  // the parent goes on at once
    }
    SequenceWait& w = h.promise().wait;
    if (w.kind == SequenceWait::Kind::Child) {
      Sequence::Handle child = std::exchange(h.promise().child, {});
      r.stack.push_back(child);
      continue;
    }
    r.suspendedFrame = time_.frameCount;
    r.suspendedInEndPass = inEndPass_;
    if (w.kind == SequenceWait::Kind::GameTime) r.deadline = time_.gameTime + w.seconds;
    if (w.kind == SequenceWait::Kind::RealTime) r.deadline = time_.realTime + w.seconds;
    break;
  }
  if (r.stopped) destroyFrames(r);
}

void Scheduler::sweep() {
  std::erase_if(sequences_, [](const auto& r) { return r->stack.empty() && !r->active; });
}

void Scheduler::resumeSequences() {
  // Sequences started during this pass have already run to their first wait.
  std::vector<Running*> ready;
  for (auto& r : sequences_)
    if (this->ready(*r, false)) ready.push_back(r.get());
  for (Running* r : ready)
    if (!r->stopped) run(*r);
  sweep();
}

void Scheduler::resumeEndOfFrame() {
  inEndPass_ = true;
  std::vector<Running*> ready;
  for (auto& r : sequences_)
    if (this->ready(*r, true)) ready.push_back(r.get());
  for (Running* r : ready)
    if (!r->stopped) run(*r);
  inEndPass_ = false;
  sweep();
}

}  // namespace lumora
