/*
 * Announces a result on a timed overlay and then lets the slot screen carry on. Show picks the
 * text for the given type, reading counts and wins from the machine on SceneSlotGame. onFrame ages
 * the splash, and both the timeout and the back key end in Hide, which reports the type to
 * OnSplashHide.
 */
#include "slotui/uisg_splash.h"

#include <string>

#include "engine/engine.h"
#include "slot/kiro_types.h"
#include "slotui/kit_dialog.h"
#include "slotui/scene_slot_game.h"

namespace Kiro {

void UISGSplash::onCreate() {
  instance = this;
  object().setShown(false);
}

void UISGSplash::Show(int type) {
  if (instance) instance->open(type);
}

void UISGSplash::open(int type) {
  openKitDialog(*this, Dialog.get());
  Type = type;
  fAge = 0;
  std::string info, info2;
  const SlotGame* slot = SceneSlotGame::instance ? SceneSlotGame::instance->Slot.get() : nullptr;
  switch (static_cast<SplashType>(type)) {
    case SplashType::FiveInRow:
      info = "<color=yellow>5 in Row !!!</color>";
      break;
    case SplashType::BigWin:
      info = "<color=yellow>BigWin !!!</color>";
      break;
    case SplashType::FreeSpin:
      // Without a machine the text stays blank, but the splash still runs its time and reports
      // back.
      if (slot) {
        info = "<color=yellow>" + std::to_string(slot->gameResult.NewFreeSpinCount) + "</color>";
        info2 = "Free Spins Won !";
      }
      break;
    case SplashType::FreeSpinEnd:
      if (slot) {
        info = "<color=yellow>" + engine().culture().general(slot->gameResult.FreeSpinTotalWins) +
               " Won !!! </color>";
        info2 = std::to_string(slot->gameResult.FreeSpinTotalCount) + " Free Spins Completed !";
      }
      break;
    default:
      break;
  }
  if (Info) Info->setText(info);
  if (Info2) Info2->setText(info2);
}

void UISGSplash::Hide() {
  // A splash already hidden does not report a second time.
  if (!object().shownSelf()) return;
  // Closing comes before the report, so a splash opened from OnSplashHide would not be closed by
  // this call.
  closeKitDialog(*this);
  if (SceneSlotGame* screen = SceneSlotGame::instance.get()) screen->OnSplashHide(Type);
}

void UISGSplash::onFrame() {
  // The back key cuts the splash short the same way its time running out does.
  if (takeBackKey(engine(), this)) {
    Hide();
    return;
  }
  fAge += static_cast<float>(engine().time().frameTime);
  if (fAge > fLife) Hide();
}

}  // namespace Kiro
