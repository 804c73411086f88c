/*
 * Connects a shop button to the purchase manager. The first frame gives the button a single
 * handler, and each press finds the manager and calls the purchase method that matches buttonType.
 */
#include "monetization/iap_button_handler.h"

#include "engine/engine.h"
#include "monetization/buying_consumables.h"

namespace lumora {

void IAPButtonHandler::onFirstFrame() {
  button = object().getComponent<Button>();
  if (!button) return;
  // Handlers already present are removed, so one press starts one purchase.
  button->onPress.removeAll();
  Ref<IAPButtonHandler> self(this);
  button->onPress.add([self] {
    if (self) self->buy();
  });
}

BuyingConsumables* IAPButtonHandler::FindIAPManager() {
  // The shared reference may still lead to a destroyed object, hence the second test before the
  // wider search.
  if (BuyingConsumables* live = BuyingConsumables::Instance.get();
      live && !live->object().isDestroyed())
    return live;
  if (auto* found = engine().findComponent<BuyingConsumables>()) return found;
  log().error("BuyingConsumables instance not found!");
  return nullptr;
}

// The manager is looked up at press time: the one of the start-up scene
// outlives the shop scene that holds this button.
void IAPButtonHandler::buy() {
  BuyingConsumables* manager = FindIAPManager();
  if (!manager) return;
  switch (buttonType) {
    case ButtonType::Pack1:
      return manager->Pack1();
    case ButtonType::Pack2:
      return manager->Pack2();
    case ButtonType::Pack3:
      return manager->Pack3();
    case ButtonType::Pack4:
      return manager->Pack4();
    case ButtonType::Gems1:
      return manager->BuyGems1();
    case ButtonType::Gems2:
      return manager->BuyGems2();
    case ButtonType::Gems3:
      return manager->BuyGems3();
  }
}

}  // namespace lumora
