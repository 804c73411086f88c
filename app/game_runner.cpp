#include "app/game_runner.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/autoplay.h"
#include "engine/data_folder_lock.h"
#include "engine/driver/game_clock.h"
#include "engine/driver/script_player.h"
#include "engine/driver/ui_dump.h"
#include "engine/engine.h"
#include "engine/render/presentation.h"
#include "engine/render/render_system.h"
#include "platform/backend_system.h"
#include "platform/services/game_link_inbox.h"
#include "platform/services/platform_services.h"
#include "scenes/build_table.h"

namespace lumora {

namespace {

// A run with no limit given lasts this long when there is no window to close.
constexpr double kDefaultHeadlessSeconds = 10.0;
// Without a display, plain `lumora` shows the game working by letting the
// bot play headless this long.
constexpr double kNoDisplayAutoplaySeconds = 60.0;

volatile std::sig_atomic_t gInterrupted = 0;
void onInterrupt(int) {
  gInterrupted = 1;
}

const BuildTable::Entry* findScene(const BuildTable& table, const std::string& nameOrIndex) {
  int index = 0;
  auto [end, ec] =
      std::from_chars(nameOrIndex.data(), nameOrIndex.data() + nameOrIndex.size(), index);
  if (ec == std::errc() && end == nameOrIndex.data() + nameOrIndex.size()) return table.find(index);
  return table.find(nameOrIndex);
}

std::string sceneList(const BuildTable& table) {
  std::string out;
  for (const auto& e : table.entries())
    out += fmt::format("{}{} {}", out.empty() ? "" : ", ", e.index, e.name);
  return out;
}

}  // namespace

int runGame(const GameOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(options.dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "lumora: --data-dir: cannot create %s: %s\n", options.dataDir.c_str(),
                 ec.message().c_str());
    return 2;
  }
  if (!options.openLink.empty() && handLinkToRunningGame(options.dataDir, options.openLink)) {
    std::printf("lumora: handed the link to the running game\n");
    return 0;
  }
  // Before anything in the folder is opened, and held until the game ends.
  std::string lockError;
  std::optional<DataFolderLock> folderLock = DataFolderLock::acquire(options.dataDir, lockError);
  if (!folderLock) {
    std::fprintf(stderr, "lumora: %s\n", lockError.c_str());
    return 2;
  }

  EngineOptions engineOptions;
  engineOptions.seed = options.seed;
  engineOptions.dataDir = options.dataDir;
  engineOptions.logLevel = options.logLevel;
  Engine engine(engineOptions);
  if (engine.prefs().locked()) {
    // Running on with empty preferences would show the player a fresh game.
    std::fprintf(stderr, "lumora: the preference store %s; close it and start again\n",
                 engine.prefs().problem().c_str());
    return 2;
  }
  // Before anything keeps a reference to the engine's clock (the embedded
  // backend does), and never replaced afterwards.
  if (options.clockStart) installGameClock(engine, *options.clockStart, options.clockFile);

  registerScenes(engine.buildTable());
  const std::string startName = options.scene.empty() ? kStartSceneName : options.scene;
  const BuildTable::Entry* start = findScene(engine.buildTable(), startName);
  if (!start) {
    std::fprintf(stderr, "lumora: --scene: no scene '%s' in the build table (%s)\n",
                 startName.c_str(), sceneList(engine.buildTable()).c_str());
    return 2;
  }

  if (!options.configFile.empty()) {
    std::string error;
    if (!engine.settings().loadFile(options.configFile, error)) {
      std::fprintf(stderr, "lumora: --config: %s\n", error.c_str());
      return 2;
    }
  }

  if (!options.backendUrl.empty()) engine.settings().backendUrl = options.backendUrl;
  std::string backendError;
  auto backend = BackendSystem::create(engine, options.dataDir, backendError);
  if (!backend) {
    std::fprintf(stderr, "lumora: backend: %s\n", backendError.c_str());
    return 2;
  }
  engine.addSystem(std::make_unique<BackendSystem>(std::move(backend)));
  PlatformServiceOptions serviceOptions;
  serviceOptions.headless = options.headless;
  serviceOptions.dataDir = options.dataDir;
  serviceOptions.notificationPermission = options.notificationPermission;
  if (!options.openLink.empty()) serviceOptions.launchLink = options.openLink;
  installPlatformServices(engine, serviceOptions);

