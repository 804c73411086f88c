#pragma once

#include <array>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "themed/detector.h"

namespace lumora {

// Opens a bonus round when three or more bonus symbols stand anywhere in
// the window after a stop, at most once per spin.
class BonusRoundChecking : public Component {
 public:
  std::array<Ref<Detector>, 15> Ds;
  Ref<SceneObject> MainPanel;
  Ref<SceneObject> Bonusimage;
  std::vector<Ref<SceneObject>> BonusPanels;
  int streak = 0;
  // Rounds the current spin has opened; cleared at each charged spin.
  static inline int bonusonetime = 0;
  Ref<SoundSource> bonusSound;

  void onCreate() override;
  void onShow() override;
  void onHide() override;

  void checkresult();
  void BonusActive();

 private:
  bool panelMissingReported_ = false;
};

}  // namespace lumora
