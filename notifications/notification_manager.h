#pragma once

#include <optional>
#include <string>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "platform/services/game_link_inbox.h"
#include "platform/services/notifications.h"

namespace lumora {

// Reminds the player that the free spin is ready, shows push messages as
// local notifications and follows the links they carry. One lives in the
// persistent scene; a second one removes itself.
class NotificationManager : public Component {
 public:
  static constexpr const char* ChannelId = "reward_notifications";
  static constexpr const char* IntentKey = "OpenApp";
  static inline Ref<NotificationManager> Instance;

  std::string pendingDeepLink;

  // What the fortune wheel calls after a spin: the one free-spin reminder,
  // an hour from now, replacing any earlier one.
  void ScheduleFreeSpinReminder();

  // fireTime is a moment (UTC), so a change of zone or daylight saving
  // does not move the reminder.
  void ScheduleSpinNotification(SystemTime fireTime);
  void ScheduleSpinReadyNotification(int delayMinutes);
  void CancelAllNotifications();
  void ShowLocalNotification(const std::string& title, const std::string& body);

  void HandleDeepLink(const std::string& deepLinkUrl);
  void HandleDeepLinkImmediately(const std::string& deepLinkUrl);
  void HandleInternalDeepLink(const std::string& deepLink);
  void OpenApp();
  void OpenAppStoreLink(const std::string& storeUrl);
  void OpenWebLink(const std::string& url);
  static std::optional<std::string> ExtractParameter(const std::string& url,
                                                     const std::string& parameter);
  void TrackLinkClick(const std::string& linkType);
  void TestDeepLink(const std::string& testLink);
  std::string GetPushToken();
  bool IsAppInBackground() const { return !focused_; }

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onAppFocus(bool focused) override;
  void onDestroy() override;

  // Events of the services, public so that the game's link hand-over and
  // tests can play them.
  void OnTokenReceived(const std::string& token);
  void OnMessageReceived(const PushMessage& message);
  void OnLocalNotificationTapped(const std::string& data);
  // A link to the game handed over from the desktop (lumora --open-link).
  void OnGameLinkReceived(const std::string& link);

 private:
  bool isStoreLink(const std::string& link) const;
  bool leavesTheGame(const std::string& link) const;

  bool focused_ = true;
  std::string launchLink_;
  LocalNotifications* local_ = nullptr;
  PushMessaging* push_ = nullptr;
  GameLinks* gameLinks_ = nullptr;
  Event<const std::string&>::Token linkSub_ = 0;
  bool live_ = false;
  Event<const std::string&>::Token tokenSub_ = 0, tapSub_ = 0;
  Event<const PushMessage&>::Token messageSub_ = 0;
};

}  // namespace lumora
