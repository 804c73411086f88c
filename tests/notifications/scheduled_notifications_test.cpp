/*
 * Tests reminders that survive the end of the game by being kept in a JSON file. send stores a
 * reminder, and poll compares its time with the fake clock and passes due ones to a display that
 * records and logs them. Calling open again stands for a restart: a new service reads the file
 * that the previous one left. Taps on the display come back through the service and are collected
 * in taps.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "platform/services/scheduled_notifications.h"

namespace lumora::testing {
namespace {

using std::chrono::minutes;

// Schedules kept in a file of a temporary folder, reopened as a later start
// of the game would.
class ScheduledNotificationsTest : public ::testing::Test {
 protected:
  // The test's name in the path gives each test its own folder, even within one process. open
  // comes last, because it needs the emptied folder to exist.
  ScheduledNotificationsTest()
      : dir(std::filesystem::temp_directory_path() /
            ("lumora-notify-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    open();
  }
  ~ScheduledNotificationsTest() override { std::filesystem::remove_all(dir); }

  void open() {
    // The old service goes first, so that two never work on the same file. Its display goes with
    // it, which is why display is pointed at the new one; taps keeps what was collected before.
    service.reset();
    auto d = std::make_unique<LoggedNotificationDisplay>(log);
    display = d.get();
    service = std::make_unique<ScheduledNotifications>(clock, log, dir / "notifications.json",
                                                       std::move(d));
    service->tapped.add([this](const std::string& data) { taps.push_back(data); });
  }
  // The time counts from the fake clock at the moment of the call, so a reminder in 0 minutes is
  // due at the next poll.
  LocalNotification reminder(minutes in, std::string title = "Spin") {
    LocalNotification n;
    n.title = std::move(title);
    n.text = "ready";
    n.fireTime = clock.utcNow() + in;
    n.intentData = "OpenApp";
    return n;
  }

  std::filesystem::path dir;
  Logger log;
  LogCapture logs{log};
  FakeClock clock{SystemTime{} + std::chrono::hours(24 * 365 * 56)};
  // Declared after the log and the clock it is given, so that it is destroyed before them.
  std::unique_ptr<ScheduledNotifications> service;
  LoggedNotificationDisplay* display = nullptr;
  std::vector<std::string> taps;
};

TEST_F(ScheduledNotificationsTest, AReminderIsShownWhenDueAndItsTapHandsBackItsData) {
  service->send("reward_notifications", reminder(minutes(60)));
  // At 59 minutes nothing is shown, while at exactly 60 the reminder is due.
  clock.advance(minutes(59));
  service->poll();
  EXPECT_TRUE(display->shown().empty());
  clock.advance(minutes(1));
  service->poll();
  ASSERT_EQ(display->shown().size(), 1u);
  EXPECT_TRUE(service->pending().empty());
  EXPECT_TRUE(logs.contains("Notification (no notification server to show it): Spin - ready"));

  ASSERT_TRUE(display->tap(display->shown()[0].handle));
  EXPECT_EQ(taps, std::vector<std::string>{"OpenApp"});
  EXPECT_TRUE(display->shown().empty());
}

TEST_F(ScheduledNotificationsTest, ADueReminderOutlivesTheRunWithinItsHourOnly) {
  service->send("", reminder(minutes(60), "soon"));
  service->send("", reminder(minutes(10), "stale"));
  service->send("", reminder(minutes(300), "later"));
  open();  // the game closed and started again
  EXPECT_EQ(service->pending().size(), 3u);
  // At minute 90 "soon", due at 60, is 30 minutes late and still shown; "stale", due at 10, is 80
  // minutes late and dropped; "later", due at 300, goes on waiting.
  clock.advance(minutes(90));
  open();
  service->poll();
  ASSERT_EQ(display->shown().size(), 1u);
  EXPECT_EQ(display->shown()[0].notification.title, "soon");
  EXPECT_TRUE(logs.contains(
      "Dropped the notification \"stale\" due at 2025-12-18T00:10:00Z: more than an hour late"));
  // Another restart checks the file: neither the shown nor the dropped reminder may come back from
  // it.
  open();
  ASSERT_EQ(service->pending().size(), 1u);
  EXPECT_EQ(service->pending()[0].title, "later");
}

TEST_F(ScheduledNotificationsTest, CancelAllRemovesTheScheduledAndTheShown) {
  service->send("", reminder(minutes(0), "shown"));
  service->poll();
  service->send("", reminder(minutes(30), "scheduled"));
  ASSERT_EQ(display->shown().size(), 1u);
  service->cancelAll();
  EXPECT_TRUE(display->shown().empty());
  // Forty minutes pass the time of the 30-minute reminder, so it would show here had it been kept.
  // The restart below checks that the file was emptied too.
  clock.advance(minutes(40));
  service->poll();
  EXPECT_TRUE(display->shown().empty());
  open();
  EXPECT_TRUE(service->pending().empty());
}

TEST_F(ScheduledNotificationsTest, ADamagedFileIsMovedAsideAndTheGameGoesOn) {
  // Closed first, so that no running service can write over the damaged text.
  service.reset();
  // The temporary stream is closed at the end of this statement, so the cut-off JSON is on disk
  // before open reads it.
  std::ofstream(dir / "notifications.json") << "{\"pending\": [";
  open();
  EXPECT_TRUE(service->pending().empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "notifications.json.bad"));
  EXPECT_EQ(logs.count(LogLevel::Error), 1);
  // Once the bad file is out of the way, a new reminder must again be stored and read back.
  service->send("", reminder(minutes(5)));
  open();
  EXPECT_EQ(service->pending().size(), 1u);
}

}  // namespace
}  // namespace lumora::testing
