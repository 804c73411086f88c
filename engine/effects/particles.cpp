#include "engine/effects/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace lumora {

namespace {
constexpr float kDegrees = 3.14159265f / 180;
// A frame longer than this emits no more than this much of a steady rate.
constexpr double kMaxOwedSeconds = 0.5;
}  // namespace

Color ParticleEmitter::colorOf(const Particle& p) const {
  float t = progress(p);
  return {lerp(startColor.r, endColor.r, t), lerp(startColor.g, endColor.g, t),
          lerp(startColor.b, endColor.b, t), lerp(startColor.a, endColor.a, t)};
}

void ParticleEmitter::emitOne() {
  Random& random = engine().random();
  Particle p;
  p.position = {random.range(-emitArea.x / 2, emitArea.x / 2),
                random.range(-emitArea.y / 2, emitArea.y / 2)};
  float angle = (direction + random.range(-spread / 2, spread / 2)) * kDegrees;
  float speed = random.range(std::min(speedMin, speedMax), std::max(speedMin, speedMax));
  p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
  float jitter = clamp01(lifetimeJitter);
  p.life = std::max(0.01f, lifetime * random.range(1 - jitter, 1 + jitter));
  p.rotation = spinMax != 0 ? random.range(0.0f, 360.0f) : 0;
  p.spin = random.range(-std::fabs(spinMax), std::fabs(spinMax));
  particles_.push_back(p);
}

void ParticleEmitter::burst(int count) {
  // Hiding clears an emitter; a burst it could not show would wait unseen.
  if (!isActiveAndEnabled()) return;
  std::size_t room = maxParticles > particles_.size() ? maxParticles - particles_.size() : 0;
  std::size_t n = std::min(room, static_cast<std::size_t>(std::max(0, count)));
  particles_.reserve(particles_.size() + n);
  for (std::size_t i = 0; i < n; ++i) emitOne();
}

void ParticleEmitter::advance(float dt) {
  if (dt <= 0) return;
  const Vec2 pull = gravity * dt;
  for (Particle& p : particles_) {
    p.velocity = p.velocity + pull;
    p.position = p.position + p.velocity * dt;
    p.rotation += p.spin * dt;
    p.age += dt;
  }
  // Kept in emission order, so overlapping particles do not swap places.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
  if (rate > 0) {
    owed_ = std::min(owed_ + rate * dt, rate * kMaxOwedSeconds + 1);
    int whole = static_cast<int>(owed_);
    owed_ -= whole;
    burst(whole);
  }
}

}  // namespace lumora
