#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/ref.h"

namespace lumora {

// A component the animation system advances in the engine's animate stage.
class Animated : public Component {
 public:
  // dt is scaled game time: a time scale of 0 holds every clip.
  virtual void advance(float dt) = 0;
  void onCreate() override;
  void onDestroy() override;
};

class AnimationSystem : public EngineSystem {
 public:
  explicit AnimationSystem(Engine& engine) : engine_(engine) {}
  // The engine's animation system, added on first use.
  static AnimationSystem& of(Engine& engine);

  void animate() override;
  void add(Animated& animated) { animated_.emplace_back(&animated); }
  void remove(Animated& animated);

 private:
  Engine& engine_;
  std::vector<Ref<Animated>> animated_;  // in creation order
};

}  // namespace lumora
