#pragma once

#include <cstdint>
#include <random>

namespace lumora {

// The engine's uniform random numbers. Seeded from the command line's --seed
// for repeatable runs, else from the system.
class Random {
 public:
  Random() : Random(std::random_device{}()) {}
  explicit Random(std::uint32_t seed) : engine_(seed) {}

  void seed(std::uint32_t s) { engine_.seed(s); }
  // An integer in [min, max); min when the range is empty.
  int range(int min, int max) {
    if (max <= min) return min;
    std::uniform_int_distribution<std::int64_t> d(min, static_cast<std::int64_t>(max) - 1);
    return static_cast<int>(d(engine_));
  }
  // A float in [min, max], both ends included.
  float range(float min, float max) {
    if (max <= min) return min;
    double u = static_cast<double>(engine_()) / static_cast<double>(std::mt19937::max());
    float v = static_cast<float>(min + (static_cast<double>(max) - min) * u);
    return v > max ? max : v;
  }
  // A float in [0, 1].
  float value() { return range(0.0f, 1.0f); }
  std::uint32_t next() { return engine_(); }

 private:
  std::mt19937 engine_;
};

}  // namespace lumora
