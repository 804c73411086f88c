#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/log.h"
#include "platform/services/notification_display.h"

struct DBusConnection;

namespace lumora {

// Freedesktop notifications over the session bus: shown with the game's
// name and icon, with a default action that brings the game forward and
// reports the tap.
class DesktopNotificationDisplay final : public NotificationDisplay {
 public:
  // Nothing, with the reason, when there is no session bus or no
  // notification server on it.
  static std::unique_ptr<DesktopNotificationDisplay> connect(Logger& log, std::string appName,
                                                             std::string iconPath,
                                                             std::string& error);
  ~DesktopNotificationDisplay() override;

  std::uint32_t show(const LocalNotification& notification) override;
  void close(std::uint32_t handle) override;
  void poll() override;

  // The server reads markup in bodies: text must be escaped for it.
  bool bodyMarkup() const { return bodyMarkup_; }

 private:
  DesktopNotificationDisplay(Logger& log, DBusConnection* bus, std::string appName,
                             std::string iconPath);

  Logger& log_;
  DBusConnection* bus_;
  std::string appName_;
  std::string iconPath_;
  bool bodyMarkup_ = false;
};

// The text with &, < and > written as entities, for a server that reads
// a subset of HTML in notification bodies.
std::string escapeNotificationMarkup(const std::string& text);

}  // namespace lumora
