#pragma once

#include <string>
#include <vector>

#include "engine/animation/animation_system.h"
#include "engine/math.h"

namespace lumora {

// Where an emitter's particles live and are drawn. Canvas: in the emitter's
// widget rectangle (it needs a UiRect), drawn in hierarchy order with the
// widgets, so a burst shows over the panels before it; units are canvas
// units. World: in world units around the emitter's object, drawn through
// the 2D camera by sort order with the sprites.
enum class ParticleSpace { Canvas, World };

struct Particle {
  Vec2 position;  // in the emitter's local space
  Vec2 velocity;  // units per second
  float age = 0, life = 1;
  float rotation = 0, spin = 0;  // degrees, degrees per second
};

// Bursts of small pictures thrown out with a speed and direction, pulled by
// gravity, changing colour (a fade is a colour ending at alpha 0) and scale
// over their life. Advanced on game time in the animate stage, drawn by the
// drawing system; random draws come from the engine's Random, so a seeded
// run repeats. Hiding the object clears its particles.
class ParticleEmitter : public Animated {
 public:
  ParticleSpace space = ParticleSpace::Canvas;
  std::string sprite;  // empty: squares of the colour
  float size = 40;     // a particle's side at scale 1
  float lifetime = 1.2f;
  float lifetimeJitter = 0.25f;  // each life varies by up to this fraction
  float speedMin = 300, speedMax = 700;
  float direction = 90;  // degrees, 0 to the right, 90 up
  float spread = 360;    // width of the cone around the direction, degrees
  Vec2 gravity{0, -900};
  Vec2 emitArea{0, 0};  // particles start anywhere in this box around the centre
  float startScale = 1, endScale = 1;
  Color startColor = Color::white();
  Color endColor{1, 1, 1, 0};
  float spinMax = 0;  // each particle turns at up to this rate either way
  float rate = 0;     // particles per second emitted while shown; 0: bursts only
  int sortOrder = 0;  // world space only
  std::size_t maxParticles = 4096;

  // Emits count particles at once (as many as fit under maxParticles);
  // nothing while the emitter is hidden or disabled.
  void burst(int count);
  void clear() { particles_.clear(); }
  std::size_t liveCount() const { return particles_.size(); }
  const std::vector<Particle>& particles() const { return particles_; }
  // How far through its life a particle is, 0 to 1.
  static float progress(const Particle& p) { return p.life > 0 ? clamp01(p.age / p.life) : 1; }
  Color colorOf(const Particle& p) const;
  float scaleOf(const Particle& p) const { return lerp(startScale, endScale, progress(p)); }

  void advance(float dt) override;
  void onHide() override { clear(); }

 private:
  void emitOne();
  std::vector<Particle> particles_;
  double owed_ = 0;  // fraction of a particle the rate has accrued
};

}  // namespace lumora
