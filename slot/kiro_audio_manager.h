#pragma once

#include <memory>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/sequence.h"

namespace Kiro {

// The kit's sound effects (100 players used in turn, so effects overlap) and
// its background music.
class KiroAudioManager : public lumora::Component {
 public:
  static inline lumora::Ref<KiroAudioManager> instance;
  // By index: 0 button press, 2 a reel stops, 3 a splash or a double-up result.
  std::vector<std::shared_ptr<const lumora::SoundClip>> audioClip;
  std::vector<lumora::Ref<lumora::SoundSource>> AudioSourcePool;
  lumora::Ref<lumora::SoundSource> AudioSourceBGM;

  void SoundPlay(int iType);
  void SoundPlay(const std::shared_ptr<const lumora::SoundClip>& clip);
  void SoundPlayDelayed(int iType, float fDelay);
  lumora::SoundSource* AudioSourcePop();
  void MusicPlay();
  bool MusicIsPlaying() const;
  void MusicStop();

  void onCreate() override;
  void onFirstFrame() override;

 private:
  lumora::Sequence playLater(int iType, float fDelay);
};

}  // namespace Kiro
