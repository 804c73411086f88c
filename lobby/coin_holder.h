#pragma once

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/ref.h"

namespace lumora {

// A copy of the coin balance that survives scene loads: the first holder
// created stays for the whole run, later copies remove themselves. Each
// holder class keeps its own Instance.
template <class Self>
class CoinHolder : public Component {
 public:
  static inline Ref<Self> Instance;
  int PlayerCoins = 0;

  void onCreate() override {
    if (!Instance || Instance->object().isDestroyed()) {
      Instance = static_cast<Self*>(this);
      engine().keepAcrossScenes(object());
    } else if (Instance.identity() != this) {
      object().destroy();
    }
    PlayerCoins = engine().prefs().getInt("Credit", 0);
  }

  void SaveCoins() {
    engine().prefs().setInt("Credit", PlayerCoins);
    engine().prefs().save();
  }
};

}  // namespace lumora
