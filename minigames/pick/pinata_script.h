#pragma once

#include <array>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

// The piñata bonus: a few taps, each paying a prize from the table, then
// everything is paid into the menu family's balances.
class pinatascript : public Component {
 public:
  Ref<SceneObject> rope, Effects, Effects1, Effects2, GemsEffect, bttn, Sounds;
  std::array<Ref<SceneObject>, 4> Pinatas;
  Ref<TextLabel> coinstext, SpinsText, GemsText, Winamounttext, leveltext;
  int coins = 0;
  int spins = 0;
  int r = 0;
  int gems = 0;
  Ref<SoundSource> winningsound;

  // The prize of the last tap, for the bot and the tests.
  int lastPrize() const { return lastPrize_; }

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

  void Tap();
  void MoreCoins1();
  void MoreCoins2();
  void again();

 private:
  bool counting_ = false;
  bool paid_ = false;
  int lastPrize_ = 0;
};

}  // namespace lumora
