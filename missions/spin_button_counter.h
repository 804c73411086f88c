#pragma once

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"

namespace lumora {

// Counts one spin of the day per press of its button, when the machine's
// balance covers the bet.
class SpinButtonCounter : public Component {
 public:
  Ref<Button> spinButton;

  void onFirstFrame() override;

 private:
  void pressed();
};

}  // namespace lumora
