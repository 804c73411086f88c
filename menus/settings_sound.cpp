/*
 * Keeps the sound, music and fullscreen switches in step with their stored values, their images
 * and the sources they silence. SettingsManager mutes the sources it finds under two named
 * objects. Soundcontroller hides an effects object instead and sets the static bgOn, which
 * musicnotdestroy reads each frame to choose the volume of the background music. SoundManager
 * stands apart, with one source whose clip is swapped on request.
 */
#include "menus/settings_sound.h"

#include "engine/engine.h"
#include "engine/render/game_window.h"
#include "platform/services/links.h"

namespace lumora {

bool openOutsideLink(Engine& engine, const std::string& url) {
  Links* links = engine.services().find<Links>();
  if (!links) {
    engine.log().warning("No links service: " + printableLink(url) + " is not opened");
    return false;
  }
  return links->open(url);
}

namespace {

void showImage(const Ref<Image>& image, bool shown) {
  if (image) image->object().setShown(shown);
}

// Every source on the object and below it, hidden ones included: a source
// shown later must already carry the switch's state.
void collect(SceneObject* root, std::vector<Ref<SoundSource>>& out) {
  // Emptied first, so that a repeated search does not list a source twice, and a missing root
  // leaves no sources.
  out.clear();
  if (!root) return;
  for (SoundSource* s : root->getComponentsInChildren<SoundSource>(true)) out.emplace_back(*s);
}

}  // namespace

// Both switches start on when nothing is stored, and a stored value other than 1 means off. A link
// set on the component goes before the one in the engine settings.
void SettingsManager::onCreate() {
  PrefStore& prefs = engine().prefs();
  isSoundOn = prefs.getInt("Sound", 1) == 1;
  isMusicOn = prefs.getInt("Music", 1) == 1;
  if (privacyPolicyUrl.empty()) privacyPolicyUrl = engine().settings().privacyPolicyUrl;
  if (TermsUrl.empty()) TermsUrl = engine().settings().termsUrl;
  if (soundButton) soundButton->onPress.add([this] { ToggleSound(); });
  if (musicButton) musicButton->onPress.add([this] { ToggleMusic(); });
  if (privacyPolicyButton) privacyPolicyButton->onPress.add([this] { OpenPrivacyPolicy(); });
  ScreenMode* mode = engine().services().find<ScreenMode>();
  isFullscreen = mode && mode->fullscreen();
  if (fullscreenButton) {
    fullscreenButton->onPress.add([this] { ToggleFullscreen(); });
    fullscreenButton->object().setShown(mode != nullptr);
  }
  updateImages();
}

// The mode can change without this button, so the switch is compared with the window and redrawn
// only when the two differ.
void SettingsManager::onFrame() {
  ScreenMode* mode = engine().services().find<ScreenMode>();
  if (mode && mode->fullscreen() != isFullscreen) {
    isFullscreen = mode->fullscreen();
    updateImages();
  }
}

void SettingsManager::onShow() {
  // Searched again at each show, so sources added since the last search are muted too.
  findSources();
  updateImages();
}

void SettingsManager::onFirstFrame() {
  findSources();
}

void SettingsManager::findSources() {
  soundObject = engine().findObject("Sound");
  musicObject = engine().findObject("Music");
  collect(soundObject.get(), soundSources);
  collect(musicObject.get(), musicSources);
  // Only silence is applied here. While a switch is on, a source keeps whatever mute state it has.
  if (!isSoundOn) setMuted(soundSources, true);
  if (!isMusicOn) setMuted(musicSources, true);
}

void SettingsManager::updateImages() {
  showImage(soundImageOn, isSoundOn);
  showImage(soundImageOff, !isSoundOn);
  showImage(musicImageOn, isMusicOn);
  showImage(musicImageOff, !isMusicOn);
  showImage(fullscreenImageOn, isFullscreen);
  showImage(fullscreenImageOff, !isFullscreen);
}

void SettingsManager::setMuted(std::vector<Ref<SoundSource>>& sources, bool muted) {
  for (const Ref<SoundSource>& s : sources)
    if (s) s->mute = muted;
}

// Acts on the sources of the last findSources; one created later is reached at the next search.
void SettingsManager::ToggleSound() {
  isSoundOn = !isSoundOn;
  engine().prefs().setInt("Sound", isSoundOn ? 1 : 0);
  engine().prefs().save();
  updateImages();
  setMuted(soundSources, !isSoundOn);
}

void SettingsManager::ToggleMusic() {
  isMusicOn = !isMusicOn;
  engine().prefs().setInt("Music", isMusicOn ? 1 : 0);
  engine().prefs().save();
  updateImages();
  setMuted(musicSources, !isMusicOn);
}

void SettingsManager::ToggleFullscreen() {
  ScreenMode* mode = engine().services().find<ScreenMode>();
  if (!mode) return;
  // The mode saves itself; the switch shows what the window really did.
  mode->toggleFullscreen();
  isFullscreen = mode->fullscreen();
  updateImages();
}

void SettingsManager::OpenPrivacyPolicy() {
  openOutsideLink(engine(), privacyPolicyUrl);
}

void SettingsManager::OpenTerms() {
  openOutsideLink(engine(), TermsUrl);
}

void Soundcontroller::onFirstFrame() {
  // "Sound" is 1 for sound on, as the lobby's switch keeps it; this switch
  // counts the other way.
  if (engine().prefs().hasKey("Sound"))
    soundcontrol = engine().prefs().getInt("Sound") == 1 ? 0 : 1;
  // With no "Sound" key stored, the value set on the component decides.
  if (soundcontrol == 1) {
    showSilent(true);
    if (sounds) sounds->setShown(false);
    musicnotdestroy::bgOn = 0;
  } else {
    showSilent(false);
    musicnotdestroy::bgOn = 1;
  }
}

void Soundcontroller::soundOnOff() {
  // Goes 0 to 1 for silence, then 1 to 2, which is folded back to 0, so presses alternate.
  ++soundcontrol;
  const bool silent = soundcontrol == 1;
  if (!silent) soundcontrol = 0;
  showSilent(silent);
  if (sounds) sounds->setShown(!silent);
  // Stored the other way round from soundcontrol: silence is 1 there and 0 in the key, as
  // onFirstFrame expects.
  engine().prefs().setInt("Sound", silent ? 0 : 1);
  musicnotdestroy::bgOn = silent ? 0 : 1;
  log().info("h");
}

void Soundcontroller::showSilent(bool silent) {
  if (soundimageOn) soundimageOn->setShown(silent);
  if (soundimageOff) soundimageOff->setShown(!silent);
}

void SoundManager::onFirstFrame() {
  // A live holder keeps the place; a later one takes it only when the earlier object is destroyed.
  if (!instance || instance->object().isDestroyed()) instance = this;
  if (musicSource) musicSource->play();
  if (engine().prefs().getInt("sound", 0) == 0) {
    for (const Ref<SoundSource>& s : {musicSource, Winmusicsoure, losemusicsource})
      if (s) s->setEnabled(false);
  }
}

// Switches entries 4 to 7 of both lists, each checked against its own size. With six sound icons,
// 4 and 5 change and 6 and 7 are passed over.
void SoundManager::showMuted(bool muted) {
  for (std::size_t i = 4; i <= 7; ++i) {
    if (i < soundIcons.size() && soundIcons[i]) soundIcons[i]->setShown(!muted);
    if (i < MuteIcons.size() && MuteIcons[i]) MuteIcons[i]->setShown(muted);
  }
}

// Uses the mute flag, which playClip leaves alone, so choosing another clip does not itself undo
// the mute.
void SoundManager::MuteSound() {
  if (musicSource) musicSource->mute = true;
  showMuted(true);
}

void SoundManager::PlaySound() {
  if (musicSource) musicSource->mute = false;
  showMuted(false);
}

void SoundManager::playClip(std::size_t index) {
  if (!musicSource) return;
  // Checked before the source is touched, so a missing clip leaves the present music as it was.
  if (index >= sounds.size() || !sounds[index]) {
    log().warning("SoundManager has no clip " + std::to_string(index));
    return;
  }
  musicSource->clip = sounds[index];
  musicSource->play();
}

void SoundManager::GameBgSound() {
  playClip(0);
}
void SoundManager::Game1WheelSound() {
  playClip(1);
}
void SoundManager::Game2CoinSound() {
  playClip(2);
}
void SoundManager::Game3DicesSound() {
  playClip(3);
}
void SoundManager::Game4LuckySpinnerSound() {
  playClip(4);
}

void musicnotdestroy::onFirstFrame() {
  setmusic();
}

void musicnotdestroy::setmusic() {
  // The count includes this holder, so 1 means it is alone. A second one leaves before it is kept
  // or starts its music, which prevents two tracks at once.
  if (engine().findComponents<musicnotdestroy>().size() > 1) {
    object().destroy();
    return;
  }
  engine().keepAcrossScenes(object());
  if (bgmusic && !bgmusic->isPlaying()) bgmusic->play();
}

void musicnotdestroy::onFrame() {
  if (!bgmusic) return;
  // Written every frame, so a volume set elsewhere does not last. Volume 0 silences the track
  // without stopping it, and it comes back as soon as the scene's own loop ends.
  bgmusic->volume = bgOn != 0 && !sceneHasOwnMusic() ? kVolume : 0.0f;
}

// Counts only looping, playing, unmuted sources of the active scene. A one-shot effect therefore
// does not silence the background music, and muting the scene's loop lets it return.
bool musicnotdestroy::sceneHasOwnMusic() const {
  // A machine or the kit loops its own music; two loops at once would clash.
  for (const SoundSource* s : engine().findComponents<SoundSource>())
    if (s != bgmusic.get() && s->loop && s->isPlaying() && !s->mute &&
        &s->object().scene() == &engine().activeScene())
      return true;
  return false;
}

}  // namespace lumora
