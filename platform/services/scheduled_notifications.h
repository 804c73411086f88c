#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/clock.h"
#include "engine/log.h"
#include "platform/services/notification_display.h"
#include "platform/services/notifications.h"

namespace lumora {

// Local notifications on a desktop. What is scheduled is kept in a file of
// the data folder, so a reminder outlives the run that set it: it is shown
// when due while the game runs, or at the next start when it fell due in
// between and is still within its hour; later than that it is dropped.
class ScheduledNotifications final : public LocalNotifications {
 public:
  // An empty file keeps the schedule in memory.
  ScheduledNotifications(const Clock& clock, Logger& log, std::filesystem::path file,
                         std::unique_ptr<NotificationDisplay> display);

  void registerChannel(const NotificationChannel& channel) override;
  void send(const std::string& channelId, const LocalNotification& notification) override;
  void cancelAll() override;
  std::optional<std::string> takeLaunchIntent() override;
  void poll() override;

  // Asked when one falls due: a refused one is dropped, as the player said.
  void setAllowed(std::function<bool()> allowed) { allowed_ = std::move(allowed); }
  // A link or tap that started the game hands its data here.
  void setLaunchIntent(std::string data) { launchIntent_ = std::move(data); }
  const std::vector<LocalNotification>& pending() const { return pending_; }
  NotificationDisplay& display() { return *display_; }

  // How late a due notification may still be shown.
  static constexpr std::chrono::hours kGrace{1};

 private:
  void load();
  void save();
  void activated(std::uint32_t handle);

  const Clock& clock_;
  Logger& log_;
  std::filesystem::path file_;
  std::unique_ptr<NotificationDisplay> display_;
  std::map<std::string, NotificationChannel> channels_;
  std::vector<LocalNotification> pending_;
  // Shown and not yet tapped or cancelled: handle to intent data.
  std::map<std::uint32_t, LocalNotification> onScreen_;
  std::optional<std::string> launchIntent_;
  std::function<bool()> allowed_;
};

}  // namespace lumora
