#pragma once

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

// The menu family's shop screen: its packs add to that family's own balance
// ("NewAllGold" and "Gems") at once, without the phone's store.
class ShopManager : public Component {
 public:
  Ref<TextLabel> coinstext;
  Ref<TextLabel> Gemstext;
  Ref<TextLabel> leveltext;
  Ref<SoundSource> Selectsound;
  Ref<SceneObject> Sounds;
  int coins = 0;
  int gems = 0;

  ShopManager();

  void Coinpack_1() { addCoins(50000); }
  void Coinpack_2() { addCoins(100000); }
  void Coinpack_3() { addCoins(200000); }
  void Coinpack_4() { addCoins(500000); }
  void Coinpack_5() { addCoins(3000000); }
  void Coinpack_6() { addCoins(9000000); }
  void GemsPack_1() { addGems(50); }
  void GemsPack_2() { addGems(200); }
  void GemsPack_3() { addGems(1000); }
  void lastsceneload();

  void onFirstFrame() override;
  void onFrame() override;

 private:
  void addCoins(int amount);
  void addGems(int amount);
};

}  // namespace lumora
