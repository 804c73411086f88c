#pragma once

#include <cstdint>
#include <vector>

namespace Kiro {

struct WinItem {
  std::int32_t Line = 0;
  std::int32_t SymbolIdx = 0;
  std::int32_t Matches = 0;
  float WinGold = 0;
};

struct TestItem {
  std::int32_t ID = 0;
  std::int32_t Hit = 0;
  float Bet = 0;
  float WinGold = 0;
};

// The last evaluated spin and the state of a free-spin series, kept as
// (FreeSpinCount = next free spin, FreeSpinTotalCount = awarded in the series).
struct GameResult {
  float GameWin = 0;
  float SpinWin = 0;
  std::vector<WinItem> Wins;
  std::int32_t NewFreeSpinCount = 0;
  std::int32_t FreeSpinCount = 0;
  std::int32_t FreeSpinTotalCount = 0;
  float FreeSpinTotalWins = 0;
  std::int32_t FreeSpinAccumCount = 0;
  float FreeSpinAccumWins = 0;
  std::int32_t Line = 0;
  float RealBet = 0;
  float TotalBet = 0;
  std::vector<TestItem> TestSymbols;
  std::vector<TestItem> TestLines;

  void ResetSpin();
  void ResetGame();
  void Spin();
  bool InFreeSpin() const;
};

}  // namespace Kiro
