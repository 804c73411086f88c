/*
 * Adds amounts to stored integer balances without wraparound, and lets a component destroy its own
 * object through a delayed call.
 */
#include "minigames/payout.h"

#include <limits>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace lumora {

int saturatingAdd(int a, int b) {
  // Summed in long long, so 2147483647 + 1 is exact here and is returned as 2147483647 instead of
  // overflowing.
  long long sum = static_cast<long long>(a) + b;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

int payInto(PrefStore& prefs, const std::string& key, int missingDefault, int amount) {
  int balance = saturatingAdd(prefs.getInt(key, missingDefault), amount);
  prefs.setInt(key, balance);
  prefs.save();
  return balance;
}

void Expire::onCreate() {
  expose("Expired", &Expire::Expired);
  callLater("Expired", seconds);
}

void Expire::Expired() {
  object().destroy();
}

}  // namespace lumora
