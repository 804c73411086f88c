/*
 * Measures two separate costs: a frame over 10,000 components whose hook only bumps a counter, so
 * engine overhead dominates, and a preference store's two writes plus a save.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "engine/engine.h"

namespace {

using namespace lumora;

class Counter : public Component {
 public:
  void onFrame() override { ++ticks; }
  long ticks = 0;
};

void BM_FrameWith10kComponents(benchmark::State& state) {
  EngineOptions options;
  options.logLevel = LogLevel::Off;
  Engine engine(options);
  for (int i = 0; i < 10000; ++i) engine.createObject("c").addComponent<Counter>();
  // Runs one frame untimed, so that first-frame work stays out of the results.
  engine.frame(1.0 / 60);
  for (auto _ : state) engine.frame(1.0 / 60);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FrameWith10kComponents)->Unit(benchmark::kMicrosecond);

void BM_PrefStoreSetAndSave(benchmark::State& state) {
  auto dir =
      std::filesystem::temp_directory_path() / ("lumora-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Logger log;
  {
    // The inner scope destroys the store before its directory is removed.
    PrefStore store((dir / "prefs.db").string(), log);
    int i = 0;
    for (auto _ : state) {
      // The rising value makes each save follow a real change; the string repeats.
      store.setInt("Credit", ++i);
      store.setString("lastDate", "2026-12-22");
      benchmark::DoNotOptimize(store.save());
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PrefStoreSetAndSave)->Unit(benchmark::kMicrosecond);

}  // namespace
