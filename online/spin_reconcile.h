#pragma once

#include <chrono>
#include <optional>

#include "engine/clock.h"

namespace lumora {

// What the spin board does with the player's count and the backend's.
struct SpinReconcile {
  bool inSync = false;        // the counts are equal
  int local = 0;              // the count to keep on the device
  std::optional<int> submit;  // the count to send; none with unequal counts: the
                              // backend's higher count is from an earlier day
};

// The backend keeps the month's best day; the device counts today. The
// backend's count is adopted only when it was reached today (local date):
// an earlier best day must not stand in for today's spins. When the
// moment is unknown the backend's count is not adopted either.
SpinReconcile reconcileSpinCounts(int server, std::optional<SystemTime> serverReachedAt, int local,
                                  SystemTime now, std::chrono::minutes localOffset);

}  // namespace lumora
