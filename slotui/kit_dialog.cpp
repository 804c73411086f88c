/*
 * Tracks which kit dialogs are open and decides who gets the back key. Opening and closing edit
 * one ordered list, from which SceneSlotGame::uiState is derived. The same list tells takeBackKey
 * which dialog is on top.
 */
#include "slotui/kit_dialog.h"

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_util.h"
#include "slotui/scene_slot_game.h"

namespace Kiro {

namespace {

// Frame in which the back key was last taken, shared by all callers; -1 until the first time.
std::int64_t backTakenInFrame = -1;
// Oldest first.
std::vector<lumora::Ref<lumora::Component>> openDialogs;

// Drops dialogs that are gone or were hidden some other way, then sets the
// screen's mark from what is left.
void refreshOpenDialogs() {
  std::erase_if(openDialogs, [](const lumora::Ref<lumora::Component>& d) {
    return !d || !d->object().shownInHierarchy();
  });
  SceneSlotGame::uiState = openDialogs.empty() ? 0 : 1;
}

}  // namespace

// Marking an open dialog again moves it to the top without a duplicate. It must already be shown,
// because the refresh drops hidden ones.
void markKitDialogOpen(lumora::Component& dialog) {
  std::erase(openDialogs, lumora::Ref<lumora::Component>(dialog));
  openDialogs.emplace_back(dialog);
  refreshOpenDialogs();
}

void markKitDialogClosed(lumora::Component& dialog) {
  std::erase(openDialogs, lumora::Ref<lumora::Component>(dialog));
  refreshOpenDialogs();
}

void forgetKitDialogs() {
  openDialogs.clear();
  SceneSlotGame::uiState = 0;
}

void openKitDialog(lumora::Component& dialog, lumora::Image* panel) {
  dialog.transform().setLocalPosition({0, 0, 0});
  dialog.object().setShown(true);
  markKitDialogOpen(dialog);
  if (panel && KiroUtil::instance)
    KiroUtil::instance->ImageScale(*panel, panel->color, 1.0f, 1.1f, 1.0f, 0.1f, 0.0f);
}

void closeKitDialog(lumora::Component& dialog) {
  dialog.object().setShown(false);
  markKitDialogClosed(dialog);
}

void kitClick() {
  if (KiroAudioManager::instance) KiroAudioManager::instance->SoundPlay(0);
}

bool takeBackKey(lumora::Engine& engine, const lumora::Component* dialog) {
  // If a dialog takes the key in frame 120 and closes, a screen asking later in frame 120 is
  // refused, although uiState is 0 by then.
  if (!engine.input().backPressed() || backTakenInFrame == engine.time().frameCount) return false;
  if (dialog) {
    refreshOpenDialogs();
    if (openDialogs.empty() || openDialogs.back().get() != dialog) return false;
  }
  // Recorded only on success, so a refused dialog leaves the press for another caller.
  backTakenInFrame = engine.time().frameCount;
  return true;
}

}  // namespace Kiro
