#pragma once

#include "engine/component.h"
#include "engine/ui/controls.h"

namespace Kiro {

// The kit's options: music and sound switches (on means muted) and the way
// back to the game's lobby.
class UISGOption : public lumora::Component {
 public:
  static inline lumora::Ref<UISGOption> instance;
  lumora::Ref<lumora::Toggle> uiMusicToggle;
  lumora::Ref<lumora::Toggle> uiSoundToggle;
  lumora::Ref<lumora::Image> Dialog;

  static void Show();
  void Hide();
  void MusicToggled(bool value);
  void SoundToggled(bool value);
  void OnButtonMenu();
  void OnButtonContinue();

  void onCreate() override;
  void onFrame() override;

 private:
  void open();
  // While the switches are set to the settings they are not the player's.
  bool settingSwitches_ = false;
};

}  // namespace Kiro
