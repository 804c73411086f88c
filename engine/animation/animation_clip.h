#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/call_arg.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace lumora {

class SceneObject;

enum class TrackProperty { LocalPosition, Scale, Rotation, Alpha, Shown };

// A value at a normalized time of the clip (0 its start, 1 its end).
struct Keyframe {
  float time;
  Vec3 value;
};

// One property of one object over the clip, blended linearly between keys
// (Shown steps). Alpha and Shown keep their value in x.
struct Track {
  std::string path;  // below the animated object ("Card/Face"); empty: the object
  TrackProperty property = TrackProperty::LocalPosition;
  std::vector<Keyframe> keys;

  static Track position(std::string path, std::vector<Keyframe> keys);
  static Track scale(std::string path, std::vector<Keyframe> keys);
  // Euler degrees, blended per axis.
  static Track rotation(std::string path, std::vector<Keyframe> keys);
  // Sets the alpha of every Graphic of the object.
  static Track alpha(std::string path, std::vector<std::pair<float, float>> keys);
  static Track shown(std::string path, std::vector<std::pair<float, bool>> keys);

  Vec3 sample(float normalizedTime) const;
};

// Calls the method exposed by name on the animated object's components when
// the clip passes the normalized time.
struct ClipEvent {
  float time;
  std::string method;
  CallArg arg = {};
};

struct AnimationClip {
  float length = 1.0f;  // seconds
  bool loop = false;
  std::vector<Track> tracks;
  std::vector<ClipEvent> events;
};

// Plays one clip for a component: advances its time, writes its tracks and
// fires the events it passes. Shared by Animator and Animation.
class ClipPlayer {
 public:
  void start(const AnimationClip& clip);
  void stop() { clip_ = nullptr; }
  bool playing() const { return clip_ != nullptr; }
  bool finished() const { return finished_; }
  // Time since the start over the length; grows past 1 in a loop.
  float normalizedTime() const;

  // Returns false when an event stopped or replaced this clip, or took the
  // owner away; the caller then leaves it alone.
  bool advance(float dt, Component& owner);

 private:
  void refresh();
  void apply(Component& owner, float normalized);
  bool fire(Component& owner, float from, float to, bool inclusiveFrom);
  SceneObject* target(Component& owner, std::size_t track);

  const AnimationClip* clip_ = nullptr;
  std::vector<std::size_t> events_;  // indices into the clip's events, by time
  std::vector<Ref<SceneObject>> targets_;
  std::vector<bool> missingLogged_;
  float time_ = 0;  // seconds into the current pass
  int passes_ = 0;  // completed loops
  bool fresh_ = false;
  bool finished_ = false;
  unsigned generation_ = 0;
};

}  // namespace lumora
