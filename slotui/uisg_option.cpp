/*
 * Runs the options dialog, whose two switches mute music and sound by writing a volume of 0 or 100
 * into the kit's settings and saving at once. Show reaches the dialog through its shared instance,
 * and each opening copies the current volumes back onto the switches.
 */
#include "slotui/uisg_option.h"

#include "engine/engine.h"
#include "monetization/ad_manager.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_setting.h"
#include "slotui/kit_dialog.h"

namespace Kiro {

void UISGOption::onCreate() {
  instance = this;
  if (uiMusicToggle) uiMusicToggle->onChange.add([this](bool on) { MusicToggled(on); });
  if (uiSoundToggle) uiSoundToggle->onChange.add([this](bool on) { SoundToggled(on); });
  object().setShown(false);
}

void UISGOption::Show() {
  if (instance) instance->open();
}

void UISGOption::open() {
  openKitDialog(*this, Dialog.get());
  // Setting a switch from code can raise onChange like a press; the flag makes both handlers
  // return early, so opening causes no click, save or change to the music.
  settingSwitches_ = true;
  if (uiMusicToggle) uiMusicToggle->setOn(KiroSetting::MusicVolume == 0);
  if (uiSoundToggle) uiSoundToggle->setOn(KiroSetting::SoundVolume == 0);
  settingSwitches_ = false;
}

void UISGOption::Hide() {
  closeKitDialog(*this);
}

void UISGOption::MusicToggled(bool value) {
  if (settingSwitches_) return;
  kitClick();
  KiroSetting::MusicVolume = value ? 0 : 100;
  if (KiroSetting::instance) KiroSetting::instance->Save();
  if (KiroAudioManager* audio = KiroAudioManager::instance.get()) {
    // Music already playing is left alone, so it does not start over.
    if (value)
      audio->MusicStop();
    else if (!audio->MusicIsPlaying())
      audio->MusicPlay();
  }
}

void UISGOption::SoundToggled(bool value) {
  if (settingSwitches_) return;
  kitClick();
  KiroSetting::SoundVolume = value ? 0 : 100;
  if (KiroSetting::instance) KiroSetting::instance->Save();
}

void UISGOption::OnButtonMenu() {
  kitClick();
  if (lumora::AdManager::Instance) lumora::AdManager::Instance->ShowBannerAd();
  engine().loadScene("Game_Lobby");
}

void UISGOption::OnButtonContinue() {
  kitClick();
}

void UISGOption::onFrame() {
  if (takeBackKey(engine(), this)) Hide();
}

}  // namespace Kiro
