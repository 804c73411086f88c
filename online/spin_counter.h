#pragma once

#include "engine/services.h"

namespace lumora {

// The day's spin counter of the themed machines, as the spin leaderboard
// sees it. Whoever keeps the count installs it as an engine service.
class SpinCounter : public Service {
 public:
  virtual int SpinCount() const = 0;
  // The day's count and the running total become value.
  virtual void SetLeaderboardSpinCount(int value) = 0;
};

}  // namespace lumora
