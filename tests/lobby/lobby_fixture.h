#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "lobby/data_manager.h"
#include "lobby/diamond_counter.h"
#include "lobby/lobby_manager.h"
#include "lobby/town_manager.h"
#include "tests/support/temp_dir.h"

namespace lumora::testing {

// An engine whose store is a file in a temporary data folder, so a payment
// that is never saved shows when the file is read again; scenes are made by
// each test.
class LobbyFixture : public ::testing::Test {
 protected:
  LobbyFixture() : dataDir_("lumora-lobby"), engine(options(dataDir_.str())), logs(engine.log()) {
    engine.buildTable().add(1, "TestScene", [this](Scene& s) {
      if (builder) builder(s);
    });
    engine.buildTable().add(2, "Empty", [](Scene&) {});
  }
  ~LobbyFixture() override {
    DiamondCounter::_instance.reset();
    DataManager::Instance.reset();
    LobbyManager::DataManager::Instance.reset();
    LobbyManager::instance.reset();
    LobbyManager::PlayerCoins = 0;
    TownManager::newSession = 0;
  }
  static EngineOptions options(const std::string& dir) {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    o.dataDir = dir;
    return o;
  }
  void load(std::function<void(Scene&)> b) {
    builder = std::move(b);
    ASSERT_TRUE(engine.loadSceneNow("TestScene"));
  }
  void step(int frames = 1, double dt = 1.0 / 60) {
    for (int i = 0; i < frames; ++i) engine.frame(dt);
  }
  void seconds(double s, double dt = 1.0 / 60) {
    const int frames = static_cast<int>(s / dt + 0.5);
    step(frames, dt);
  }
  // What a fresh start of the game would read: the file, not the open store.
  int durableInt(const std::string& key, int fallback = 0) {
    Logger quiet;
    quiet.setThreshold(LogLevel::Off);
    PrefStore reopened(engine.prefs().path(), quiet);
    return reopened.getInt(key, fallback);
  }

  TempDir dataDir_;
  std::function<void(Scene&)> builder;
  Engine engine;
  LogCapture logs;
};

}  // namespace lumora::testing
