#pragma once

#include "engine/services.h"

namespace lumora {

// The device's vibration motor.
class Vibration : public Service {
 public:
  static constexpr int kDefaultAmplitude = -1;
  // amplitude 1…255, or kDefaultAmplitude for the device's own strength.
  virtual void vibrate(int milliseconds, int amplitude = kDefaultAmplitude) = 0;
};

}  // namespace lumora
