// The frame budget: the busiest frame of each kind of scene, as the game runs
// it (its backend and platform services on a fresh data folder, headless at
// 1280x720), timed one frame of 1/60 s per iteration.
//
// drawn:0 is the headless game as it plays: everything but the software
// rasteriser, which it runs only for screenshots. drawn:1 rasterises every
// frame into memory, as a window would before presenting.
//
// Besides the mean CPU time per frame, each run reports its worst frame
// (worst_us, thread CPU time), the share of frames over 1 ms (over_1ms) and
// how many objects the scene had.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/presentation.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_system.h"
#include "minigames/runner/runner_game.h"
#include "platform/backend_system.h"
#include "platform/services/platform_services.h"
#include "scenes/build_table.h"
#include "slot/slot_game.h"
#include "themed/slot_game_manager.h"

namespace {

using namespace lumora;

constexpr double kFrame = 1.0 / 60;

double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The game as lumora starts it, minus the window and the command line.
class Game {
 public:
  explicit Game(bool drawn) {
    static int sessions = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("lumora-frames-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    EngineOptions o;
    o.seed = 7;
    o.dataDir = dir_.string();
    o.logLevel = LogLevel::Off;
    engine_ = std::make_unique<Engine>(o);
    logs_ = std::make_unique<LogCapture>(engine_->log());
    registerScenes(engine_->buildTable());
    auto backend = BackendSystem::create(*engine_, dir_.string(), problem_);
    if (!backend) return;
    engine_->addSystem(std::make_unique<BackendSystem>(std::move(backend)));
    PlatformServiceOptions services;
    services.headless = true;
    services.dataDir = dir_.string();
    installPlatformServices(*engine_, services);
    PresentationOptions p;
    p.assetDir = LUMORA_ASSET_DIR;
    p.drawOnDemand = !drawn;
    if (!installPresentation(*engine_, p, problem_)) return;
    // Start-up as a player's: the persistent managers (adverts, store, music,
    // banner) come up and the loading screen goes on to the lobby.
    engine_->loadSceneNow(kStartSceneName);
    seconds(3.0);
    if (engine_->activeSceneName() != kLobbySceneName) {
      problem_ = "start-up did not reach the lobby";
      return;
    }
    // The notification question stands over every scene until answered.
    for (int i = 0; i < 300 && !engine_->findObject("ConsentAllow"); ++i) engine_->frame(kFrame);
    if (!ui().tap("ConsentAllow")) {
      problem_ = "no notification question to answer";
      return;
    }
    seconds(0.2);
    ready_ = true;
  }
  // Goes on to a scene as a button would, and lets it settle.
  bool open(const std::string& scene, double settle) {
    engine_->loadScene(scene);
    seconds(settle);
    return engine_->activeSceneName() == scene;
  }
  ~Game() {
    logs_.reset();
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  Engine& engine() { return *engine_; }
  bool ready() const { return ready_; }
  const std::string& problem() const { return problem_; }
  UiSystem& ui() { return *engine_->system<UiSystem>(); }
  void seconds(double s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) engine_->frame(kFrame);
  }
  // The first error logged, or empty: a scene that fails to set up would
  // otherwise be timed doing nothing.
  std::string firstError() const {
    for (const LogLine& line : logs_->lines())
      if (line.level == LogLevel::Error) return line.text;
    return {};
  }
  std::size_t objects() const {
    std::size_t n = 0;
    auto count = [&n](const SceneObject& o, auto& self) -> void {
      ++n;
      for (const auto& c : o.children()) self(*c, self);
    };
    for (Scene* scene : {&engine_->activeScene(), &engine_->persistentScene()})
      for (const auto& root : scene->roots()) count(*root, count);
    return n;
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<LogCapture> logs_;
  std::string problem_;
  bool ready_ = false;
};

// Times one frame per iteration; `between` runs before each frame, untimed
// work being the caller's to pause. Fails the run on an error logged.
template <typename Between>
void timeFrames(benchmark::State& state, Game& game, Between between) {
  double worst = 0;
  long long over = 0;
  for (auto _ : state) {
    between();
    const double before = threadCpuMicros();
    game.engine().frame(kFrame);
    const double took = threadCpuMicros() - before;
    worst = std::max(worst, took);
    over += took > 1000;
  }
  state.counters["worst_us"] = worst;
  state.counters["over_1ms"] =
      benchmark::Counter(static_cast<double>(over), benchmark::Counter::kAvgIterations);
  state.counters["objects"] = static_cast<double>(game.objects());
  if (std::string error = game.firstError(); !error.empty())
    state.SkipWithError(("logged an error: " + error).c_str());
}

// Drawn frames are slow: they get longer runs, so that each covers a few
// seconds of play (a win cycle, a spin or two) as the undrawn ones do.
#define FRAMES(name)                                                        \
  BENCHMARK(name)->ArgName("drawn")->Arg(0)->Unit(benchmark::kMicrosecond); \
  BENCHMARK(name)->ArgName("drawn")->Arg(1)->MinTime(5)->Unit(benchmark::kMicrosecond)

// The lobby with every panel over it open at once (the welcome, the picker
// panels, the wheel, missions, daily reward, statistics, settings, the login
// panel, the memory match and the rest), over the main screen and its top bar.
void BM_LobbyAllPanels(benchmark::State& state) {
  Game game(state.range(0) != 0);
  if (!game.ready()) return state.SkipWithError(game.problem().c_str());
  Engine& e = game.engine();
  game.seconds(1.5);
  SceneObject* canvas = e.findObject("Canvas");
  SceneObject* main = canvas ? canvas->findChild("MainUIScreen") : nullptr;
  if (!main) return state.SkipWithError("no lobby main screen");
  main->setShown(true);
  // The panels are the canvas's and the main screen's hidden children.
  int opened = 0;
  for (SceneObject* parent : {canvas, main})
    for (const auto& child : parent->children()) {
      // Loading screens cover the lobby only while it is being left.
      if (child->shownSelf() || child->name().starts_with("Loading")) continue;
      child->setShown(true);
      ++opened;
    }
  game.seconds(0.5);
  timeFrames(state, game, [] {});
  state.counters["panels"] = opened;
}
FRAMES(BM_LobbyAllPanels);

// BellNZurudud paying a big win, again every 3 s, with its coin showers
// restarted every 0.5 s so that coins are always in flight: the canvas burst
// and the flying coin bodies, the big-win banner and the counting win label.
void BM_ThemedMachineWin(benchmark::State& state) {
  Game game(state.range(0) != 0);
  if (!game.ready()) return state.SkipWithError(game.problem().c_str());
  Engine& e = game.engine();
  if (!game.open("BellNZurudud", 1.5)) return state.SkipWithError("BellNZurudud did not open");
  SlotGameManager* machine = e.findComponent<SlotGameManager>();
  if (!machine) return state.SkipWithError("no machine controller");
  long long frame = 0;
  int bigWins = 0;
  auto between = [&] {
    if (frame % 180 == 90 && e.findObject("BigWin")) ++bigWins;
    if (frame % 180 == 0) {
      // What the pay lines leave when a stop wins big.
      SlotGameManager::winamountN = 10;
      SlotGameManager::win = 1;
    }
    if (frame % 30 == 15) {
      machine->MoreCoins();
      machine->MoreCoins2();
    }
    ++frame;
  };
  for (int i = 0; i < 120; ++i) {
    between();
    e.frame(kFrame);
  }
  timeFrames(state, game, between);
  if (bigWins == 0) state.SkipWithError("the big win was not shown");
}
FRAMES(BM_ThemedMachineWin);

// The kit's fruit machine on auto-spin over all its lines: reels running,
// stopping, win lines and badges shown in turn.
void BM_KitMachineAutoSpin(benchmark::State& state) {
  Game game(state.range(0) != 0);
  if (!game.ready()) return state.SkipWithError(game.problem().c_str());
  if (!game.open("SlotGame", 1.0)) return state.SkipWithError("SlotGame did not open");
  Kiro::SlotGame* machine = Kiro::SlotGame::instance.get();
  if (!machine) return state.SkipWithError("no kit machine");
  // Lines one by one: Max Lines shows an interstitial advert first.
  const auto allLines = static_cast<std::int32_t>(machine->Lines.size());
  for (int i = 0; i < 100 && machine->Line < allLines; ++i) {
    if (!game.ui().tap("btnLines")) return state.SkipWithError("no lines button");
    game.seconds(0.1);
  }
  if (machine->Line < allLines) return state.SkipWithError("not all lines could be bet");
  if (!game.ui().tap("toggleAutoSpin")) return state.SkipWithError("no auto-spin toggle");
  game.seconds(2.0);
  int spins = 0;
  auto counting = machine->SpinEndCallback.add([&spins] { ++spins; });
  timeFrames(state, game, [&] {
    if (machine->Gold < machine->TotalBet * 2) machine->Gold += 100000;
  });
  machine->SpinEndCallback.remove(counting);
  state.counters["spins"] = spins;
  // A spin lasts a few seconds: the short first trials finish none.
  if (spins == 0 && state.iterations() >= 600)
    state.SkipWithError("the machine never finished a spin");
}
FRAMES(BM_KitMachineAutoSpin);

// Seconds until the nearest obstacle reaches the runner; below zero when none
// is coming. The bot's rule, so that runs last.
float obstacleIn(Engine& e, const Player& player) {
  const float front = player.transform().worldPosition().x + 0.3f;
  float best = -1;
  for (SceneObject* part : e.findAllWithTag("obs")) {
    const float gap = part->transform().worldPosition().x - 0.45f - front;
    if (gap < -0.1f) continue;
    const float in = std::max(0.0f, gap) / 6.0f;
    if (best < 0 || in < best) best = in;
  }
  return best;
}

// The runner in play: obstacles and backgrounds streaming past, coins, the
// player jumping over what comes; a run that ends is restarted, untimed.
void BM_RunnerInPlay(benchmark::State& state) {
  Game game(state.range(0) != 0);
  if (!game.ready()) return state.SkipWithError(game.problem().c_str());
  Engine& e = game.engine();
  if (!game.open("Game", 3.0)) return state.SkipWithError("the runner did not open");
  int restarts = 0;
  auto between = [&] {
    Player* p = e.findComponent<Player>();
    if (p && p->isDead) {
      state.PauseTiming();
      ++restarts;
      e.loadSceneNow("Game");
      game.seconds(3.0);
      state.ResumeTiming();
      p = e.findComponent<Player>();
    }
    if (p && p->isGrounded) {
      const float in = obstacleIn(e, *p);
      if (in >= 0 && in <= 0.3f) {
        e.input().pressKey(Key::Space);
        e.input().releaseKey(Key::Space);
      }
    }
  };
  if (!e.findComponent<Player>()) return state.SkipWithError("no runner");
  timeFrames(state, game, between);
  state.counters["restarts"] = restarts;
}
FRAMES(BM_RunnerInPlay);

}  // namespace
