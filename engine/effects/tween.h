#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/animation/animation_system.h"
#include "engine/math.h"

namespace lumora {

class SceneObject;

// Easing curves: each maps 0 to 0 and 1 to 1 exactly; back and elastic
// overshoot on the way.
enum class Ease { Linear, QuadIn, QuadOut, QuadInOut, CubicOut, BackOut, ElasticOut };
float applyEase(Ease ease, float t);

enum class TweenProperty { Position, Scale, Rotation, Alpha };

// Once: from the start to the target and stop there. Loop: again from the
// start each cycle. PingPong: to the target and back, each way one cycle.
enum class TweenLoop { Once, Loop, PingPong };

struct TweenSpec {
  TweenProperty property = TweenProperty::Position;
  // The local position, local scale or Euler rotation (degrees) to reach;
  // alpha uses x.
  Vec3 to;
  double seconds = 0.3;
  Ease ease = Ease::QuadOut;
  TweenLoop loop = TweenLoop::Once;
  // Cycles for Loop and PingPong; 0 repeats until stopped.
  int cycles = 0;
  double delay = 0;
  // Where it starts; by default the value when the delay is over.
  std::optional<Vec3> from;
  // Runs once the tween ends by itself (not when stopped or replaced).
  std::function<void()> onDone;
};

// The running tweens of one object, advanced on game time in the animate
// stage. They pause while the object is hidden and die with it. Alpha acts
// on the object's GroupAlpha when it has one, else on each of its graphics.
class Tweens : public Animated {
 public:
  using Id = std::uint64_t;

  // The object's Tweens, added on first use.
  static Tweens& of(SceneObject& object);

  // When it begins (its delay over) a tween replaces the one running on
  // the same property, which stays where it got to.
  Id start(TweenSpec plan);
  // Stops where it is; false when it was not running.
  bool stop(Id id);
  void stopAll();
  bool isRunning(Id id) const;
  std::size_t runningCount() const { return running_.size(); }

  void advance(float dt) override;

 private:
  struct Running {
    Id id;
    TweenSpec plan;
    Vec3 from;
    double elapsed = 0;  // since the delay ended, or below 0 while waiting
    int cycle = 0;
    bool started = false;
    bool replaced = false;
  };
  Vec3 read(TweenProperty property) const;
  void write(TweenProperty property, Vec3 value);

  std::vector<Running> running_;
  Id nextId_ = 1;
};

// Shorthands for the common single tweens of an object.
Tweens::Id moveTo(SceneObject& object, Vec3 to, double seconds, Ease ease = Ease::QuadOut);
Tweens::Id scaleTo(SceneObject& object, Vec3 to, double seconds, Ease ease = Ease::QuadOut);
Tweens::Id rotateTo(SceneObject& object, Vec3 eulerDegrees, double seconds,
                    Ease ease = Ease::QuadOut);
Tweens::Id fadeTo(SceneObject& object, float alpha, double seconds, Ease ease = Ease::QuadOut);

}  // namespace lumora
