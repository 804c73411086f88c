#pragma once

#include <vector>

#include "platform/services/vibration.h"

namespace lumora {

// A desktop has no vibration motor: every request is recorded, so that tests
// and the game driver can see what the game asked for.
class RecordingVibration final : public Vibration {
 public:
  struct Pulse {
    int milliseconds = 0;
    int amplitude = kDefaultAmplitude;
  };

  void vibrate(int milliseconds, int amplitude = kDefaultAmplitude) override {
    pulses_.push_back({milliseconds, amplitude});
  }
  const std::vector<Pulse>& pulses() const { return pulses_; }

 private:
  std::vector<Pulse> pulses_;
};

}  // namespace lumora
