/*
 * Advances the animated components of an engine once per frame, in the order they were created.
 * Components register themselves on creation, which also adds the system if the engine has none,
 * and leave the list when destroyed.
 */
#include "engine/animation/animation_system.h"

#include <algorithm>

namespace lumora {

void Animated::onCreate() {
  AnimationSystem::of(engine()).add(*this);
}

void Animated::onDestroy() {
  // Looks the system up without of(), so destroying a component cannot add a new one.
  if (auto* system = engine().system<AnimationSystem>()) system->remove(*this);
}

AnimationSystem& AnimationSystem::of(Engine& engine) {
  if (auto* s = engine.system<AnimationSystem>()) return *s;
  return engine.addSystem(std::make_unique<AnimationSystem>(engine));
}

void AnimationSystem::remove(Animated& animated) {
  std::erase_if(animated_, [&](const Ref<Animated>& r) { return r.identity() == &animated; });
}

void AnimationSystem::animate() {
  float dt = static_cast<float>(engine_.time().frameTime);
  // Events may create animated components: they start next frame.
  std::size_t n = animated_.size();
  for (std::size_t i = 0; i < n && i < animated_.size(); ++i) {
    Animated* a = animated_[i].get();
    if (a && a->isActiveAndEnabled()) a->advance(dt);
  }
  std::erase_if(animated_, [](const Ref<Animated>& r) { return !r; });
}

}  // namespace lumora
