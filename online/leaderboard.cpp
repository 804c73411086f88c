/*
 * Sends the player's coin balance to the backend and then shows the ranking, in that order so the
 * list is asked for after the balance was accepted. On the first frame a balance equal to
 * lastSentCoins skips the update; otherwise its success answer leads to GetLeaderboard, which
 * hands the entries to the inherited buildRows. For the player's own entry, buildRows calls back
 * here to send a balance that changed meanwhile and to keep the best rank. A failed update is
 * logged and no list follows.
 */
#include "online/leaderboard.h"

#include <cctype>
#include <climits>
#include <filesystem>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/pref_store.h"
#include "lobby/lobby_manager.h"
#include "online/backend_controller.h"
#include "platform/backend_system.h"

namespace lumora {

std::string PanelRanking::GetLangFlag(const std::string& code) const {
  std::string lower;
  // Only the code is lower-cased, so "DE" finds "flags/de.png" but not "flags/DE.png". The cast to
  // unsigned char keeps tolower defined for bytes above 127.
  for (char c : code) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& sprite : flagSprites)
    if (std::filesystem::path(sprite).stem().string() == lower) return sprite;
  return {};
}

void UpdateTopRank(PrefStore& prefs, int currentRank) {
  // A missing entry reads as INT_MAX, so a first rank gets stored. With 12 stored, 12 and 15 write
  // nothing and 9 replaces it.
  if (currentRank < prefs.getInt("TopRankPosition", INT_MAX)) {
    prefs.setInt("TopRankPosition", currentRank);
    prefs.save();
  }
}

void Leaderboard::onFirstFrame() {
  if (purchasedBadgeImage) purchasedBadgeImage->color = transparent;
  if (!BackendController::HasLogedIn) {
    if (messageText) messageText->setText("You must be logged in!");
    return;
  }
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  // buildRows finds the player's row by this id, so it must be set before the list is requested.
  playerBackendId = backend->playerId();
  int coins = LobbyManager::PlayerCoins;
  log().info("Player coins retrieved from static variable: " + std::to_string(coins));
  if (coins == lastSentCoins) {
    GetLeaderboard();
    return;
  }
  isUpdatingScore = true;
  Ref<Leaderboard> self(this);
  backend->updateStatistics(
      {{"CoinsRanking", coins}},
      [self, coins] {
        if (!self) return;
        self->isUpdatingScore = false;
        // Set before the list is requested, so that the row callback finds the balance unchanged
        // and doesn't send it twice.
        self->lastSentCoins = coins;
        self->GetLeaderboard();
      },
      [self](const BackendError& e) {
        if (!self) return;
        self->isUpdatingScore = false;
        self->log().error("Update failed: " + e.details);
      });
}

void Leaderboard::GetLeaderboard() {
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  Ref<Leaderboard> self(this);
  backend->getLeaderboard(
      {"CoinsRanking", 0, 100},
      [self](const std::vector<LeaderboardEntry>& entries) {
        if (!self) return;
        Leaderboard& board = *self;
        // Capturing board by reference is enough here: buildRows runs the callback before it
        // returns and doesn't keep it.
        board.buildRows(entries, [&board](const LeaderboardEntry& mine) {
          int coins = LobbyManager::PlayerCoins;
          board.log().info("Player coins from Lobby UI: " + std::to_string(coins));
          board.UpdateCoinsOnLeaderboard(coins);
          // Positions count from 0, so position 0 is rank 1. Widening before the addition avoids
          // an overflow at INT_MAX; a rank beyond int is dropped.
          long long rank = static_cast<long long>(mine.position) + 1;
          if (rank <= INT_MAX) UpdateTopRank(board.engine().prefs(), static_cast<int>(rank));
        });
      },
      [self](const BackendError& e) {
        if (self) self->logReport(e);
      });
}

void Leaderboard::UpdateCoinsOnLeaderboard(int playerCoins) {
  if (playerCoins == lastSentCoins) {
    log().info("Coin value hasn't changed. Skipping leaderboard update.");
    return;
  }
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  // Recorded before the answer arrives, so a second call with the same balance sends nothing while
  // this one is under way.
  lastSentCoins = playerCoins;
  Ref<Leaderboard> self(this);
  backend->updateStatistics(
      {{"CoinsRanking", playerCoins}},
      [self] {
        if (self) self->log().info("Leaderboard updated successfully!");
      },
      [self](const BackendError& e) {
        if (self) self->logReport(e);
      });
}

void Leaderboard::GoToMainMenu() {
  engine().loadScene("Game_Lobby");
}

void Leaderboard::GoToSpinners() {
  engine().loadScene("LeaderboardSpin");
}

void Leaderboard::GoToLeaderboard() {
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  Ref<Leaderboard> self(this);
  // The scene changes from the success answer only; after a failure the player stays where they
  // are.
  backend->updateStatistics(
      {{"CoinsRanking", LobbyManager::PlayerCoins}},
      [self] {
        if (self) self->engine().loadScene("Leaderboard");
      },
      [self](const BackendError& e) {
        if (self) self->log().error("Update failed: " + e.details);
      });
}

}  // namespace lumora
