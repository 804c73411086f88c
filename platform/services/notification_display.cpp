/*
 * Stands in for a notification server by logging each notification and keeping it in a list under
 * a growing handle. Closing or tapping looks the handle up in that list.
 */
#include "platform/services/notification_display.h"

#include <algorithm>

#include "platform/services/links.h"

namespace lumora {

std::uint32_t LoggedNotificationDisplay::show(const LocalNotification& notification) {
  log_.info("Notification (no notification server to show it): " +
            printableLink(notification.title) + " - " + printableLink(notification.text));
  shown_.push_back({next_, notification});
  return next_++;
}

void LoggedNotificationDisplay::close(std::uint32_t handle) {
  std::erase_if(shown_, [handle](const Shown& s) { return s.handle == handle; });
}

bool LoggedNotificationDisplay::tap(std::uint32_t handle) {
  auto it = std::find_if(shown_.begin(), shown_.end(),
                         [handle](const Shown& s) { return s.handle == handle; });
  if (it == shown_.end()) return false;
  // Removed before the callback runs, so the callback sees the updated list and may change it
  // without breaking the iterator.
  if (it->notification.autoDismiss) shown_.erase(it);
  if (activated) activated(handle);
  return true;
}

}  // namespace lumora
