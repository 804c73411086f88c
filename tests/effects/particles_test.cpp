/*
 * Drives particle emitters by advancing an engine's clock by hand, then reads the live particles
 * back and compares them with values worked out from the settings. Wherever a test needs an exact
 * answer it first switches off the random parts, such as speed range, spread and lifetime jitter.
 * The last test goes all the way through the renderer, saves a screenshot and checks single pixels
 * of it.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/camera2d.h"
#include "engine/effects/particles.h"
#include "engine/engine.h"
#include "engine/render/presentation.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_builder.h"

namespace lumora {
namespace {

EngineOptions seeded(std::uint32_t seed) {
  EngineOptions o;
  o.seed = seed;
  o.logLevel = LogLevel::Off;
  return o;
}

class ParticleTest : public ::testing::Test {
 protected:
  ParticleTest() : engine(seeded(7)) {}
  // Takes the engine as a parameter because the seed test also needs emitters on short-lived
  // engines of its own.
  ParticleEmitter& emitter(Engine& e) {
    return e.createObject("Burst").addComponent<ParticleEmitter>();
  }
  Engine engine;
};

TEST_F(ParticleTest, ABurstFliesUnderGravityAndDiesAtTheEndOfItsLife) {
  ParticleEmitter& e = emitter(engine);
  // Equal speed limits, no spread and no jitter make all 50 particles alike, so looking at the
  // first is enough. Half way through a life of 1 s it has moved 100 × 0.5 = 50 sideways, its
  // scale is midway between 1 and 3, and green and alpha have dropped to 0.5.
  e.speedMin = e.speedMax = 100;
  e.direction = 0;
  e.spread = 0;
  e.gravity = {0, -200};
  e.lifetime = 1;
  e.lifetimeJitter = 0;
  e.startScale = 1;
  e.endScale = 3;
  e.startColor = {1, 1, 0, 1};
  e.endColor = {1, 0, 0, 0};
  e.burst(50);
  ASSERT_EQ(e.liveCount(), 50u);
  engine.advance(0.5, 0.01);
  const Particle& p = e.particles().front();
  EXPECT_NEAR(p.position.x, 50, 0.5);
  // The exact fall is 0.5 × 200 × 0.5² = 25. The tolerance of 1.5 leaves room for the error of
  // moving in steps of 0.01 s.
  EXPECT_NEAR(p.position.y, -0.5f * 200 * 0.25f, 1.5);  // falls like a thrown stone
  EXPECT_NEAR(e.scaleOf(p), 2, 0.02);
  Color half = e.colorOf(p);
  EXPECT_NEAR(half.g, 0.5f, 0.01);
  EXPECT_NEAR(half.a, 0.5f, 0.01);
  // Brings the total to 1.01 s, just past the lifetime, so rounding in the summed steps can't
  // leave a particle alive.
  engine.advance(0.51, 0.01);
  EXPECT_EQ(e.liveCount(), 0u);
}

TEST_F(ParticleTest, BurstsRespectTheCapAndHidingClearsThem) {
  ParticleEmitter& e = emitter(engine);
  e.maxParticles = 30;
  e.burst(20);
  // Only 10 of these 20 fit under the cap of 30, and the negative burst after it must neither add
  // nor remove any.
  e.burst(20);
  e.burst(-5);
  EXPECT_EQ(e.liveCount(), 30u);
  e.object().setShown(false);
  EXPECT_EQ(e.liveCount(), 0u);
  // A burst on a hidden emitter must not be saved up and appear once the object is shown again.
  e.burst(10);
  engine.advance(0.1);
  e.object().setShown(true);
  EXPECT_EQ(e.liveCount(), 0u);
}

TEST_F(ParticleTest, ASteadyRateEmitsOnGameTime) {
  ParticleEmitter& e = emitter(engine);
  e.rate = 100;
  // Longer than the whole test, so no particle dies and the live count equals the number emitted:
  // 100 after one second, none added at time scale 0, and 30 more from the 0.3 s frame.
  e.lifetime = 10;
  engine.advance(1, 1.0 / 60);
  EXPECT_NEAR(static_cast<double>(e.liveCount()), 100, 2);
  engine.setTimeScale(0);
  engine.advance(1);
  EXPECT_NEAR(static_cast<double>(e.liveCount()), 100, 2);
  engine.setTimeScale(1);
  engine.frame(0.3);  // a long frame adds its share, no more
  EXPECT_NEAR(static_cast<double>(e.liveCount()), 130, 2);
}

TEST_F(ParticleTest, TheSameSeedThrowsTheSameBurst) {
  auto run = [this](std::uint32_t seed) {
    // A fresh engine for each run, so its random numbers start from the seed and not from where an
    // earlier run left off.
    Engine other(seeded(seed));
    ParticleEmitter& e = emitter(other);
    e.emitArea = {200, 20};
    e.spinMax = 90;
    e.burst(40);
    other.advance(0.3);
    std::vector<float> xs;
    for (const Particle& p : e.particles()) xs.insert(xs.end(), {p.position.x, p.rotation, p.life});
    return xs;
  };
  EXPECT_EQ(run(11), run(11));
  EXPECT_NE(run(11), run(12));
  for (float spread : {0.0f, 90.0f}) {
    ParticleEmitter& e = emitter(engine);
    e.direction = 90;
    e.spread = spread;
    // Without gravity a particle keeps the direction it was thrown in, so its velocity still shows
    // the angle. Spread is the full width of the fan: 90 around direction 90 allows 45 to 135.
    e.gravity = {};
    e.burst(100);
    engine.frame(0.1);
    for (const Particle& p : e.particles()) {
      float angle = std::atan2(p.velocity.y, p.velocity.x) * 180 / 3.14159265f;
      EXPECT_NEAR(angle, 90, spread / 2 + 1e-3);
    }
  }
}

// Both spaces go through the drawing system: a canvas burst over a panel,
// a world burst through the camera.
TEST(ParticleDrawing, CanvasAndWorldParticlesReachThePicture) {
  Engine engine(seeded(3));
  PresentationOptions options;
  options.assetDir = LUMORA_ASSET_DIR;
  std::string error;
  ASSERT_TRUE(installPresentation(engine, options, error)) << error;
  engine.createObject("Camera").addComponent<Camera2D>().background = Color::black();
  Scene& scene = engine.activeScene();
  SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
  ui::panel(scene, &canvas, "Panel", {-480, 0}, {600, 600}, Color::rgba8(0, 0, 255));
  auto still = [](ParticleEmitter& e, Color c) {
    // No movement and one colour for the whole life, so the pixel checks can expect exact values.
    e.speedMin = e.speedMax = 0;
    e.gravity = {};
    e.lifetime = 10;
    e.startColor = e.endColor = c;
  };
  // Canvas (-480, 0) from the centre is window pixel (320, 360) at 1280×720.
  ParticleEmitter& overUi =
      ui::rect(scene, &canvas, "Coins", {-480, 0}, {10, 10}).addComponent<ParticleEmitter>();
  still(overUi, {1, 0, 0, 1});
  // Reaches 75 pixels from the centre, so the check at (320, 180) is outside the particle but
  // still on the panel, which spans 60 to 660 from top to bottom.
  overUi.size = 150;
  overUi.burst(1);
  // World (3, 0) with the default camera is window pixel (856, 360).
  SceneObject& world = engine.createObject("Sparks");
  world.transform().setLocalPosition({3, 0, 0});
  ParticleEmitter& sparks = world.addComponent<ParticleEmitter>();
  sparks.space = ParticleSpace::World;
  still(sparks, {0, 1, 0, 1});
  // Three units are 216 pixels from the centre, so one unit is 72. The spark ends near x = 892,
  // and x = 1000 shows the bare background.
  sparks.size = 1;
  sparks.burst(1);
  engine.frame(1.0 / 60);

  auto path = (std::filesystem::temp_directory_path() / "lumora-particles-test.png").string();
  ASSERT_TRUE(engine.system<RenderSystem>()->saveScreenshot(path, error)) << error;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr);
  // Converts to a known 32-bit layout, so that the pixel reads and colour masks hold whatever
  // format the image was loaded in.
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  // Removed before the next ASSERT, which would otherwise leave the file behind when it fails.
  std::filesystem::remove(path);
  ASSERT_NE(shot, nullptr);
  auto at = [&](int x, int y) {
    // The pitch is the row length in bytes and may include padding, so it is divided by 4 to step
    // in pixels.
    return static_cast<Uint32*>(shot->pixels)[y * shot->pitch / 4 + x];
  };
  EXPECT_EQ(at(320, 360) & 0xFFFFFF, 0xFF0000u);  // the particle, over the blue panel
  EXPECT_EQ(at(320, 180) & 0xFFFFFF, 0x0000FFu);  // the panel beyond it
  EXPECT_EQ(at(856, 360) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(at(1000, 360) & 0xFFFFFF, 0x000000u);
  SDL_FreeSurface(shot);
}

}  // namespace
}  // namespace lumora
