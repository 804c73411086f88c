#include "lobby/lobby_manager.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "lobby/count_up.h"

namespace lumora {

namespace {
constexpr const char* kCreditKey = "Credit";
}  // namespace

void LobbyManager::onCreate() {
  instance = this;
  playerCoins = engine().prefs().getInt(kCreditKey, 0);
  displayedCoins = totalCoins = PlayerCoins = playerCoins;
  log().info(fmt::format("LobbyManager initialized. Player coins: {}", playerCoins));
  if (coinstxt) showCoins(totalCoins);
}

void LobbyManager::showCoins(int figure) {
  displayedCoins = figure;
  if (coinstxt) coinstxt->setText(engine().culture().format(figure, "N0"));
}

void LobbyManager::AddCoins(int amount) {
  if (amount <= 0) return;
  // Other screens may have written the key since the lobby read it; their
  // coins must not be lost, so the sum starts from the stored balance.
  int sum = engine().prefs().getInt(kCreditKey, 0) + amount;
  totalCoins = playerCoins = PlayerCoins = sum;
  engine().prefs().setInt(kCreditKey, sum);
  engine().prefs().save();
  UpdateCoinDisplay(true);
  if (coinsound) coinsound->play();
  log().info(fmt::format("Added {} coins. Total: {}", amount, sum));
}

int LobbyManager::GetCoinsFromLobby() {
  int coins = engine().prefs().getInt(kCreditKey, 0);
  log().info(fmt::format("Coins read from the store: {}", coins));
  return coins;
}

int LobbyManager::GetPlayerCoins() {
  log().info(fmt::format("GetPlayerCoins called. Current coins: {}", playerCoins));
  return playerCoins;
}

void LobbyManager::UpdateCoinDisplay(bool animate) {
  if (!coinstxt) {
    log().warning("Coin text reference is missing!");
    return;
  }
  if (!animate) {
    showCoins(totalCoins);
    return;
  }
  if (coinCountUp) stopSequence(coinCountUp);
  coinCountUp = startSequence(countUp(
      engine(), displayedCoins, countDuration, [this] { return totalCoins; },
      [this](int figure) { showCoins(figure); }));
}

}  // namespace lumora
