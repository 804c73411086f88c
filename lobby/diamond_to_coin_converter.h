#pragma once

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"

namespace lumora {

class DiamondCounter;

// The exchange button: a fixed number of diamonds for a fixed number of
// coins, paid through the lobby, with a short effect. The button is
// interactable exactly while the diamonds cover the cost.
class DiamondToCoinConverter : public Component {
 public:
  int diamondCost = 10;
  int coinReward = 1000;
  Ref<SoundSource> conversionSound;
  Ref<SceneObject> conversionParticles;
  float particleDuration = 3;

  Ref<Button> _button;
  bool _initialized = false;

  // The live converter, else the first one of the loaded scenes (or null).
  static DiamondToCoinConverter* Instance(Engine& engine);

  void ConvertDiamondsToCoins();
  // Plays the effect only; true when there is an effect to play.
  bool TryConvertDiamondsToCoins();
  // Pays the exchange's fixed 1000 coins through the lobby, whatever the amount.
  void AddCoins(int amount);
  void UpdateButtonState();

  void onCreate() override;
  void onFirstFrame() override;
  void onShow() override;
  void onHide() override;

 private:
  static inline Ref<DiamondToCoinConverter> _instance;

  Sequence setUp();
  Sequence playEffect();
  void follow();
  void unfollow();

  Ref<DiamondCounter> followed_;
  Event<>::Token token_ = 0;
  bool following_ = false;
};

}  // namespace lumora
