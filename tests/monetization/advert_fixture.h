#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "engine/engine.h"
#include "monetization/ad_manager.h"
#include "monetization/advert_managers.h"
#include "monetization/app_open_ad_manager.h"
#include "monetization/shared_instance.h"
#include "platform/ads/scripted_ad_service.h"

namespace lumora::testing {

// Stand-ins for the advert missions and the diamond exchange, registered as
// their shared instances the way the real components will be.
class FakeWatchAdsMission : public Component, public AdWatchCounter {
 public:
  int* watched = nullptr;
  void onCreate() override { WatchAdsMissionInstance::set(*this); }
  void OnAdWatched() override { ++*watched; }
};

class FakeConverter : public Component, public CoinConversionEffect {
 public:
  int* conversions = nullptr;
  void onCreate() override { DiamondToCoinConverterInstance::set(*this); }
  void TryConvertDiamondsToCoins() override { ++*conversions; }
};

// Puts the engine's preferences in a file of a temporary folder, so that a
// test sees what was saved and not only what was written.
class SavedPrefs {
 public:
  explicit SavedPrefs(Engine& engine)
      : engine_(engine),
        dir_(std::filesystem::temp_directory_path() /
             ("lumora-adverts-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir_);
    engine.setPrefs(std::make_unique<PrefStore>(file(), engine.log()));
  }
  ~SavedPrefs() {
    engine_.setPrefs(std::make_unique<PrefStore>("", engine_.log()));
    std::filesystem::remove_all(dir_);
  }
  // What the next start of the game would read.
  int savedInt(const std::string& key) const {
    Logger quiet;
    quiet.setThreshold(LogLevel::Off);
    PrefStore reopened(file(), quiet);
    return reopened.getInt(key, -1);
  }

 private:
  std::string file() const { return (dir_ / "prefs.db").string(); }
  Engine& engine_;
  std::filesystem::path dir_;
};

// The start-up scene with the managers, the lobby (index 1, with the
// missions panel when asked) and a machine scene, on a scripted service.
class AdvertFixture : public ::testing::Test {
 protected:
  AdvertFixture() {
    ads = &engine.addSystem(std::make_unique<ScriptedAdService>(engine));
    auto c = std::make_unique<FakeClock>(SystemTime{} + std::chrono::hours(24 * 365 * 56));
    clock = c.get();
    engine.setClock(std::move(c));
    engine.buildTable().add(0, "Startup", [](Scene& s) { addAdvertManagers(s); });
    engine.buildTable().add(1, "Game_Lobby", [this](Scene& s) {
      ++lobbyBuilds;
      if (lobbyHasMissions) {
        s.createObject("Missions").addComponent<FakeWatchAdsMission>().watched = &adsWatched;
        s.createObject("DiamondExchange").addComponent<FakeConverter>().conversions = &conversions;
      }
    });
    engine.buildTable().add(2, "BellNZurudud", [](Scene&) {});
  }

  void launch(int firstPlay = 0) {
    engine.prefs().setInt("first_play", firstPlay);
    ASSERT_TRUE(engine.loadSceneNow(0));
    manager = AdManager::Instance.get();
    appOpen = AppOpenAdManager::Instance.get();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(appOpen, nullptr);
  }
  void step() { engine.frame(1.0 / 60.0); }
  // Answers the waiting load of the format and lets the answer arrive.
  void fill(AdFormat format) {
    ASSERT_TRUE(ads->answer(format));
    step();
  }
  int loads(AdFormat format) const { return ads->loadRequests(format); }
  bool lineStarting(const std::string& prefix) const {
    for (const auto& l : logs.lines())
      if (l.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  int lines(const std::string& text) const {
    int n = 0;
    for (const auto& l : logs.lines()) n += l.text == text;
    return n;
  }

  Engine engine;
  LogCapture logs{engine.log()};
  ScriptedAdService* ads = nullptr;
  FakeClock* clock = nullptr;
  AdManager* manager = nullptr;
  AppOpenAdManager* appOpen = nullptr;
  int lobbyBuilds = 0;
  int adsWatched = 0;
  int conversions = 0;
  bool lobbyHasMissions = false;
};

}  // namespace lumora::testing
