#pragma once

#include <chrono>
#include <string>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/culture.h"
#include "engine/ui/widgets.h"

namespace lumora::Tessaly {

// Counts down the hour between free spins, keeps the moment of the last
// spin in the store and shows the wheel lit or greyed.
class TimerForSpin : public Component {
 public:
  static constexpr const char* TIMER_KEY = "TIMER_KEY";
  static constexpr const char* FIRST_SPIN_KEY = "FIRST_SPIN_KEY";
  static constexpr const char* kFirstSpinKey = "First_Spin";
  // Time between free spins.
  static constexpr std::chrono::seconds nextFreeTurn{3600};

  Ref<TextLabel> timerText;
  std::chrono::duration<double> remainingTime{};
  // Local date and time of the last spin (or prize); the epoch means long ago.
  LocalTime timeStamp{};
  Ref<SceneObject> Spinbttn, WheelLights, WheelGrey, HandT;
  Ref<SoundSource> wheelavailablesound;
  // 1 once the availability sound was played since the last prize.
  int onetime = 0;

  void onShow() override;
  void onFrame() override;
  void onAppPause(bool paused) override;

  void Spinpress();
  void DefaultSettings();
  void ActivateFreeSpin();
  // The free spin may be taken now.
  bool freeSpinReady() const;

  // "0:59:07": hours, minutes and seconds of a time left.
  static std::string countdownText(std::chrono::duration<double> left);
  // Time left to the next free spin as the store has it (zero: ready), for
  // whoever shows the wheel's state while the wheel is closed.
  static std::chrono::duration<double> untilFreeSpin(Engine& engine);
  // Keeps a spin or prize moment in the store and flushes it.
  static void storeMoment(Engine& engine, LocalTime moment);

 private:
  std::chrono::duration<double> left() const;
  LocalTime now() const;
};

}  // namespace lumora::Tessaly
