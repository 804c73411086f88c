/*
 * Turns pointer contacts into calls on the FortuneWheel: a segment reports its index, a peg hands
 * over its picture, and both drop the contact when there is no wheel instance.
 */
#include "wheel/wheel_parts.h"

#include "engine/effects/particles.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "wheel/fortune_wheel.h"

namespace lumora::Tessaly {

namespace {

bool fromPointer(const Collider& other) {
  return other.tag() == kPointerTag;
}

}  // namespace

// Read only once, so reordering the siblings later leaves myIndex stale.
void WheelPart::onCreate() {
  myIndex = static_cast<int>(object().siblingIndex());
}

void WheelPart::onContactEnter(Collider& other) {
  if (!fromPointer(other)) return;
  if (FortuneWheel* wheel = FortuneWheel::Instance(engine())) wheel->SelectedReward(myIndex);
}

void DotForSound::onCreate() {
  if (!pointSprite) pointSprite = getComponent<Image>();
}

void DotForSound::onContactEnter(Collider& other) {
  if (!fromPointer(other)) return;
  if (FortuneWheel* wheel = FortuneWheel::Instance(engine())) wheel->HitStart(pointSprite.get());
}

// lit changes even when no image is bound.
void DotLight::set(bool on, const std::array<std::string, 2>& dots) {
  lit = on;
  if (spRend) spRend->sprite = dots[on ? 1 : 0];
}

// Reads layerID on the first frame, so later changes to it have no effect; a missing component is
// skipped.
void SetSortOrder::onFirstFrame() {
  if (auto* sprite = getComponent<Sprite>()) sprite->sortOrder = layerID;
  if (auto* particles = getComponent<ParticleEmitter>()) particles->sortOrder = layerID;
}

}  // namespace lumora::Tessaly
