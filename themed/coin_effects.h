#pragma once

#include "engine/component.h"
#include "engine/physics/body2d.h"
#include "engine/physics/collider.h"
#include "engine/ref.h"

namespace lumora {

// A decoration that keeps turning about z.
class VfxSpinner : public Component {
 public:
  float speed = 90;  // degrees per second
  void onFrame() override;
};

class coinmoving;

// A coin that bursts out along its facing direction for 0.2 s, then hands
// over to its coinmoving.
class force : public Component {
 public:
  Ref<Body2D> rb;
  Ref<coinmoving> cm;
  Ref<CircleCollider> cd;

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void ActiveCoin();
};

// Flies its object straight to the object tagged "coinobj".
class coinmoving : public Component {
 public:
  Ref<SceneObject> coin;
  Ref<Body2D> move;
  static constexpr float kSpeed = 50;  // world units per second

  void onFirstFrame() override;
  void onPhysicsStep() override;
};

}  // namespace lumora
