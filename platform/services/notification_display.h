#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "platform/services/notifications.h"

namespace lumora {

// Where a due notification goes: the desktop's notification server, or the
// log when there is none.
class NotificationDisplay {
 public:
  virtual ~NotificationDisplay() = default;
  // Puts it on screen; returns the handle its tap will report, 0 when it
  // could not be shown.
  virtual std::uint32_t show(const LocalNotification& notification) = 0;
  virtual void close(std::uint32_t handle) = 0;
  // Reads what the server has sent (taps, closings); called every frame.
  virtual void poll() {}

  // A shown notification was tapped (its default action).
  std::function<void(std::uint32_t handle)> activated;
};

// Brings the game's window, when it has one, to the front.
void raiseGameWindow();

// No notification server: logs what would have been shown and keeps it, so
// that a headless run or a test can tap it.
class LoggedNotificationDisplay final : public NotificationDisplay {
 public:
  explicit LoggedNotificationDisplay(Logger& log) : log_(log) {}

  std::uint32_t show(const LocalNotification& notification) override;
  void close(std::uint32_t handle) override;

  struct Shown {
    std::uint32_t handle;
    LocalNotification notification;
  };
  const std::vector<Shown>& shown() const { return shown_; }
  // Taps the notification as the player would; false when it is not shown.
  bool tap(std::uint32_t handle);

 private:
  Logger& log_;
  std::vector<Shown> shown_;
  std::uint32_t next_ = 1;
};

}  // namespace lumora
