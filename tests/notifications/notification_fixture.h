/*
 * Runs the notification managers in a real engine whose clock and platform services are test
 * doubles. The constructor installs the doubles and registers the scenes, but no manager exists
 * until launch loads scene 0. A test can therefore prepare failures, answers or stored preferences
 * first, then launch, raise events on the doubles and step frames to let scene changes happen.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "notifications/notification_manager.h"
#include "notifications/notification_managers.h"
#include "notifications/notification_permission_requester.h"
#include "platform/services/recording_links.h"
#include "platform/services/scripted_notifications.h"

namespace lumora::testing {

// The start-up scene with the managers, and the scenes links lead to, on
// scripted services and a clock standing in 2026.
class NotificationFixture : public ::testing::Test {
 protected:
  NotificationFixture() {
    // 56 years of 365 days are 20440 days, leap days not counted. The time stands still unless a
    // test advances it, so fire times can be compared exactly.
    auto c = std::make_unique<FakeClock>(SystemTime{} + std::chrono::hours(24 * 365 * 56));
    // The engine takes ownership in the next step; the raw pointer stays for tests to move the
    // time.
    clock = c.get();
    engine.setClock(std::move(c));
    Services& s = engine.services();
    local = &s.install<LocalNotifications>(std::make_unique<ScriptedNotifications>());
    push = &s.install<PushMessaging>(std::make_unique<ScriptedPushMessaging>());
    permissions = &s.install<Permissions>(std::make_unique<ScriptedPermissions>());
    links = &s.install<Links>(std::make_unique<RecordingLinks>(engine.log()));
    BuildTable& table = engine.buildTable();
    // The managers are created by this scene alone. The others are empty, since the tests look
    // just at which one is active.
    table.add(0, "Startup", [](Scene& scene) { addNotificationManagers(scene); });
    for (auto [index, name] :
         {std::pair{1, "Game_Lobby"}, {5, "Shop"}, {25, "PromoScreen"}, {26, "GameScene"}})
      table.add(index, name, [](Scene&) {});
  }

  // A failed ASSERT leaves this helper but not the calling test.
  void launch() {
    ASSERT_TRUE(engine.loadSceneNow(0));
    manager = NotificationManager::Instance.get();
    ASSERT_NE(manager, nullptr);
    step();
  }
  void step() { engine.frame(1.0 / 60.0); }
  // Moves to a scene the way the game does, a frame later.
  void goTo(const char* name) {
    ASSERT_TRUE(engine.loadSceneNow(name));
    step();
  }
  std::string scene() { return engine.activeSceneName(); }
  // Compares whole lines, so a line that merely contains the text is not counted.
  int lines(const std::string& text) const {
    int n = 0;
    for (const auto& l : logs.lines()) n += l.text == text;
    return n;
  }
  void message(std::map<std::string, std::string> data,
               std::optional<std::string> title = std::nullopt,
               std::optional<std::string> body = std::nullopt) {
    PushMessage m;
    m.title = std::move(title);
    m.body = std::move(body);
    m.data = std::move(data);
    // The handlers run inside raise, so logs can be checked right after message, while a scene
    // change needs a step.
    push->messageReceived.raise(m);
  }

  Engine engine;
  // Declared after the engine whose log it captures, so that it is destroyed first.
  LogCapture logs{engine.log()};
  // These pointers own nothing. The doubles belong to the engine's services and the manager to its
  // scene object, so manager must not be used once that object is destroyed.
  FakeClock* clock = nullptr;
  ScriptedNotifications* local = nullptr;
  ScriptedPushMessaging* push = nullptr;
  ScriptedPermissions* permissions = nullptr;
  RecordingLinks* links = nullptr;
  NotificationManager* manager = nullptr;
};

}  // namespace lumora::testing
