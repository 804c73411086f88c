#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

// Opens a web or mail link through the platform's links service; false (a
// warning) when there is none or it refuses the link.
bool openOutsideLink(Engine& engine, const std::string& url);

// The lobby's sound, music and fullscreen switches, and its privacy and
// terms links. Silences every source under the objects "Sound" and "Music".
// The fullscreen switch follows the ScreenMode service (F11 moves it too)
// and is hidden where there is none.
class SettingsManager : public Component {
 public:
  Ref<Button> soundButton;
  Ref<Button> musicButton;
  Ref<Button> fullscreenButton;
  Ref<Button> privacyPolicyButton;
  Ref<Image> soundImageOn;
  Ref<Image> soundImageOff;
  Ref<Image> musicImageOn;
  Ref<Image> musicImageOff;
  Ref<Image> fullscreenImageOn;
  Ref<Image> fullscreenImageOff;
  bool isSoundOn = true;
  bool isMusicOn = true;
  bool isFullscreen = false;
  Ref<SceneObject> soundObject;
  Ref<SceneObject> musicObject;
  std::vector<Ref<SoundSource>> soundSources;
  std::vector<Ref<SoundSource>> musicSources;
  // Empty: the links of the settings.
  std::string privacyPolicyUrl;
  std::string TermsUrl;

  void onCreate() override;
  void onShow() override;
  void onFirstFrame() override;
  void onFrame() override;

  void ToggleSound();
  void ToggleMusic();
  void ToggleFullscreen();
  void OpenPrivacyPolicy();
  void OpenTerms();

 private:
  void findSources();
  void updateImages();
  static void setMuted(std::vector<Ref<SoundSource>>& sources, bool muted);
};

// The older single switch. Its "on" image means silence: the effects under
// `sounds` are hidden and the background music turned down.
class Soundcontroller : public Component {
 public:
  Ref<SceneObject> soundimageOn;
  Ref<SceneObject> soundimageOff;
  int soundcontrol = 0;
  Ref<SceneObject> sounds;

  void onFirstFrame() override;
  void soundOnOff();

 private:
  void showSilent(bool silent);
};

// The music holder of the mini-games: one music source playing one of its
// clips, its icons showing whether it is muted.
class SoundManager : public Component {
 public:
  static inline Ref<SoundManager> instance;

  std::vector<std::shared_ptr<const SoundClip>> sounds;
  Ref<SoundSource> musicSource;
  Ref<SoundSource> Winmusicsoure;
  Ref<SoundSource> losemusicsource;
  std::vector<Ref<SceneObject>> soundIcons;
  std::vector<Ref<SceneObject>> MuteIcons;

  void onFirstFrame() override;
  void MuteSound();
  void PlaySound();
  void GameBgSound();
  void Game1WheelSound();
  void Game2CoinSound();
  void Game3DicesSound();
  void Game4LuckySpinnerSound();

 private:
  void showMuted(bool muted);
  void playClip(std::size_t index);
};

// The background music that lives across scenes: the first holder keeps
// playing, a later one (the first scene entered again) removes itself.
class musicnotdestroy : public Component {
 public:
  static inline int bgOn = 1;
  static constexpr float kVolume = 0.6f;
  Ref<SoundSource> bgmusic;

  void onFirstFrame() override;
  void onFrame() override;
  void setmusic();

 private:
  bool sceneHasOwnMusic() const;
};

}  // namespace lumora
