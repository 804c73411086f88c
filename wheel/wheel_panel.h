#pragma once

#include "engine/component.h"
#include "engine/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora::Tessaly {

class FortuneWheel;

// Builds the fortune wheel as a hidden full-screen panel "WheelPanel" over
// parent: twelve segments with their pegs, rim lights, the pointer, the
// countdown, the spin and close buttons and the coin burst.
FortuneWheel& buildWheelPanel(Scene& scene, SceneObject& parent);

// Makes the button open the wheel and shows under it when the next free spin comes.
void bindWheelButton(Scene& scene, Button& button, FortuneWheel& wheel);

// A label that reads "FREE SPIN!" while the free spin waits, else the time left.
class FreeSpinBadge : public Component {
 public:
  Ref<TextLabel> label;
  void onFrame() override;
};

}  // namespace lumora::Tessaly