  bool headless = options.headless;
  bool autoplay = options.autoplay;
  std::optional<double> seconds = options.seconds;
  std::string screenshot = options.screenshot;
  PresentationOptions presentation;
  presentation.window = !headless;
  presentation.drawOnDemand = headless;
  presentation.assetDir = LUMORA_ASSET_DIR;
  if (const char* dir = std::getenv("LUMORA_ASSET_DIR"); dir && *dir) presentation.assetDir = dir;
  std::string error;
  if (!installPresentation(engine, presentation, error)) {
    // A plain start asks for nothing but the game: without a display the
    // bot plays it headless instead. A run with its own limits or outputs
    // asked for a window and is refused.
    const bool plain = !options.frames && !options.seconds && options.scene.empty() &&
                       options.screenshot.empty() && options.scriptFile.empty() &&
                       options.dumpUi.empty();
    if (headless || !plain) {
      std::fprintf(
          stderr,
          "lumora: cannot open the game window: %s; run with --headless to play without one\n",
          error.c_str());
      return 1;
    }
    headless = autoplay = true;
    seconds = kNoDisplayAutoplaySeconds;
    screenshot = (std::filesystem::path(options.dataDir) / "autoplay" / "final.png").string();
    std::fprintf(stderr,
                 "lumora: no display to open the game window on (%s); the autoplay bot plays "
                 "%.0f s headless instead\n",
                 error.c_str(), kNoDisplayAutoplaySeconds);
    presentation.window = false;
    presentation.drawOnDemand = true;
    if (!installPresentation(engine, presentation, error)) {
      std::fprintf(stderr, "lumora: cannot draw headless either: %s\n", error.c_str());
      return 1;
    }
  }

  std::unique_ptr<ScriptPlayer> script;
  if (!options.scriptFile.empty()) script = std::make_unique<ScriptPlayer>(engine, options.script);
  // A window runs until it is closed; headless runs need an end: the
  // script's last action, or a default length.
  const bool untilScriptDone = script && headless && !options.frames && !seconds;
  if (headless && !options.frames && !seconds && !script) seconds = kDefaultHeadlessSeconds;

  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  engine.loadSceneNow(start->index);
  engine.log().info(fmt::format("Lumora started in scene {} '{}'", start->index, start->name));
  std::unique_ptr<Autoplay> bot;
  if (autoplay) {
    bot = std::make_unique<Autoplay>(
        engine, (std::filesystem::path(options.dataDir) / "autoplay").string());
    addGameScreens(*bot);
  }

  // Headless frames are as long as the target frame rate says, however fast
  // the machine computes them, so a run of S seconds plays S seconds of game.
  // A window runs on the wall clock, paced by vsync.
  const double frameTime = 1.0 / engine.time().targetFrameRate;
  auto last = std::chrono::steady_clock::now();
  long long frames = 0;
  // Unscaled time played, a stall counting as one capped frame: a script's
  // long absence does not end a run of --seconds.
  double played = 0;
  while (!engine.quitRequested() && !gInterrupted) {
    if (options.frames && frames >= *options.frames) break;
    if (seconds && played + 1e-9 >= *seconds) break;
    if (untilScriptDone && script->done() && frames > 0) break;
    double step = frameTime;
    if (!headless) {
      auto now = std::chrono::steady_clock::now();
      step = std::chrono::duration<double>(now - last).count();
      last = now;
    }
    std::optional<double> stall = script ? script->beforeFrame(step) : std::nullopt;
    if (engine.quitRequested()) break;
    if (bot) bot->beforeFrame();
    if (stall)
      engine.stall(*stall);
    else
      engine.frame(step);
    played += std::min(engine.time().unscaledFrameTime, Time::kMaxFrameTime);
    if (bot) bot->afterFrame();
    ++frames;
  }
  if (bot) {
    std::printf("%s\n", bot->finish().c_str());
    if (!bot->shots().empty()) {
      std::string names;
      for (const auto& [name, path] : bot->shots())
        names += (names.empty() ? "" : ", ") + std::filesystem::path(path).filename().string();
      std::printf("Autoplay screenshots in %s: %s\n",
                  (std::filesystem::path(options.dataDir) / "autoplay").string().c_str(),
                  names.c_str());
    }
  }
  int code = bot && !bot->ok() ? 1 : 0;
  if (const ScriptAction* next = script ? script->next() : nullptr)
    engine.log().warning(
        fmt::format("script: the run ended with {} actions not played, the next at {} s (line {})",
                    script->remaining(), next->at, next->line));
  if (script && script->failures() > 0) code = 2;
  if (!screenshot.empty()) {
    RenderSystem* render = engine.system<RenderSystem>();
    std::error_code dirError;
    if (screenshot != options.screenshot)
      std::filesystem::create_directories(std::filesystem::path(screenshot).parent_path(),
                                          dirError);
    if (!render || !render->saveScreenshot(screenshot, error)) {
      std::fprintf(stderr, "lumora: --screenshot: cannot write %s: %s\n", screenshot.c_str(),
                   error.c_str());
      code = 2;
    } else if (screenshot != options.screenshot) {
      std::printf("Final screenshot: %s\n", screenshot.c_str());
    }
  }
  if (!options.dumpUi.empty()) {
    if (!saveUiDump(engine, options.dumpUi, error)) {
      std::fprintf(stderr, "lumora: --dump-ui: %s\n", error.c_str());
      code = 2;
    }
  }
  engine.quit();
  engine.log().info(fmt::format("Lumora stopped after {} frames ({:.2f} s of game time)", frames,
                                engine.time().gameTime));
  return code;
}

}  // namespace lumora
