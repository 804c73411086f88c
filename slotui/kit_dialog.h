#pragma once

#include "engine/component.h"
#include "engine/ui/widgets.h"

namespace lumora {
class Engine;
}

namespace Kiro {

// What every kit dialog shares: it opens at the centre of its parent with a
// short pop of its panel and marks a kit dialog as open.
void openKitDialog(lumora::Component& dialog, lumora::Image* panel);
// Hides the dialog; SceneSlotGame::uiState returns to 0 only once no other
// kit dialog is open.
void closeKitDialog(lumora::Component& dialog);

// The open kit dialogs are tracked one by one, so that closing one leaves
// the others marked open. A dialog that opens and closes itself in its own
// way (the double-up) reports through these two.
void markKitDialogOpen(lumora::Component& dialog);
void markKitDialogClosed(lumora::Component& dialog);
// A kit screen starting: no dialog of the last scene is open in this one.
void forgetKitDialogs();

// The button click of the kit screens.
void kitClick();
// True once per frame for the back key: whoever takes it first handles it,
// so one press closes a dialog without also opening the quit question. A
// dialog gets it only while it is the open dialog on top (opened last).
bool takeBackKey(lumora::Engine& engine, const lumora::Component* dialog = nullptr);

}  // namespace Kiro
