#pragma once

#include "online/leaderboard_rows.h"

namespace lumora {

// The spins board ("LeaderboardSpin"): reconciles the player's day count
// with the backend's "TopSpinners", then lists the month's top 100.
class LeaderboardTopSpinners : public LeaderboardRows {
 public:
  void onFirstFrame() override;

  void GetLeaderboard();
  void UpdateLeaderboardSpinCountToBackend(int leaderboardSpinCount);
  void GoToMainMenu();
  void GoToCoinsTotal();

 private:
  void LoadLeaderboardSpinCountFromBackend();
};

}  // namespace lumora
