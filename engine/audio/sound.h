#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace lumora {

// Mono 16-bit samples at kSampleRate, synthesized from a recipe.
struct SoundClip {
  static constexpr int kSampleRate = 44100;
  std::string name;
  std::vector<std::int16_t> samples;
  double length() const { return double(samples.size()) / kSampleRate; }
};

class AudioSystem;

// Plays a clip, and one-shot clips over it. Playing time runs on real frame
// time, so a game paused by its time scale still hears its sounds out;
// headless there is no sound but isPlaying and time() move the same way.
class SoundSource : public Component {
 public:
  std::shared_ptr<const SoundClip> clip;
  float volume = 1;
  bool mute = false;
  bool loop = false;
  bool playOnCreate = false;

  void play();
  // Plays a clip once over whatever this source plays.
  void playOnce(std::shared_ptr<const SoundClip> once, float volumeScale = 1);
  void stop();
  bool isPlaying() const;
  // Seconds into the main clip.
  double time() const { return time_; }

  void onCreate() override;
  // Hidden or disabled, it stops, and play() does nothing until shown again.
  void onHide() override;
  void onDestroy() override;

 private:
  friend class AudioSystem;
  struct Voice {
    std::shared_ptr<const SoundClip> clip;
    double time = 0;
    float volumeScale = 1;
    bool loop = false;
    int channel = -1;
  };
  void advance(double seconds);
  AudioSystem* audio() const;

  bool playing_ = false;
  double time_ = 0;
  int channel_ = -1;
  std::vector<Voice> onces_;
  float appliedVolume_ = -1;
};

// The sound output: SDL_mixer channels in a window, nothing headless. It
// advances every source's time each frame.
class AudioSystem : public EngineSystem {
 public:
  // Silent when audible is false or no audio device opens (a warning then).
  AudioSystem(Engine& engine, bool audible);
  ~AudioSystem() override;

  void lateFrame() override;
  bool audible() const { return audible_; }
  // Paused (the window minimized), every channel holds where it is, sounds
  // started meanwhile wait too, and no source's time moves; resuming plays
  // on from there.
  void setPaused(bool paused);
  bool paused() const { return paused_; }

  // Reads the recipes (*.json) of a folder and registers each clip as
  // "sounds/<name>" in the engine's resources. Returns how many were made.
  int loadRecipes(const std::string& folder);

 private:
  friend class SoundSource;
  int start(const SoundClip& clip, float volume, bool loop);
  void halt(int channel);
  void setVolume(int channel, float volume);
  void attach(SoundSource& s);
  void detach(SoundSource& s);

  Engine& engine_;
  bool audible_ = false;
  bool paused_ = false;
  std::vector<Ref<SoundSource>> sources_;
  struct Chunks;
  std::unique_ptr<Chunks> chunks_;
};

// Builds a clip from a recipe (JSON text); false with a reason for a bad one.
bool synthesizeClip(const std::string& recipeJson, SoundClip& out, std::string& error);

}  // namespace lumora
