#pragma once

#include <vector>

#include "slot/slot_machine.h"

namespace Kiro {

// The expected return of a machine computed from its weights, for all lines
// played at the first bet as the simulation plays them. Cells are drawn
// independently, so a line's outcome is a product over reels; a full-column
// wild turns its reel; the scatter count follows by convolution; a free-spin
// series is a branching process with mean offspring freeSpinsPerSpin.
struct ExactReturn {
  double spinReturn = 0;        // expected win of one spin, in total bets
  double freeSpinsPerSpin = 0;  // expected free spins awarded by one spin
  double triggerProbability = 0;
  bool finite = true;                // false when a series is expected to go on for ever
  double rtp = 0;                    // spinReturn / (1 − freeSpinsPerSpin)
  double spinsPerGame = 0;           // 1 / (1 − freeSpinsPerSpin)
  std::vector<double> lineReturn;    // per line, in bets per line
  std::vector<double> scatterCount;  // probability of n scatters on the grid
};

ExactReturn computeExactReturn(const SlotMachine& machine);

}  // namespace Kiro
