#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace lumora {

enum class BodyType { Dynamic, Kinematic, Static };

// The physics body of its object. Colliders on the same object belong to it;
// an object with colliders and no Body2D is static and follows its transform.
// Changes made here reach the physics world at the start of the next step.
class Body2D : public Component {
 public:
  BodyType type = BodyType::Dynamic;
  float gravityScale = 1.0f;
  // Kilograms, whatever the collider sizes, so that forces tuned for a body
  // keep their effect when its art is resized.
  float mass = 1.0f;
  float linearDamping = 0.0f;
  float angularDamping = 0.05f;
  bool fixedRotation = false;

  // World units per second, as of the last step (or as last set).
  Vec2 velocity() const { return velocity_; }
  void setVelocity(Vec2 v);
  // Degrees per second about z.
  float angularVelocity() const { return angularVelocity_; }
  void setAngularVelocity(float degreesPerSecond);
  // A force acts during the next step only; an impulse changes the velocity
  // at the start of the next step.
  void addForce(Vec2 force) { force_ = force_ + force; }
  void addImpulse(Vec2 impulse) { impulse_ = impulse_ + impulse; }

  void onCreate() override;
  void onDestroy() override;

 private:
  friend class PhysicsSystem;
  Vec2 velocity_;
  float angularVelocity_ = 0;
  bool velocitySet_ = false;
  bool angularVelocitySet_ = false;
  Vec2 force_;
  Vec2 impulse_;
};

}  // namespace lumora
