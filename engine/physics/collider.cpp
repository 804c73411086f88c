/*
 * Places collider shapes by the object's current transform and tests points against them,
 * independently of the fixtures in the physics world. A point is first carried into the shape's
 * own frame, where the test is a plain comparison with the edge included. Creation and destruction
 * register the collider with PhysicsSystem.
 */
#include "engine/physics/collider.h"

#include <cmath>

#include "engine/physics/body2d.h"
#include "engine/physics/physics_system.h"
#include "engine/scene_object.h"

namespace lumora {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
}

const std::string& Collider::tag() const {
  return object().tag();
}

Body2D* Collider::body() const {
  return getComponent<Body2D>();
}

void Collider::onCreate() {
  PhysicsSystem::of(engine()).addCollider(*this);
}

void Collider::onDestroy() {
  // Looks the system up rather than using of(), which would create one during teardown.
  if (auto* system = engine().system<PhysicsSystem>()) system->removeCollider(*this);
}

Collider::Placement Collider::placement() const {
  const Transform& t = object().transform();
  Vec3 s = t.worldScale();
  return {t.worldPosition().xy(), t.worldRotationZ() * kDegToRad, {std::abs(s.x), std::abs(s.y)}};
}

// Undoes the rotation, then the scaled offset. Object at (1, 1), angle 90 degrees, scale 1, offset
// (1, 0): the world point (1, 2) gives d = (0, 1), local = (1, 0) and the result (0, 0), the
// shape's centre.
Vec2 Collider::toShapeFrame(Vec2 world, const Placement& p) const {
  Vec2 d = world - p.position;
  float c = std::cos(-p.angle), s = std::sin(-p.angle);
  Vec2 local{c * d.x - s * d.y, s * d.x + c * d.y};
  return local - Vec2{offset.x * p.scale.x, offset.y * p.scale.y};
}

bool BoxCollider::containsPoint(Vec2 world) const {
  Placement p = placement();
  Vec2 q = toShapeFrame(world, p);
  return std::abs(q.x) <= size.x * p.scale.x / 2 && std::abs(q.y) <= size.y * p.scale.y / 2;
}

bool CircleCollider::containsPoint(Vec2 world) const {
  Placement p = placement();
  Vec2 q = toShapeFrame(world, p);
  float r = radius * std::max(p.scale.x, p.scale.y);
  return q.x * q.x + q.y * q.y <= r * r;
}

}  // namespace lumora
