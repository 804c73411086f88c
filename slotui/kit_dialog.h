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
// Hides the dialog and marks no kit dialog as open.
void closeKitDialog(lumora::Component& dialog);
// The button click of the kit screens.
void kitClick();
// True once per frame for the back key: whoever takes it first handles it,
// so one press closes a dialog without also opening the quit question.
bool takeBackKey(lumora::Engine& engine);

}  // namespace Kiro
