#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/math.h"

namespace lumora {

class Body2D;
class Collider;

// 2D physics on Box2D: one world for the loaded scene and one for the
// persistent scene. Each step moves the bodies of objects moved through
// their transform, steps the worlds, writes moving bodies back to their
// transforms, finds trigger overlaps and delivers the contact hooks.
// The first body or collider of an engine adds the system.
class PhysicsSystem : public EngineSystem {
 public:
  explicit PhysicsSystem(Engine& engine);
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  // The engine's physics system, added on first use.
  static PhysicsSystem& of(Engine& engine);

  Vec2 gravity() const { return gravity_; }
  void setGravity(Vec2 gravity);

  // Colliders in use (enabled, on shown live objects) whose shape holds the
  // world point, the most recently created first.
  std::vector<Collider*> collidersAt(Vec2 worldPoint) const;
  std::size_t worldCount() const;

  void input() override;
  void physicsStep(double step) override;
  void objectFreed(SceneObject& object) override;
  void sceneUnloading(Scene& scene) override;

  void addCollider(Collider& collider);
  void removeCollider(Collider& collider);
  void addBody(Body2D& body);
  void removeBody(Body2D& body);

 private:
  struct Impl;
  Engine& engine_;
  Vec2 gravity_{0, -9.81f};
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora
