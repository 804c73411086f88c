#include <benchmark/benchmark.h>

#include <string>

#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/scene_object.h"

namespace lumora {
namespace {

constexpr int kReels = 5;
constexpr int kSymbols = 12;
constexpr int kRows = 3;

// Moves its strip down a little every step and wraps it, as a spinning reel does.
class Spinner : public Component {
 public:
  float top = 0;
  float bottom = -kSymbols;
  void onPhysicsStep() override {
    Vec3 p = transform().localPosition();
    p.y -= 0.37f;
    if (p.y < bottom) p.y = top;
    transform().setLocalPosition(p);
  }
};

class Reader : public Component {
 public:
  std::string blockName = "...";
  void onContactEnter(Collider& c) override { blockName = c.tag(); }
  void onContactStay(Collider& c) override { blockName = c.tag(); }
};

// Fifteen detectors over five strips of twelve symbols, every strip moving
// every physics step. One frame of 0.02 s is one physics step.
void BM_ReelStripsOverDetectors(benchmark::State& state) {
  EngineOptions options;
  options.logLevel = LogLevel::Off;
  Engine engine(options);
  for (int r = 0; r < kReels; ++r) {
    SceneObject& strip = engine.createObject("Strip" + std::to_string(r));
    strip.transform().setLocalPosition({r * 1.2f, 0, 0});
    strip.addComponent<Spinner>();
    for (int s = 0; s < kSymbols; ++s) {
      SceneObject& symbol = engine.createObject("Symbol", &strip);
      symbol.setTag(std::to_string(s % 8 + 1));
      symbol.transform().setLocalPosition({0, float(s), 0});
      symbol.addComponent<BoxCollider>().size = {1, 0.9f};
    }
    for (int row = 0; row < kRows; ++row) {
      SceneObject& d = engine.createObject("Detector");
      d.transform().setLocalPosition({r * 1.2f, 1.0f + row, 0});
      auto& c = d.addComponent<BoxCollider>();
      c.size = {0.3f, 0.3f};
      c.isTrigger = true;
      d.addComponent<Reader>();
    }
  }
  engine.frame(0.001);  // first frames, no step
  for (auto _ : state) engine.frame(Time::kPhysicsStep);
  state.counters["steps/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReelStripsOverDetectors);

}  // namespace
}  // namespace lumora
