/*
 * Plays sound effects through a rotating pool of players and music through one separate source.
 * Creation fills the pool, and each effect takes the player at the front and moves it to the back.
 * Volumes are read at the moment of playing, and a volume of zero means nothing is started.
 */
#include "slot/kiro_audio_manager.h"

#include <string>

#include "engine/scene_object.h"
#include "slot/kiro_setting.h"

namespace Kiro {

void KiroAudioManager::onCreate() {
  instance = this;
  AudioSourcePool.clear();
  for (int i = 0; i < 100; ++i) {
    lumora::SoundSource& source = object().addComponent<lumora::SoundSource>();
    source.loop = false;
    AudioSourcePool.emplace_back(source);
  }
}

void KiroAudioManager::onFirstFrame() {
  if (KiroSetting::MusicVolume != 0) MusicPlay();
}

// Silence is tested before the index, so a bad index is logged only while sound is on.
void KiroAudioManager::SoundPlay(int iType) {
  if (KiroSetting::SoundVolume == 0) return;
  if (iType < 0 || iType >= static_cast<int>(audioClip.size())) {
    log().error("KiroAudioManager: no sound clip " + std::to_string(iType) + " of " +
                std::to_string(audioClip.size()));
    return;
  }
  SoundPlay(audioClip[static_cast<std::size_t>(iType)]);
}

void KiroAudioManager::SoundPlay(const std::shared_ptr<const lumora::SoundClip>& clip) {
  // A null clip returns here, before it would use up a turn in the pool.
  if (KiroSetting::SoundVolume == 0 || !clip) return;
  if (lumora::SoundSource* source = AudioSourcePop()) source->playOnce(clip);
}

void KiroAudioManager::SoundPlayDelayed(int iType, float fDelay) {
  startSequence(playLater(iType, fDelay));
}

lumora::Sequence KiroAudioManager::playLater(int iType, float fDelay) {
  if (fDelay > 0.0001f) co_await lumora::seconds(fDelay);
  // The volume is checked after the wait, so muting meanwhile silences this effect.
  SoundPlay(iType);
}

// Gives the player handed out longest ago without asking whether it is still playing: with 100
// alive, the 101st call gets the first again. Null when none is left.
lumora::SoundSource* KiroAudioManager::AudioSourcePop() {
  // Players that went away with their object are dropped on the way.
  while (!AudioSourcePool.empty()) {
    lumora::Ref<lumora::SoundSource> first = AudioSourcePool.front();
    AudioSourcePool.erase(AudioSourcePool.begin());
    if (!first) continue;
    AudioSourcePool.push_back(first);
    return first.get();
  }
  return nullptr;
}

void KiroAudioManager::MusicPlay() {
  if (KiroSetting::MusicVolume != 0 && AudioSourceBGM) AudioSourceBGM->play();
}

bool KiroAudioManager::MusicIsPlaying() const {
  return AudioSourceBGM && AudioSourceBGM->isPlaying();
}

void KiroAudioManager::MusicStop() {
  if (AudioSourceBGM) AudioSourceBGM->stop();
}

}  // namespace Kiro
