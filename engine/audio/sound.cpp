/*
 * Turns JSON recipes into sample buffers and plays them through SDL_mixer. AudioSystem holds the
 * device, one mixer chunk per clip played and the list of sources, while SoundSource asks it for
 * channels and remembers their numbers. Each source also keeps its own clock, moved by
 * lateFrame(), so isPlaying() and the end of a clip work the same with no audio device. A channel
 * of -1 means that nothing is heard, and callers carry on as usual.
 */
#include "engine/audio/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "engine/engine.h"
#include "engine/json_text.h"
#include "engine/scene_object.h"

namespace lumora {

// --- synthesis ---------------------------------------------------------------

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxClipSeconds = 10;

// Phase counts cycles, not radians, and its whole part is dropped. The triangle rises from -1 at 0
// to 1 at 0.5 and falls back. An unknown shape gives a sine.
double wave(const std::string& shape, double phase) {
  double x = phase - std::floor(phase);
  if (shape == "square") return x < 0.5 ? 1 : -1;
  if (shape == "triangle") return x < 0.5 ? 4 * x - 1 : 3 - 4 * x;
  if (shape == "saw") return 2 * x - 1;
  return std::sin(2 * kPi * x);
}

}  // namespace

// Mixes the parts into one buffer of doubles and converts it at the end, so out.samples is
// untouched on failure. A part without "at" starts where the latest one so far ends; giving "at"
// lets parts overlap.
bool synthesizeClip(const std::string& recipeJson, SoundClip& out, std::string& error) {
  using nlohmann::json;
  json recipe = parseJsonText(recipeJson, error).value_or(json(json::value_t::discarded));
  if (recipe.is_discarded()) return false;
  if (!recipe.is_object()) return error = "not a JSON object", false;
  if (!recipe.contains("parts") || !recipe["parts"].is_array() || recipe["parts"].empty())
    return error = "no \"parts\"", false;
  std::mt19937 noise(12345);  // the same noise every run
  std::uniform_real_distribution<double> uniform(-1, 1);
  std::vector<double> mix;
  double cursor = 0;
  const int rate = SoundClip::kSampleRate;
  try {
    for (const json& part : recipe["parts"]) {
      std::string kind = part.value("kind", "");
      double volume = part.value("volume", 0.5);
      std::string shape = part.value("wave", "sine");
      double at = part.value("at", cursor);
      std::vector<std::pair<double, double>> notes;  // (from, to) Hz per note
      double noteSeconds = part.value("seconds", 0.1);
      if (kind == "tone") {
        double f = part.at("frequency").get<double>();
        notes.push_back({f, f});
      } else if (kind == "sweep") {
        notes.push_back({part.at("from").get<double>(), part.at("to").get<double>()});
      } else if (kind == "noise") {
        notes.push_back({0, 0});
      } else if (kind == "arpeggio") {
        for (double f : part.at("notes").get<std::vector<double>>()) notes.push_back({f, f});
        noteSeconds = part.value("noteSeconds", 0.08);
      } else {
        return error = fmt::format("unknown part kind '{}'", kind), false;
      }
      // This must come before the casts to unsigned indices below, which a negative time would
      // break, and it bounds the size of the buffer. An arpeggio counts all its notes: three of
      // 0.08 s take 0.24 s.
      if (!(noteSeconds > 0) || !(at >= 0) || at + noteSeconds * notes.size() > kMaxClipSeconds)
        return error = "a part lies outside 0 to 10 seconds", false;
      double attack = part.value("attack", 0.005),
             release = part.value("release", noteSeconds * 0.3);
      for (std::size_t n = 0; n < notes.size(); ++n) {
        auto first = static_cast<std::size_t>((at + n * noteSeconds) * rate);
        auto count = static_cast<std::size_t>(noteSeconds * rate);
        // Grows the buffer but never cuts it, since a part may lie before the end of an earlier
        // one. Gaps stay silent.
        if (mix.size() < first + count) mix.resize(first + count, 0);
        double phase = 0;
        for (std::size_t i = 0; i < count; ++i) {
          double t = double(i) / rate, u = double(i) / count;
          // The smallest of full level, fade-in and fade-out wins. For a 0.1 s note with attack
          // 0.005 and release 0.03 the gain is 0.5 at both 0.0025 s and 0.085 s. Without the
          // fades, notes would start and stop with a click.
          double env = std::min({1.0, attack > 0 ? t / attack : 1.0,
                                 release > 0 ? (noteSeconds - t) / release : 1.0});
          double f = notes[n].first + (notes[n].second - notes[n].first) * u;
          // Phase is summed per sample because frequency times t goes wrong when the frequency
          // moves: a sweep from 200 to 400 Hz would reach 600 Hz at its end.
          phase += f / rate;
          double s = kind == "noise" ? uniform(noise) : wave(shape, phase);
          mix[first + i] += s * volume * std::max(0.0, env);
        }
      }
      cursor = std::max(cursor, at + noteSeconds * notes.size());
    }
  } catch (const json::exception& e) {
    return error = e.what(), false;
  }
  out.samples.resize(mix.size());
  // Overlapping parts can add up beyond 1, so 0.8 + 0.7 is clamped to 1 and stored as 32000, which
  // fits 16 bits.
  for (std::size_t i = 0; i < mix.size(); ++i)
    out.samples[i] = static_cast<std::int16_t>(std::clamp(mix[i], -1.0, 1.0) * 32000);
  return true;
}

