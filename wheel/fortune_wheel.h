#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora::Tessaly {

class TimerForSpin;
class WheelPart;
class DotLight;

// The hourly prize wheel: spins to a random segment, celebrates and pays the
// prize under the pointer into "Credit".
class FortuneWheel : public Component {
 public:
  static constexpr int kTickPlayers = 5;
  static constexpr const char* kCreditKey = "Credit";
  static constexpr const char* kCoinsKey = "Coins";

  Ref<Button> spinButton;
  Ref<TextLabel> selectedText;
  Ref<TimerForSpin> timer4Spin;
  Ref<SceneObject> wheelToRotate, wheelPartsParent, lightsParent, winParticles;
  int _selectReward = 0;
  int _coins = 0;
  int count = 0;
  int cost = 0;
  std::vector<Ref<SoundSource>> audSource;
  std::vector<Ref<WheelPart>> wheelParts;
  std::vector<Ref<DotLight>> lightObjs;
  std::array<std::string, 2> dots;
  bool spinning = false;
  float anglePerReward = 0, anglePerLight = 0;
  Ref<TextLabel> coinstext;
  // The balance being paid into; 64 bits so a prize cannot wrap it.
  std::int64_t goldcoins = 0;
  int targetToStopOn = 0;
  // Closes the wheel; it takes no press while the wheel turns.
  Ref<Button> closeButton;
  // Seconds the prize is celebrated before it is paid.
  float celebrationSeconds = 2.5f;

  static inline Ref<FortuneWheel> _instance;
  // The wheel of the loaded scene, found on first use.
  static FortuneWheel* Instance(Engine& engine);

  void onCreate() override;
  void onShow() override;
  void onHide() override;
  void onFrame() override;
  void onAppPause(bool paused) override;

  void onClickSpinNow();
  void StartSpin();
  Sequence RotateWheel(float time, float maxAngle);
  void GivePrize();
  // true: the light show of a wheel at rest; false: the chase of a turning one.
  void AnimateWheel(bool playAnim);
  void PlayHitClip();
  void HitStart(Image* sp);
  // Hides the wheel, unless it is turning.
  void close();

  int Coins() const { return _coins; }
  int SelectedReward() const { return _selectReward; }
  void SelectedReward(int index);
  int rewardCount() const { return static_cast<int>(prizes_.size()); }
  int lightCount() const { return static_cast<int>(lightObjs.size()); }
  // The segment under the pointer when the wheel stands at this angle.
  int segmentAt(float angle) const;
  // The prize of a segment; 0 for one without a prize.
  int prizeOf(int segment) const;
  float angle() const;

 private:
  void setAngle(float z);
  void payPrize(bool celebrated);
  void refreshLobbyCoins();
  Sequence celebrate();
  Sequence restingLights();
  Sequence chasingLights();
  void allLights(bool on);

  std::vector<int> prizes_;
  float restAngle_ = 0;
  SequenceHandle lights_;
  SequenceHandle rotation_;
};

}  // namespace lumora::Tessaly
