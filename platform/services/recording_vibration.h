#pragma once

#include <cstddef>
#include <deque>

#include "platform/services/vibration.h"

namespace lumora {

// A desktop has no vibration motor: requests are recorded, so that tests and
// the game driver can see what the game asked for. Only the latest are kept:
// a game that plays for days must not grow with them.
class RecordingVibration final : public Vibration {
 public:
  struct Pulse {
    int milliseconds = 0;
    int amplitude = kDefaultAmplitude;
  };
  static constexpr std::size_t kKept = 256;

  void vibrate(int milliseconds, int amplitude = kDefaultAmplitude) override {
    if (pulses_.size() == kKept) pulses_.pop_front();
    pulses_.push_back({milliseconds, amplitude});
    ++requests_;
  }
  // The latest requests, oldest first.
  const std::deque<Pulse>& pulses() const { return pulses_; }
  // Every request since the start.
  long long requests() const { return requests_; }

 private:
  std::deque<Pulse> pulses_;
  long long requests_ = 0;
};

}  // namespace lumora
