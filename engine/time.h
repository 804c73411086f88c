#pragma once

#include <cstdint>

namespace lumora {

// The engine's clocks for one frame.
struct Time {
  static constexpr double kPhysicsStep = 0.02;
  // A frame longer than this counts as this long, so that a stall does not
  // make timers and physics jump.
  static constexpr double kMaxFrameTime = 1.0 / 3.0;

  double frameTime = 0;          // scaled: real frame time × time scale
  double unscaledFrameTime = 0;  // real frame time, capped
  double gameTime = 0;           // sum of scaled frame times
  double unscaledTime = 0;       // sum of unscaled frame times
  double realTime = 0;           // time since start, uncapped
  double timeScale = 1;
  double physicsStep = kPhysicsStep;
  std::int64_t frameCount = 0;
  int targetFrameRate = 60;
  bool inPhysicsStep = false;
};

}  // namespace lumora
