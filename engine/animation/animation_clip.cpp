/*
 * Plays keyframed clips on scene objects. The track factories sort keys by time, which the binary
 * search in sample() relies on. After start(), each advance() moves the clock, writes the tracks
 * and fires the events inside the time just covered. Those events can start another clip on the
 * same player, so start() bumps a generation counter that calls still on the stack compare with
 * their own copy. The player borrows the clip, which must outlive playback.
 */
#include "engine/animation/animation_clip.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/graphic.h"
#include "engine/log.h"
#include "engine/scene_object.h"

namespace lumora {

namespace {

// A clip of no length would loop without end.
constexpr float kMinLength = 1e-4f;
// A frame far longer than a looping clip runs its events this many times at most.
constexpr int kMaxPassesPerAdvance = 100;

// The sort is stable, so two keys at one time make a jump: with A then B at 0.5, values blend
// towards A before 0.5 and start from B at 0.5.
Track make(std::string path, TrackProperty p, std::vector<Keyframe> keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  return {std::move(path), p, std::move(keys)};
}

}  // namespace

Track Track::position(std::string path, std::vector<Keyframe> keys) {
  return make(std::move(path), TrackProperty::LocalPosition, std::move(keys));
}
Track Track::scale(std::string path, std::vector<Keyframe> keys) {
  return make(std::move(path), TrackProperty::Scale, std::move(keys));
}
Track Track::rotation(std::string path, std::vector<Keyframe> keys) {
  return make(std::move(path), TrackProperty::Rotation, std::move(keys));
}
Track Track::alpha(std::string path, std::vector<std::pair<float, float>> keys) {
  std::vector<Keyframe> k;
  for (auto [t, a] : keys) k.push_back({t, {a, 0, 0}});
  return make(std::move(path), TrackProperty::Alpha, std::move(k));
}
Track Track::shown(std::string path, std::vector<std::pair<float, bool>> keys) {
  std::vector<Keyframe> k;
  for (auto [t, s] : keys) k.push_back({t, {s ? 1.0f : 0.0f, 0, 0}});
  return make(std::move(path), TrackProperty::Shown, std::move(k));
}

// Times outside the keys hold the nearest end value. Between keys at 0.2 (value 10) and 0.6 (value
// 20), t = 0.3 gives u = 0.25 and the value 12.5.
Vec3 Track::sample(float t) const {
  if (keys.empty()) return {};
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // The early returns leave t strictly between the first and last key, so next is neither begin
  // nor end and next - 1 exists.
  auto next = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  if (property == TrackProperty::Shown) return a.value;
  float span = b.time - a.time;
  float u = span > 0 ? (t - a.time) / span : 1.0f;
  return a.value + (b.value - a.value) * u;
}

void ClipPlayer::start(const AnimationClip& clip) {
  clip_ = &clip;
  events_.clear();
  targets_.clear();
  missingLogged_.clear();
  time_ = 0;
  passes_ = 0;
  fresh_ = true;
  finished_ = false;
  ++generation_;
}

// Rebuilds the caches when their sizes differ from the clip's counts, which is also how they are
// filled after start() has emptied them.
void ClipPlayer::refresh() {
  // A component added at run time starts before its builder fills the clip.
  if (events_.size() != clip_->events.size()) {
    events_.resize(clip_->events.size());
    for (std::size_t i = 0; i < events_.size(); ++i) events_[i] = i;
    std::stable_sort(events_.begin(), events_.end(), [&](std::size_t a, std::size_t b) {
      return clip_->events[a].time < clip_->events[b].time;
    });
  }
  if (targets_.size() != clip_->tracks.size()) {
    targets_.assign(clip_->tracks.size(), Ref<SceneObject>());
    missingLogged_.assign(clip_->tracks.size(), false);
  }
}

// In a loop of 2 s, 0.5 s into the third pass, this is 2 + 0.25 = 2.25.
float ClipPlayer::normalizedTime() const {
  if (!clip_) return 0;
  return passes_ + time_ / std::max(clip_->length, kMinLength);
}

// A cached target that no longer resolves is looked up again. A missing one is retried at each
// call but logged once per start().
SceneObject* ClipPlayer::target(Component& owner, std::size_t i) {
  if (SceneObject* o = targets_[i].get()) return o;
  const std::string& path = clip_->tracks[i].path;
  SceneObject* o = path.empty() ? &owner.object() : owner.object().findChild(path);
  if (!o && !missingLogged_[i]) {
    owner.log().error(
        fmt::format("{}: animated object '{}' not found", owner.object().name(), path));
    missingLogged_[i] = true;
  }
  targets_[i] = o;
  return o;
}

void ClipPlayer::apply(Component& owner, float normalized) {
  for (std::size_t i = 0; i < clip_->tracks.size(); ++i) {
    const Track& track = clip_->tracks[i];
    SceneObject* o = target(owner, i);
    if (!o || track.keys.empty()) continue;
    Vec3 v = track.sample(normalized);
    switch (track.property) {
      case TrackProperty::LocalPosition:
        o->transform().setLocalPosition(v);
        break;
      case TrackProperty::Scale:
        o->transform().setLocalScale(v);
        break;
      case TrackProperty::Rotation:
        o->transform().setLocalRotation(v);
        break;
      case TrackProperty::Alpha:
        for (Graphic* g : o->getComponents<Graphic>()) g->setAlpha(v.x);
        break;
      case TrackProperty::Shown:
        o->setShown(v.x > 0.5f);
        break;
    }
  }
}

// Fires events in the span (from, to], so one that falls on a frame boundary fires once: at 0.1 s
// it belongs to the frame ending there, not to the next. inclusiveFrom adds the start itself,
// which lets an event at time 0 fire.
bool ClipPlayer::fire(Component& owner, float from, float to, bool inclusiveFrom) {
  float length = std::max(clip_->length, kMinLength);
  unsigned generation = generation_;
  for (std::size_t index : events_) {
    // An event method may have shortened the clip's list, leaving the sorted indices out of date.
    if (index >= clip_->events.size()) return true;
    const ClipEvent& e = clip_->events[index];
    float at = std::clamp(e.time, 0.0f, 1.0f) * length;
    if (at < from || at > to || (!inclusiveFrom && at == from)) continue;
    // Copied: the method may change the clip.
    std::string method = e.method;
    CallArg arg = e.arg;
    owner.object().sendCall(method, arg);
    if (generation != generation_ || !clip_ || !owner.isActiveAndEnabled()) return false;
  }
  return true;
}

bool ClipPlayer::advance(float dt, Component& owner) {
  if (!clip_ || finished_) return true;
  refresh();
  float length = std::max(clip_->length, kMinLength);
  unsigned generation = generation_;
  float from = time_;
  bool inclusive = std::exchange(fresh_, false);
  time_ += std::max(dt, 0.0f);
  if (!clip_->loop) {
    if (time_ >= length) {
      // Clamping makes the last pose exact and keeps an event at normalized time 1 within reach of
      // fire().
      time_ = length;
      finished_ = true;
    }
    apply(owner, time_ / length);
    if (generation != generation_ || !owner.isActiveAndEnabled()) return false;
    return fire(owner, from, time_, inclusive);
  }
  if (time_ >= length) {
    // With length 0.5, time 0.4 and dt 0.8 the clock reads 1.2, so wraps is 2 and rest is 0.2. The
    // events of (0.4, 0.5] fire, then those of a full pass, and the final fire() covers 0 to 0.2.
    int wraps = static_cast<int>(time_ / length);
    float rest = time_ - wraps * length;
    // Each pass that ends fires its events; the next one starts at 0 again.
    for (int i = 0; i < std::min(wraps, kMaxPassesPerAdvance); ++i) {
      if (!fire(owner, from, length, inclusive)) return false;
      from = 0;
      inclusive = true;
    }
    passes_ += wraps;
    time_ = rest;
  }
  apply(owner, time_ / length);
  if (generation != generation_ || !owner.isActiveAndEnabled()) return false;
  return fire(owner, from, time_, inclusive);
}

}  // namespace lumora
