#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/math.h"

namespace lumora {

class Body2D;

// A shape of its object in the physics world of the object's scene. Sizes
// and offsets are in the object's local units and follow its world scale;
// the shape turns with the object's world rotation about z. A disabled
// collider, or one on a hidden object, takes no part.
class Collider : public Component {
 public:
  Vec2 offset;
  // A trigger reports overlaps (onContactEnter/Stay/Exit) and blocks nothing.
  bool isTrigger = false;
  float friction = 0.4f;
  float bounciness = 0.0f;

  const std::string& tag() const;
  Body2D* body() const;
  // Whether the shape, placed by the object's current transform, holds the point.
  virtual bool containsPoint(Vec2 world) const = 0;

  void onCreate() override;
  void onDestroy() override;

 protected:
  // The shape's centre and the object's placement in world space.
  struct Placement {
    Vec2 position;  // the object's world position
    float angle;    // radians
    Vec2 scale;     // absolute world scale
  };
  Placement placement() const;
  // The point in the collider's unrotated frame, relative to its centre.
  Vec2 toShapeFrame(Vec2 world, const Placement& p) const;
};

class BoxCollider : public Collider {
 public:
  Vec2 size{1, 1};
  bool containsPoint(Vec2 world) const override;
};

class CircleCollider : public Collider {
 public:
  float radius = 0.5f;
  bool containsPoint(Vec2 world) const override;
};

// A solid contact that began, as seen by one of its two colliders.
struct Collision {
  Collider* collider = nullptr;     // the other one
  Collider* ownCollider = nullptr;  // the receiving object's own
  std::string tag;                  // the other object's tag
  Vec2 point;                       // world point of contact
  Vec2 normal;                      // unit vector from the own collider to the other
  float relativeSpeed = 0;          // closing speed along the normal
};

}  // namespace lumora
