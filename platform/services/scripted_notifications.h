#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/notifications.h"

namespace lumora {

// Local notifications for tests: records what the game asks and lets the
// test tap or start the game from a notification.
class ScriptedNotifications final : public LocalNotifications {
 public:
  struct Sent {
    std::string channelId;
    LocalNotification notification;
  };

  void registerChannel(const NotificationChannel& channel) override { channels.push_back(channel); }
  void send(const std::string& channelId, const LocalNotification& notification) override {
    scheduled.push_back({channelId, notification});
  }
  void cancelAll() override {
    scheduled.clear();
    ++cancels;
  }
  std::optional<std::string> takeLaunchIntent() override { return std::exchange(launch, {}); }

  void tap(const std::string& data) { tapped.raise(data); }

  std::vector<NotificationChannel> channels;
  std::vector<Sent> scheduled;  // what is still scheduled after the cancels
  int cancels = 0;
  std::optional<std::string> launch;
};

// Push messages for tests: the test plays the service's events.
class ScriptedPushMessaging final : public PushMessaging {
 public:
  bool start(std::string& error) override {
    ++starts;
    if (!failure.empty()) error = failure;
    return failure.empty();
  }
  void stop() override { ++stops; }
  void refresh() override { ++refreshes; }

  std::string failure;  // start fails with this when not empty
  int starts = 0;
  int stops = 0;
  int refreshes = 0;
};

// Permissions for tests: granted or not, and the answer a request gets.
class ScriptedPermissions final : public Permissions {
 public:
  bool granted(const std::string& permission) const override {
    return grantedNames.count(permission) > 0;
  }
  void request(const std::string& permission, std::function<void(PermissionResult)> done) override {
    requests.push_back(permission);
    if (answer == PermissionResult::Granted) grantedNames.insert(permission);
    done(answer);
  }

  std::set<std::string> grantedNames;
  PermissionResult answer = PermissionResult::Denied;
  std::vector<std::string> requests;
};

}  // namespace lumora
