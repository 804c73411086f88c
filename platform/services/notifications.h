#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/clock.h"
#include "engine/event.h"
#include "engine/services.h"

namespace lumora {

struct NotificationChannel {
  enum class Importance { Low, Default, High };
  std::string id;
  std::string name;
  std::string description;
  Importance importance = Importance::Default;
  bool lights = false;
  bool vibration = false;
  bool showBadge = false;
  bool bypassDoNotDisturb = false;
};

struct LocalNotification {
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  SystemTime fireTime{};  // a moment in UTC
  bool autoDismiss = true;
  std::string intentData;  // handed back when the notification is tapped
};

// The device's local notifications: scheduled on a channel, shown when due,
// and reporting taps back to the game.
class LocalNotifications : public Service {
 public:
  virtual void registerChannel(const NotificationChannel& channel) = 0;
  virtual void send(const std::string& channelId, const LocalNotification& notification) = 0;
  // Removes everything scheduled and everything still on screen.
  virtual void cancelAll() = 0;
  // The intent data of the notification whose tap started the game; given
  // out once.
  virtual std::optional<std::string> takeLaunchIntent() = 0;
  // Shows what has fallen due; the engine calls it every frame.
  virtual void poll() {}

  // A notification of the game tapped while it runs, with its intent data.
  Event<const std::string&> tapped;
};

struct PushMessage {
  // Both empty when the message carries data only.
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::map<std::string, std::string> data;
};

// Messages sent to this device by the game's push service.
class PushMessaging : public Service {
 public:
  // Starts receiving; false with the reason when the service cannot run.
  virtual bool start(std::string& error) = 0;
  virtual void stop() {}
  // Asks the service for news now (the game regained focus).
  virtual void refresh() {}
  // Delivers what has arrived; the engine calls it every frame.
  virtual void poll() {}

  Event<const std::string&> tokenReceived;
  Event<const PushMessage&> messageReceived;
};

enum class PermissionResult { Granted, Denied, DeniedForGood };

// What the player allowed the game to do.
class Permissions : public Service {
 public:
  virtual bool granted(const std::string& permission) const = 0;
  // Asks the player; done runs once with the answer, possibly at once.
  virtual void request(const std::string& permission,
                       std::function<void(PermissionResult)> done) = 0;
};

}  // namespace lumora
