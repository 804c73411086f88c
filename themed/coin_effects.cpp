/*
 * Moves decorations and coins: one component turns its object, one pushes a coin forward and one
 * flies it to a target. The push component holds the flight component disabled until ActiveCoin
 * enables it and switches the collider off.
 */
#include "themed/coin_effects.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace lumora {

void VfxSpinner::onFrame() {
  Vec3 r = transform().localRotation();
  r.z += speed * static_cast<float>(engine().time().frameTime);
  transform().setLocalRotation(r);
}

void force::onCreate() {
  expose("ActiveCoin", &force::ActiveCoin);
}

void force::onFirstFrame() {
  if (cm) cm->setEnabled(false);
  callLater("ActiveCoin", 0.2f);
}

void force::onFrame() {
  if (!rb) return;
  // A 2D coin faces along its local up axis.
  const float a = transform().worldRotationZ() * 3.14159265f / 180.0f;
  // At 0 degrees this pushes along (0, 1), at 90 degrees along (-1, 0).
  rb->addForce(Vec2{-std::sin(a), std::cos(a)} * 20.0f);
}

void force::ActiveCoin() {
  if (cm) cm->setEnabled(true);
  if (cd) cd->setEnabled(false);
}

void coinmoving::onFirstFrame() {
  coin = engine().findWithTag("coinobj");
  move = getComponent<Body2D>();
}

void coinmoving::onPhysicsStep() {
  if (!coin) return;
  const Vec3 at = transform().worldPosition();
  const Vec3 to = coin->transform().worldPosition();
  const Vec3 d = to - at;
  const float left = std::sqrt(d.x * d.x + d.y * d.y);
  const float most = kSpeed * static_cast<float>(engine().time().physicsStep);
  // Within one step of the target the coin lands on it exactly. This prevents overshooting and
  // also keeps a zero distance out of the division below.
  if (left < most) {
    transform().setWorldPosition({to.x, to.y, at.z});
    return;
  }
  transform().setWorldPosition({at.x + d.x / left * most, at.y + d.y / left * most, at.z});
}

}  // namespace lumora
