#pragma once

#include <string>
#include <vector>

#include "online/leaderboard_rows.h"

namespace lumora {

class PrefStore;

// A ranking line as a panel would show it.
struct RankingData {
  int rank = 0;
  std::string countryName;
  std::string userName;
  int score = 0;
  int turn = 0;
};

// Looks a flag up among the pictures it is given, by the file's stem.
class PanelRanking {
 public:
  std::vector<std::string> flagSprites;
  // The first picture named after the lower-cased code, or empty.
  std::string GetLangFlag(const std::string& code) const;
};

// Keeps the best rank the player ever held in "TopRankPosition" (1-based);
// it only ever decreases.
void UpdateTopRank(PrefStore& prefs, int currentRank);

// The coins board ("Leaderboard"): submits the player's balance as
// "CoinsRanking", then lists the month's top 100.
class Leaderboard : public LeaderboardRows {
 public:
  Ref<Image> avatarImage;
  std::string avatarUrl;
  bool isUpdatingScore = false;
  int lastSentCoins = -1;

  void onFirstFrame() override;

  void GetLeaderboard();
  void UpdateCoinsOnLeaderboard(int playerCoins);
  void GoToMainMenu();
  void GoToSpinners();
  void GoToLeaderboard();
};

}  // namespace lumora
