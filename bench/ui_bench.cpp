#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "engine/engine.h"
#include "engine/render/presentation.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"
#include "scenes/build_table.h"

namespace {

std::unique_ptr<lumora::Engine> headlessEngine() {
  lumora::EngineOptions o;
  o.logLevel = lumora::LogLevel::Off;
  auto engine = std::make_unique<lumora::Engine>(o);
  lumora::PresentationOptions p;
  p.assetDir = LUMORA_ASSET_DIR;
  std::string error;
  if (!lumora::installPresentation(*engine, p, error)) return nullptr;
  lumora::registerScenes(engine->buildTable());
  return engine;
}

// One whole headless frame of the widget demo: routing, layout, drawing.
void BM_DemoSceneFrame(benchmark::State& state) {
  auto engine = headlessEngine();
  if (!engine) return state.SkipWithError("no headless renderer");
  engine->loadSceneNow("WidgetDemo");
  engine->advance(0.2);  // warm the picture and text caches
  for (auto _ : state) engine->frame(1.0 / 60);
}
BENCHMARK(BM_DemoSceneFrame)->Unit(benchmark::kMicrosecond);

// The same frame without pixels: routing, layout, widgets and the interface
// pass, which is what a headless run costs beyond the software rasteriser.
void BM_DemoSceneFrameWithoutDrawing(benchmark::State& state) {
  lumora::EngineOptions o;
  o.logLevel = lumora::LogLevel::Off;
  lumora::Engine engine(o);
  engine.addSystem(std::make_unique<lumora::UiSystem>(engine));
  lumora::registerScenes(engine.buildTable());
  engine.loadSceneNow("WidgetDemo");
  engine.advance(0.2);
  for (auto _ : state) engine.frame(1.0 / 60);
}
BENCHMARK(BM_DemoSceneFrameWithoutDrawing)->Unit(benchmark::kMicrosecond);

// 200 labels whose text changes every frame: every one is rasterised again.
void BM_ChangingLabels(benchmark::State& state) {
  auto engine = headlessEngine();
  if (!engine) return state.SkipWithError("no headless renderer");
  std::vector<lumora::TextLabel*> labels;
  engine->buildTable().add(100, "Labels", [](lumora::Scene& s) {
    for (int i = 0; i < 200; ++i)
      lumora::ui::label(s, nullptr, fmt::format("L{}", i),
                        {-800.0f + (i % 10) * 180, -500.0f + (i / 10) * 50}, {170, 45}, "0", 28);
  });
  engine->loadSceneNow("Labels");
  labels = engine->findComponents<lumora::TextLabel>();
  long long n = 0;
  for (auto _ : state) {
    ++n;
    for (auto* l : labels) l->setText(fmt::format("{:L}", n * 1000 + 7));
    engine->frame(1.0 / 60);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(labels.size()));
}
BENCHMARK(BM_ChangingLabels)->Unit(benchmark::kMicrosecond);

}  // namespace