// --- output ---------------------------------------------------------------------

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own lines to stderr when there is no sound card; our one
// warning says it better. Loaded here only to hush it: SDL loads it anyway.
void quietAlsa() {
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(ignoreAlsaError);
  // Kept open: the handler must stay installed for as long as SDL uses ALSA.
}

}  // namespace

struct AudioSystem::Chunks {
  // The shared pointer keeps the samples alive for the chunk and also stops another clip from
  // taking the address used as the key.
  std::map<const SoundClip*, std::pair<std::shared_ptr<const SoundClip>, Mix_Chunk*>> byClip;
};

AudioSystem::AudioSystem(Engine& engine, bool audible)
    : engine_(engine), chunks_(std::make_unique<Chunks>()) {
  if (!audible) return;
  quietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    engine.log().warning(
        fmt::format("Sound: no audio device ({}); playing silently", SDL_GetError()));
    return;
  }
  // Our clips are mono 16-bit: ask for exactly that and let SDL convert.
  if (Mix_OpenAudioDevice(SoundClip::kSampleRate, AUDIO_S16SYS, 1, 1024, nullptr, 0) != 0) {
    engine.log().warning(
        fmt::format("Sound: cannot open audio ({}); playing silently", Mix_GetError()));
    // The destructor returns early when there is no sound, so the subsystem has to be closed here.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  // With all 32 channels busy, a further sound gets no channel and its source runs silently.
  Mix_AllocateChannels(32);
  audible_ = true;
}

AudioSystem::~AudioSystem() {
  if (!audible_) return;
  // Channels stop first because they read the chunks, and the chunks are freed while the mixer is
  // still open.
  Mix_HaltChannel(-1);
  for (auto& [clip, entry] : chunks_->byClip) Mix_FreeChunk(entry.second);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Returns the mixer channel, or -1 when nothing will be heard. The chunk for a clip is made at its
// first start and reused until the system is destroyed.
int AudioSystem::start(const SoundClip& clip, float volume, bool loop) {
  if (!audible_ || clip.samples.empty()) return -1;
  auto it = chunks_->byClip.find(&clip);
  if (it == chunks_->byClip.end()) {
    // Keep the clip alive as long as the chunk reads its samples.
    std::shared_ptr<const SoundClip> keep;
    // The clip arrives as a plain reference, so its owner is searched for among the attached
    // sources. A source must therefore be attached, and a one-off voice stored, before its clip is
    // started.
    for (const Ref<SoundSource>& s : sources_) {
      if (s && s->clip.get() == &clip) keep = s->clip;
      if (s)
        for (auto& v : s->onces_)
          if (v.clip.get() == &clip) keep = v.clip;
    }
    if (!keep) return -1;
    Mix_Chunk* chunk =
        Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<std::int16_t*>(clip.samples.data())),
                          static_cast<Uint32>(clip.samples.size() * sizeof(std::int16_t)));
    if (!chunk) return -1;
    it = chunks_->byClip.emplace(&clip, std::make_pair(keep, chunk)).first;
  }
  int channel = Mix_PlayChannel(-1, it->second.second, loop ? -1 : 0);
  // The volume can be set once the channel is known, and must be, as the channel may still have
  // that of its previous sound. 0.5 becomes 64 of 128.
  if (channel >= 0) Mix_Volume(channel, static_cast<int>(clamp01(volume) * MIX_MAX_VOLUME));
  // A sound started during a pause waits for setPaused(false) with the others.
  if (channel >= 0 && paused_) Mix_Pause(channel);
  return channel;
}

void AudioSystem::halt(int channel) {
  // The mixer reads -1 as all channels, so without this check a source that has none would silence
  // everything.
  if (audible_ && channel >= 0) Mix_HaltChannel(channel);
}

void AudioSystem::setVolume(int channel, float volume) {
  if (audible_ && channel >= 0)
    Mix_Volume(channel, static_cast<int>(clamp01(volume) * MIX_MAX_VOLUME));
}

