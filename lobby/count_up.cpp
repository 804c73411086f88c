/*
 * Counts a figure towards a target that may move, one step a frame, by blending linearly over
 * elapsed time.
 */
#include "lobby/count_up.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace lumora {

int countUpFigure(int start, int target, float elapsed, float duration) {
  // A duration of zero or less counts as finished. From 0 to 1000, 0.125 of 0.5 seconds gives 250.
  float t = duration > 0 ? std::clamp(elapsed / duration, 0.0f, 1.0f) : 1.0f;
  float blended = static_cast<float>(start) + static_cast<float>(target - start) * t;
  return static_cast<int>(std::trunc(blended));
}

Sequence countUp(Engine& engine, int start, float duration, std::function<int()> target,
                 std::function<void(int)> show) {
  float elapsed = 0;
  while (elapsed < duration) {
    elapsed += static_cast<float>(engine.time().frameTime);
    show(countUpFigure(start, target(), elapsed, duration));
    co_await nextFrame();
  }
  // Shown as an integer, since the float blend can round large figures.
  show(target());
}

}  // namespace lumora
