#pragma once

#include <functional>

#include "engine/sequence.h"

namespace lumora {

class Engine;

// A number label counting from the figure it shows to a target over a
// duration, truncating the linear blend. The target is read at every step,
// so a change while it runs is followed; the last figure is the target
// exactly. `show` receives every figure (it updates the shown field and the
// label).
Sequence countUp(Engine& engine, int start, float duration, std::function<int()> target,
                 std::function<void(int)> show);

// The figure shown after `elapsed` of `duration` from start towards target.
int countUpFigure(int start, int target, float elapsed, float duration);

}  // namespace lumora
