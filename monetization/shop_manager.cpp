/*
 * Holds the shop's coin and gem balances. They are read from the preferences at the first frame,
 * raised through addCoins and addGems, which write them back, and drawn again every frame.
 */
#include "monetization/shop_manager.h"

#include <algorithm>
#include <climits>
#include <string>

#include "engine/engine.h"

namespace lumora {

namespace {

// Balances stay at the top of the int range rather than wrapping.
int saturatedSum(int a, int b) {
  // The sum is made in 64 bits first: 2147483600 + 100 becomes 2147483647.
  return static_cast<int>(std::min<long long>(static_cast<long long>(a) + b, INT_MAX));
}

}  // namespace

ShopManager::ShopManager() {
  expose("Coinpack_1", &ShopManager::Coinpack_1);
  expose("Coinpack_2", &ShopManager::Coinpack_2);
  expose("Coinpack_3", &ShopManager::Coinpack_3);
  expose("Coinpack_4", &ShopManager::Coinpack_4);
  expose("Coinpack_5", &ShopManager::Coinpack_5);
  expose("Coinpack_6", &ShopManager::Coinpack_6);
  expose("GemsPack_1", &ShopManager::GemsPack_1);
  expose("GemsPack_2", &ShopManager::GemsPack_2);
  expose("GemsPack_3", &ShopManager::GemsPack_3);
  expose("lastsceneload", &ShopManager::lastsceneload);
}

void ShopManager::onFirstFrame() {
  PrefStore& prefs = engine().prefs();
  // A player without a saved balance starts with 100000 coins; the key itself is written only when
  // coins are added. It is a different key from the "Credit" used by BuyingConsumables.
  coins = prefs.getInt("NewAllGold", 100000);
  gems = prefs.getInt("Gems", 0);
  // A missing setting reads as 0 and hides the object too.
  if (prefs.getInt("sound", 0) == 0 && Sounds) Sounds->setShown(false);
  if (leveltext) leveltext->setText("LEVEL " + std::to_string(prefs.getInt("Level", 0)));
}

void ShopManager::onFrame() {
  if (coinstext) coinstext->setText(std::to_string(coins));
  if (Gemstext) Gemstext->setText(std::to_string(gems));
}

void ShopManager::addCoins(int amount) {
  coins = saturatedSum(coins, amount);
  engine().prefs().setInt("NewAllGold", coins);
  if (Selectsound) Selectsound->play();
}

void ShopManager::addGems(int amount) {
  gems = saturatedSum(gems, amount);
  engine().prefs().setInt("Gems", gems);
  if (Selectsound) Selectsound->play();
}

void ShopManager::lastsceneload() {
  // Without a saved scene, index 0 is loaded.
  engine().loadScene(engine().prefs().getInt("LastScene", 0));
}

}  // namespace lumora
