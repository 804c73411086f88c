#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace lumora {

class SequenceRunner;

// What a suspended sequence waits for.
struct SequenceWait {
  enum class Kind { None, GameTime, RealTime, NextFrame, EndOfFrame, Until, Child };
  Kind kind = Kind::None;
  double seconds = 0;  // relative, turned into a deadline by the runner
  std::function<bool()> predicate;
};

// A timed sequence: a coroutine owned by a component. Sequences are member
// or free functions taking their parameters by value (captures of lambda
// coroutines dangle after the first suspension).
class Sequence {
 public:
  struct promise_type {
    SequenceWait wait;
    std::coroutine_handle<promise_type> child;
    std::exception_ptr error;

    Sequence get_return_object() {
      return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Sequence() = default;
  Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Sequence& operator=(Sequence&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();
  }

  bool valid() const { return static_cast<bool>(handle_); }
  // Hands the coroutine over to a runner.
  Handle release() { return std::exchange(handle_, {}); }

  // Awaiting a sequence runs it as a nested step; the runner resumes it at
  // once and the parent continues when it ends.
  auto operator co_await() && noexcept {
    struct Awaiter {
      Handle child;
      bool await_ready() const noexcept { return !child; }
      void await_suspend(Handle parent) noexcept {
        parent.promise().wait = {SequenceWait::Kind::Child, 0, {}};
        parent.promise().child = child;
      }
      void await_resume() const noexcept {}
    };
    return Awaiter{release()};
  }

 private:
  explicit Sequence(Handle h) : handle_(h) {}
  Handle handle_;
};

struct SequenceHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(SequenceHandle, SequenceHandle) = default;
};

namespace detail {
// Kept trivially destructible: g++ 12 may destroy temporaries of a co_await
// operand twice, which is harmless only for such types.
struct TimedAwaiter {
  SequenceWait::Kind kind;
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept {
    h.promise().wait.kind = kind;
    h.promise().wait.seconds = seconds;
  }
  void await_resume() const noexcept {}
};
static_assert(std::is_trivially_destructible_v<TimedAwaiter>);

struct UntilAwaiter {
  std::function<bool()> predicate;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) noexcept {
    h.promise().wait = {SequenceWait::Kind::Until, 0, std::move(predicate)};
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Every wait lasts at least until the next frame, like a frame-driven timer.
inline detail::TimedAwaiter seconds(double s) {
  return {SequenceWait::Kind::GameTime, s};
}
inline detail::TimedAwaiter realSeconds(double s) {
  return {SequenceWait::Kind::RealTime, s};
}
inline detail::TimedAwaiter nextFrame() {
  return {SequenceWait::Kind::NextFrame, 0};
}
inline detail::TimedAwaiter endOfFrame() {
  return {SequenceWait::Kind::EndOfFrame, 0};
}
// Name the awaiter before awaiting it: `auto ready = until(pred); co_await ready;`
// (g++ 12 destroys a predicate built inside the co_await operand twice).
inline detail::UntilAwaiter until(std::function<bool()> predicate) {
  return {std::move(predicate)};
}

}  // namespace lumora
