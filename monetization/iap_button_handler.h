#pragma once

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"

namespace lumora {

class BuyingConsumables;

enum class ButtonType { Pack1, Pack2, Pack3, Pack4, Gems1, Gems2, Gems3 };

// A buy button naming its pack: at its first frame it takes the button of
// its object and makes it buy that pack through the purchase manager.
class IAPButtonHandler : public Component {
 public:
  ButtonType buttonType = ButtonType::Pack1;
  Ref<Button> button;

  void onFirstFrame() override;
  // The live purchase manager, else one of the loaded scenes, else nothing
  // (with an error in the log).
  BuyingConsumables* FindIAPManager();

 private:
  void buy();
};

}  // namespace lumora
