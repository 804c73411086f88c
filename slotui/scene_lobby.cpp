/*
 * Runs the kit's lobby and the intro before it. The lobby shows the kit's gold, answers its
 * buttons with a click and, for some, a scene or dialog, and asks before quitting on the back key.
 * The intro is a timer that fades in the logo and then loads the lobby.
 */
#include "slotui/scene_lobby.h"

#include "engine/engine.h"
#include "slot/kiro_bindings.h"
#include "slot/kiro_setting.h"
#include "slotui/kit_dialog.h"
#include "slotui/scene_slot_game.h"
#include "slotui/uisg_message.h"
#include "slotui/uisg_option.h"

namespace Kiro {

namespace {
constexpr const char* kKitCoinsKey = "mk_slot_coins";
}  // namespace

// No dialog of the last scene is open in this one.
void SceneLobby::onCreate() {
  forgetKitDialogs();
}

void SceneLobby::onFirstFrame() {
  engine().setTimeScale(1);
  for (int i = 0; i < 2; ++i)
    log().info("mk_slot_coins: " + std::to_string(engine().prefs().getInt(kKitCoinsKey, 0)));
  KiroSetting::Gold.ChangeTo(KiroSetting::Gold.Target() + engine().prefs().getInt(kKitCoinsKey, 0));
  if (textGold) KiroSetting::Gold.AddUIText(labelFor(*textGold));
}

// With a kit dialog open the back key is the dialog's, which closes itself.
void SceneLobby::onFrame() {
  // uiState is tested first because takeBackKey uses up the press; asking with a dialog open would
  // take it from that dialog.
  if (SceneSlotGame::uiState == 0 && takeBackKey(engine()))
    UISGMessage::Show("Quit", "Do you want to quit this program ?", MsgType::OkCancel,
                      [this](int v) { MessageQuitResult(v); });
}

void SceneLobby::OnButtonUser() {
  kitClick();
}

void SceneLobby::OnButtonPlay() {
  kitClick();
}

void SceneLobby::OnButtonGet() {
  kitClick();
}

void SceneLobby::OnButtonShop() {
  kitClick();
  KiroSetting::Gold.ChangeTo(KiroSetting::Gold.Target() + 100);
  // Saved at once, so the added 100 does not depend on a later save.
  if (KiroSetting::instance) KiroSetting::instance->Save();
}

void SceneLobby::OnButtonOption() {
  kitClick();
  UISGOption::Show();
}

void SceneLobby::OnButtonSelected(int value) {
  kitClick();
  // Only value 3 opens "scene"; every other value opens "SlotGame".
  engine().loadScene(value == 3 ? "scene" : "SlotGame");
}

void SceneLobby::MessageQuitResult(int value) {
  // Only answer 0 quits; any other leaves the lobby running.
  if (value == 0) engine().quit();
}

void SceneIntro::onCreate() {
  if (Logo) Logo->alpha = 0;
}

void SceneIntro::onFrame() {
  // Once the age has passed 3 seconds this return keeps later frames from loading the lobby again.
  if (fAge >= 3) return;
  fAge += static_cast<float>(engine().time().frameTime);
  if (fAge > 3) {
    engine().loadScene("Lobby");
  } else if (fAge > 1 && Logo) {
    // The logo stays invisible for the first second, is half visible at 1.5 and full from 2 on.
    Logo->alpha = std::min(1.0f, fAge - 1);
  }
}

}  // namespace Kiro
