#pragma once

#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

// The prize wheel: turns a random number of half-sections, snaps to a
// section and pays the number written in it into the machine's balance.
class SpiningManager : public Component {
 public:
  int randVal = 0;
  float timeInterval = 0;
  bool spinReady = false;
  int finalAngle = 0;
  Ref<TextLabel> winText;
  int section = 8;
  float totalAngle = 0;
  std::vector<std::string> PrizeName;
  Ref<SceneObject> Bonus1Panel;
  Ref<SceneObject> MainPanel;
  Ref<SoundSource> bonusWinsound;
  int spinCount = 0;

  void onCreate() override;
  void onFirstFrame() override;
  void onHide() override;

  void WheelSpin();
  void Bonusfalse();

  // Coins paid by the last spin.
  std::int64_t lastPrize() const { return lastPrize_; }

 private:
  Sequence spin();
  void turn(float degrees);
  std::int64_t prize();
  void countSpin();

  bool spinning_ = false;
  std::int64_t lastPrize_ = 0;
};

}  // namespace lumora
