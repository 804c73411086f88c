#include "platform/services/platform_services.h"

#include <filesystem>

#include "platform/services/consent_permissions.h"
#include "platform/services/desktop_links.h"
#include "platform/services/desktop_picture_downloads.h"
#include "platform/services/desktop_web_requests.h"
#include "platform/services/folder_push_messaging.h"
#include "platform/services/local_social_service.h"
#include "platform/services/recording_links.h"
#include "platform/services/recording_vibration.h"
#include "platform/services/scheduled_notifications.h"
#include "platform/services/sealed_secure_store.h"
#include "platform/services/settings_reachability.h"

namespace lumora {

namespace {

// Shows due notifications and delivers push messages once a frame, from
// whichever services are installed at the time.
class NotificationPoller final : public EngineSystem {
 public:
  explicit NotificationPoller(Engine& engine) : engine_(engine) {}
  void lateFrame() override {
    if (auto* local = engine_.services().find<LocalNotifications>()) local->poll();
    if (auto* push = engine_.services().find<PushMessaging>()) push->poll();
  }

 private:
  Engine& engine_;
};

void installNotifications(Engine& engine, const PlatformServiceOptions& options) {
  std::filesystem::path data = options.dataDir;
  Services& services = engine.services();
  services.install<LocalNotifications>(std::make_unique<ScheduledNotifications>(
      engine.clock(), engine.log(), data.empty() ? data : data / "notifications.json",
      std::make_unique<LoggedNotificationDisplay>(engine.log())));
  services.install<PushMessaging>(
      std::make_unique<FolderPushMessaging>(engine.log(), data.empty() ? data : data / "push"));
  auto& permissions = services.install<Permissions>(std::make_unique<ConsentPermissions>(
      engine, data.empty() ? data : data / "permissions.json"));
  const std::string& answer = options.notificationPermission;
  if (answer == "granted")
    permissions.setAnswer(kNotificationPermission, PermissionResult::Granted);
  else if (answer == "denied")
    permissions.setAnswer(kNotificationPermission, PermissionResult::DeniedForGood);
  else if (answer == "ask")
    permissions.setAnswer(kNotificationPermission, std::nullopt);
  if (!engine.system<NotificationPoller>())
    engine.addSystem(std::make_unique<NotificationPoller>(engine));
}

}  // namespace

void installPlatformServices(Engine& engine, const PlatformServiceOptions& options) {
  std::filesystem::path data = options.dataDir;
  Services& services = engine.services();

  services.install<WebRequests>(std::make_unique<DesktopWebRequests>(engine));
  services.install<PictureDownloads>(std::make_unique<DesktopPictureDownloads>(
      engine.mainThread(), engine.log(),
      data.empty() ? std::string() : (data / "cache" / "pictures").string()));

  if (data.empty()) {
    services.install<SecureStore>(std::make_unique<MemorySecureStore>());
  } else {
    services.install<SecureStore>(
        std::make_unique<SealedSecureStore>(data / "secure", engine.log()));
  }

  if (options.headless) {
    services.install<Links>(std::make_unique<RecordingLinks>(engine.log()));
  } else {
    services.install<Links>(std::make_unique<DesktopLinks>(engine.log()));
  }

  services.install<Reachability>(std::make_unique<SettingsReachability>(engine.settings()));
  services.install<Vibration>(std::make_unique<RecordingVibration>());
  services.install<SocialService>(std::make_unique<LocalSocialService>(
      engine.settings(), engine.mainThread(), engine.log(),
      data.empty() ? std::filesystem::path() : data / "social_scores.json"));
  installNotifications(engine, options);
}

}  // namespace lumora
