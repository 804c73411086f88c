/*
 * Gives mission tests an engine they can shut down and start again over the same stored data, with
 * time they set themselves. start() clears the singletons, builds an engine with the test's clock
 * and registers one scene, whose content comes from the function passed to load(). stop() saves
 * the clock's state before it takes the engine down. step() moves clock and frames together, so
 * play time and calendar time agree.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "lobby/diamond_counter.h"
#include "missions/spin_data_manager.h"
#include "missions/watch_ads_mission.h"
#include "monetization/shared_instance.h"
#include "tests/support/temp_dir.h"

namespace lumora::testing {

// A clock the test moves by hand; local time follows TZ unless an offset
// is fixed.
class TestClock final : public Clock {
 public:
  SystemTime now;
  std::optional<std::chrono::minutes> fixedOffset;

  SystemTime utcNow() const override { return now; }
  std::chrono::minutes localOffset(SystemTime at) const override {
    return fixedOffset ? *fixedOffset : zone_.localOffset(at);
  }

 private:
  SystemClock zone_;
};

// Sets TZ for the life of the object.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    // Remembers whether TZ was set at all, so that the destructor can unset it rather than leave
    // it empty.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// An engine over a store file in a temporary folder, restartable on the same
// file, with a hand-moved clock that keeps its moment across restarts.
class MissionsFixture : public ::testing::Test {
 protected:
  MissionsFixture() : dataDir_("lumora-missions") {
    now_ = *Culture().parseMoment("2024-03-07T12:00:00+01:00");
    start();
  }
  ~MissionsFixture() override { stop(); }
  // These statics outlive an engine and would hand the next one objects of the last.
  static void clearStatics() {
    SpinDataManager::Instance.reset();
    WatchAdsMission::Instance.reset();
    WatchAdsMissionInstance::clear();
    DiamondCounter::_instance.reset();
  }
  void start() {
    clearStatics();
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    o.dataDir = dataDir_.str();
    engine = std::make_unique<Engine>(o);
    auto c = std::make_unique<TestClock>();
    // The engine owns the clock; this pointer is valid until stop() frees the engine.
    clock = c.get();
    clock->now = now_;
    clock->fixedOffset = fixedOffset_;
    engine->setClock(std::move(c));
    logs = std::make_unique<LogCapture>(engine->log());
    engine->buildTable().add(1, "TestScene", [this](Scene& s) {
      SceneObject& root = ui::fill(s, nullptr, "Canvas");
      if (builder) builder(s, root);
    });
  }
  void stop() {
    if (!engine) return;
    // Saved first, since the clock goes with the engine.
    now_ = clock->now;
    fixedOffset_ = clock->fixedOffset;
    engine->quit();
    engine->frame(1.0 / 60);
    // The capture is attached to the engine's log, so it has to go before the engine.
    logs.reset();
    engine.reset();
    clearStatics();
  }
  void restart() {
    stop();
    start();
  }
  void load(std::function<void(Scene&, SceneObject&)> b) {
    // Kept over a restart, so a test can load the same scene again by name.
    builder = std::move(b);
    ASSERT_TRUE(engine->loadSceneNow("TestScene"));
  }
  // Frames of dt seconds, with the clock moving along.
  void step(int frames = 1, double dt = 1.0 / 60) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves before the frame, so the frame already sees the new moment.
      clock->now +=
          std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(dt));
      engine->frame(dt);
    }
  }
  void at(const char* moment) { clock->now = *engine->culture().parseMoment(moment); }
  PrefStore& prefs() { return engine->prefs(); }
  int diamonds() { return DiamondCounter::Instance(*engine).Diamonds(); }
  int countLogs(std::string_view text) const {
    int n = 0;
    for (const LogLine& l : logs->lines())
      if (l.text.find(text) != std::string::npos) ++n;
    return n;
  }

  TempDir dataDir_;
  // Carries the moment from stop() to start(), as fixedOffset_ does the offset. While an engine
  // runs, change clock instead, because stop() writes over both.
  SystemTime now_;
  std::optional<std::chrono::minutes> fixedOffset_ = std::chrono::minutes(60);
  std::function<void(Scene&, SceneObject&)> builder;
  std::unique_ptr<Engine> engine;
  TestClock* clock = nullptr;
  std::unique_ptr<LogCapture> logs;
};

}  // namespace lumora::testing
