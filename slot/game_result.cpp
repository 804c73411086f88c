/*
 * Clears the win state per spin or per game and tells from two counters whether a free-spin series
 * is running.
 */
#include "slot/game_result.h"

namespace Kiro {

void GameResult::ResetSpin() {
  SpinWin = 0;
  Wins.clear();
  NewFreeSpinCount = 0;
}

void GameResult::ResetGame() {
  GameWin = 0;
  ResetSpin();
  FreeSpinTotalWins = 0;
  FreeSpinAccumCount = 0;
  FreeSpinCount = 0;
  FreeSpinTotalCount = 0;
  FreeSpinAccumWins = 0;
}

void GameResult::Spin() {
  // With 10 awarded, the series still runs at count 10 and is cleared at 11.
  if (FreeSpinTotalCount < FreeSpinCount) {
    FreeSpinTotalCount = 0;
    FreeSpinTotalWins = 0;
    FreeSpinCount = 0;
  }
}

bool GameResult::InFreeSpin() const {
  return FreeSpinTotalCount != 0 && FreeSpinTotalCount >= FreeSpinCount;
}

}  // namespace Kiro
