/*
 * Adds one to the day's shared spin count for a press of the button, unless the machine's balance
 * is below the bet.
 */
#include "missions/spin_button_counter.h"

#include "missions/spin_data_manager.h"
#include "themed/slot_game_manager.h"

namespace lumora {

void SpinButtonCounter::onFirstFrame() {
  if (!spinButton) return;
  Ref<SpinButtonCounter> self(this);
  spinButton->onPress.add([self] {
    if (self) self->pressed();
  });
}

void SpinButtonCounter::pressed() {
  // A balance equal to the bet still counts as a spin.
  if (SlotGameManager::amountN < SlotGameManager::betamount) return;
  SpinDataManager::Shared(engine()).IncrementSpinCount();
}

}  // namespace lumora