void AudioSystem::attach(SoundSource& s) {
  sources_.emplace_back(s);
}

void AudioSystem::detach(SoundSource& s) {
  std::erase_if(sources_, [&](const Ref<SoundSource>& r) { return !r || r.get() == &s; });
}

void AudioSystem::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (!audible_) return;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

void AudioSystem::lateFrame() {
  // The mixer plays in real time whatever the game's time scale, so the sources' clocks use
  // unscaled time and stand still during a pause.
  double dt = paused_ ? 0 : engine_.time().unscaledFrameTime;
  std::erase_if(sources_, [](const Ref<SoundSource>& r) { return !r; });
  for (const Ref<SoundSource>& s : std::vector<Ref<SoundSource>>(sources_))
    if (s) s->advance(dt);
}

// Returns how many clips were made. A recipe that fails is logged and skipped, and "win.json" is
// registered as "sounds/win".
int AudioSystem::loadRecipes(const std::string& folder) {
  std::error_code ec;
  int made = 0;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  if (ec) {
    engine_.log().error(
        fmt::format("Sound: cannot read the recipes in {}: {}", folder, ec.message()));
    return 0;
  }
  // Directory order is unspecified; sorting gives the same load order on each run.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto clip = std::make_shared<SoundClip>();
    clip->name = path.stem().string();
    std::string error;
    if (!synthesizeClip(text.str(), *clip, error)) {
      engine_.log().error(fmt::format("Sound: recipe {}: {}", path.string(), error));
      continue;
    }
    engine_.resources().add<const SoundClip>("sounds/" + clip->name, clip);
    ++made;
  }
  return made;
}

// --- SoundSource ------------------------------------------------------------------

AudioSystem* SoundSource::audio() const {
  return engine().system<AudioSystem>();
}

void SoundSource::onCreate() {
  // Attaching comes before play(), because start() looks for the clip's owner among the attached
  // sources.
  if (AudioSystem* a = audio()) a->attach(*this);
  if (playOnCreate) play();
}

void SoundSource::onDestroy() {
  stop();
  if (AudioSystem* a = audio()) a->detach(*this);
}

void SoundSource::onHide() {
  stop();
}

void SoundSource::play() {
  // A hidden or disabled source is silent until it is shown again.
  if (!isActiveAndEnabled()) return;
  AudioSystem* a = audio();
  if (a && channel_ >= 0) a->halt(channel_);
  channel_ = -1;
  // Set from the clip and not from the channel, so a source without a channel still counts as
  // playing for the clip's length.
  playing_ = clip && !clip->samples.empty();
  time_ = 0;
  if (!playing_) return;
  float v = mute ? 0 : volume;
  if (a) channel_ = a->start(*clip, v, loop);
  appliedVolume_ = v;
}

void SoundSource::playOnce(std::shared_ptr<const SoundClip> once, float volumeScale) {
  if (!once || once->samples.empty() || !isActiveAndEnabled()) return;
  Voice v{std::move(once), 0, volumeScale, false, -1};
  // Stored before start(), which finds the clip's owner in this list.
  onces_.push_back(v);
  if (AudioSystem* a = audio())
    onces_.back().channel = a->start(*onces_.back().clip, mute ? 0 : volume * volumeScale, false);
}

void SoundSource::stop() {
  AudioSystem* a = audio();
  if (a) {
    if (playing_) a->halt(channel_);
    for (auto& v : onces_) a->halt(v.channel);
  }
  onces_.clear();
  playing_ = false;
  channel_ = -1;
  time_ = 0;
}

bool SoundSource::isPlaying() const {
  return playing_ || !onces_.empty();
}

void SoundSource::advance(double dt) {
  AudioSystem* a = audio();
  float v = mute ? 0 : volume;
  if (a && v != appliedVolume_) {
    a->setVolume(channel_, v);
    for (auto& o : onces_) a->setVolume(o.channel, v * o.volumeScale);
    appliedVolume_ = v;
  }
  if (playing_ && clip) {
    time_ += dt;
    if (time_ >= clip->length()) {
      if (loop && clip->length() > 0) {
        // A 1.5 s clip at 1.4 s with dt 0.2 continues at 0.1 s. The length check above keeps fmod
        // from dividing by zero.
        time_ = std::fmod(time_, clip->length());
      } else {
        playing_ = false;
        time_ = 0;
        // The mixer may give the finished channel to another sound, which a later halt or volume
        // change would then hit.
        channel_ = -1;
      }
    }
  }
  // One-off voices drop out by their own clocks, with or without a channel.
  std::erase_if(onces_, [dt](Voice& o) {
    o.time += dt;
    return o.time >= o.clip->length();
  });
}

}  // namespace lumora
