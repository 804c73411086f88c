/*
 * Marks velocities set by the game so the next physics step applies them before reading its own
 * back, and keeps the body registered with PhysicsSystem.
 */
#include "engine/physics/body2d.h"

#include "engine/physics/physics_system.h"

namespace lumora {

void Body2D::setVelocity(Vec2 v) {
  velocity_ = v;
  velocitySet_ = true;
}

void Body2D::setAngularVelocity(float degreesPerSecond) {
  angularVelocity_ = degreesPerSecond;
  angularVelocitySet_ = true;
}

void Body2D::onCreate() {
  PhysicsSystem::of(engine()).addBody(*this);
}

void Body2D::onDestroy() {
  if (auto* system = engine().system<PhysicsSystem>()) system->removeBody(*this);
}

}  // namespace lumora
