#pragma once

#include <string>

#include "engine/component.h"

namespace lumora {

class PrefStore;

// a + b, held at the int limits instead of wrapping.
int saturatingAdd(int a, int b);

// Adds amount to the int key (read with the given default), saturating, and
// saves the store at once so that a crash cannot lose the payout. Returns
// the new balance.
int payInto(PrefStore& prefs, const std::string& key, int missingDefault, int amount);

// Destroys its object after `seconds` of game time: effects and copies that
// must not outlive their moment. Destroying an object that is already gone
// does nothing, as the call dies with it.
class Expire : public Component {
 public:
  explicit Expire(float after = 1) : seconds(after) {}
  float seconds;

  void onCreate() override;

 private:
  void Expired();
};

}  // namespace lumora
