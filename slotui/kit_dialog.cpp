#include "slotui/kit_dialog.h"

#include "engine/engine.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_util.h"
#include "slotui/scene_slot_game.h"

namespace Kiro {

namespace {
std::int64_t backTakenInFrame = -1;
}  // namespace

void openKitDialog(lumora::Component& dialog, lumora::Image* panel) {
  dialog.transform().setLocalPosition({0, 0, 0});
  dialog.object().setShown(true);
  SceneSlotGame::uiState = 1;
  if (panel && KiroUtil::instance)
    KiroUtil::instance->ImageScale(*panel, panel->color, 1.0f, 1.1f, 1.0f, 0.1f, 0.0f);
}

void closeKitDialog(lumora::Component& dialog) {
  dialog.object().setShown(false);
  SceneSlotGame::uiState = 0;
}

void kitClick() {
  if (KiroAudioManager::instance) KiroAudioManager::instance->SoundPlay(0);
}

bool takeBackKey(lumora::Engine& engine) {
  if (!engine.input().backPressed() || backTakenInFrame == engine.time().frameCount) return false;
  backTakenInFrame = engine.time().frameCount;
  return true;
}

}  // namespace Kiro
