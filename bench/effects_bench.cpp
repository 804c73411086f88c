#include <benchmark/benchmark.h>

#include "engine/effects/particles.h"
#include "engine/effects/tween.h"
#include "engine/engine.h"

namespace {

lumora::EngineOptions quiet() {
  lumora::EngineOptions o;
  o.seed = 1;
  o.logLevel = lumora::LogLevel::Off;
  return o;
}

// A frame with 1,000 live particles, undrawn: the emitter's share of a
// coin shower, with a steady rate replacing those that die.
void BM_ThousandLiveParticlesFrame(benchmark::State& state) {
  lumora::Engine engine(quiet());
  auto& e = engine.createObject("Shower").addComponent<lumora::ParticleEmitter>();
  e.lifetime = 1;
  e.lifetimeJitter = 0;
  e.rate = 1000;
  e.burst(1000);
  engine.advance(1);
  for (auto _ : state) engine.frame(1.0 / 60);
  state.counters["live"] = static_cast<double>(e.liveCount());
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandLiveParticlesFrame)->Unit(benchmark::kMicrosecond);

// The same frame with no effects, to read the particles' share off.
void BM_EmptyFrame(benchmark::State& state) {
  lumora::Engine engine(quiet());
  engine.createObject("Nothing");
  for (auto _ : state) engine.frame(1.0 / 60);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// 100 objects each pulsing in a ping-pong tween (a lobby of glowing cards).
void BM_HundredPingPongTweensFrame(benchmark::State& state) {
  lumora::Engine engine(quiet());
  for (int i = 0; i < 100; ++i) {
    lumora::TweenSpec plan;
    plan.property = lumora::TweenProperty::Scale;
    plan.to = {1.1f, 1.1f, 1};
    plan.seconds = 0.6;
    plan.ease = lumora::Ease::QuadInOut;
    plan.loop = lumora::TweenLoop::PingPong;
    lumora::Tweens::of(engine.createObject("Glow")).start(plan);
  }
  for (auto _ : state) engine.frame(1.0 / 60);
}
BENCHMARK(BM_HundredPingPongTweensFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
