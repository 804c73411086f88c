/*
 * Chooses an implementation for each platform service and installs it in the engine, going by the
 * data folder, the headless flag and the settings. An empty data folder is passed on as an empty
 * path or replaced by an in-memory service. Notifications take more wiring: a display is picked,
 * the stored permission may be overridden, and the scheduler is given a check that asks the
 * permission service. A system added to the engine then polls the notification, push and game link
 * services in each late frame.
 */
#include "platform/services/platform_services.h"

#include <cstdlib>
#include <filesystem>

#include "platform/services/consent_permissions.h"
#include "platform/services/desktop_links.h"
#include "platform/services/desktop_notification_display.h"
#include "platform/services/desktop_picture_downloads.h"
#include "platform/services/desktop_web_requests.h"
#include "platform/services/folder_push_messaging.h"
#include "platform/services/game_link_inbox.h"
#include "platform/services/local_social_service.h"
#include "platform/services/recording_links.h"
#include "platform/services/recording_vibration.h"
#include "platform/services/scheduled_notifications.h"
#include "platform/services/sealed_secure_store.h"
#include "platform/services/server_push_messaging.h"
#include "platform/services/settings_reachability.h"
#include "platform/services/simulated_store.h"

namespace lumora {

namespace {

// Shows due notifications and delivers push messages once a frame, from
// whichever services are installed at the time.
class NotificationPoller final : public EngineSystem {
 public:
  explicit NotificationPoller(Engine& engine) : engine_(engine) {}
  void lateFrame() override {
    // Looked up anew each frame, so a service replaced later is the one polled, and a missing one
    // is skipped.
    if (auto* local = engine_.services().find<LocalNotifications>()) local->poll();
    if (auto* push = engine_.services().find<PushMessaging>()) push->poll();
    if (auto* links = engine_.services().find<GameLinks>()) links->poll();
  }

 private:
  Engine& engine_;
};

// Reaches for the session bus at the first notification, not at start: a
// run that shows none (or cannot open its window) says nothing about it.
class DesktopOrLoggedDisplay final : public NotificationDisplay {
 public:
  DesktopOrLoggedDisplay(Logger& log, std::string icon)
      : log_(log), icon_(std::move(icon)), logged_(log) {}

  std::uint32_t show(const LocalNotification& n) override {
    if (!tried_) {
      // Set before connecting, so a failed attempt is not repeated and the log line about it
      // appears once.
      tried_ = true;
      std::string error;
      desktop_ = DesktopNotificationDisplay::connect(log_, "Lumora", icon_, error);
      if (desktop_)
        desktop_->activated = [this](std::uint32_t h) {
          if (activated) activated(h);
        };
      else
        log_.info("Desktop notifications are off: " + error +
                  "; the game logs what it would have shown");
    }
    if (desktop_) return desktop_->show(n);
    // The choice made at the first show stays for the life of this object, so handles from the two
    // displays do not mix.
    return logged_.show(n);
  }
  void close(std::uint32_t handle) override {
    // Before the first show there is no desktop display, and the call reaches the logged one,
    // which finds no such handle and does nothing.
    if (desktop_)
      desktop_->close(handle);
    else
      logged_.close(handle);
  }
  void poll() override {
    if (desktop_) desktop_->poll();
  }

 private:
  Logger& log_;
  std::string icon_;
  bool tried_ = false;
  std::unique_ptr<DesktopNotificationDisplay> desktop_;
  LoggedNotificationDisplay logged_;
};

std::unique_ptr<NotificationDisplay> notificationDisplay(Engine& engine, bool headless) {
  const std::string& bus = engine.settings().notificationsBus;
  // "always" uses the desktop even in a headless run and "never" logs even in a windowed one. With
  // other values the headless flag decides.
  if (bus == "always" || (bus != "never" && !headless)) {
    std::string assets = LUMORA_ASSET_DIR;
    // The environment variable wins over the folder built into the program, unless it is set but
    // empty.
    if (const char* dir = std::getenv("LUMORA_ASSET_DIR"); dir && *dir) assets = dir;
    return std::make_unique<DesktopOrLoggedDisplay>(
        engine.log(), (std::filesystem::path(assets) / "notifications" / "lumora.svg").string());
  }
  return std::make_unique<LoggedNotificationDisplay>(engine.log());
}

void installNotifications(Engine& engine, const PlatformServiceOptions& options) {
  std::filesystem::path data = options.dataDir;
  Services& services = engine.services();
  // An empty data path is handed on as it is. Appending to it would give the relative path
  // "notifications.json", a file in the working directory. The same test guards the other paths
  // built from it.
  auto& local = services.install<LocalNotifications>(std::make_unique<ScheduledNotifications>(
      engine.clock(), engine.log(), data.empty() ? data : data / "notifications.json",
      notificationDisplay(engine, options.headless)));
  // With lumora-server as the backend, its inbox; else messages dropped
  // into the data folder.
  if (!engine.settings().backendUrl.empty() && !data.empty())
    services.install<PushMessaging>(std::make_unique<ServerPushMessaging>(
        engine.log(), engine.mainThread(), engine.settings().backendUrl,
        data / "push_device.json"));
  else
    services.install<PushMessaging>(
        std::make_unique<FolderPushMessaging>(engine.log(), data.empty() ? data : data / "push"));
  auto& permissions = services.install<Permissions>(std::make_unique<ConsentPermissions>(
      engine, data.empty() ? data : data / "permissions.json"));
  // An empty or unrecognised value matches no branch and leaves the stored answer alone. "denied"
  // is set as a refusal for good, and "ask" clears the answer.
  const std::string& answer = options.notificationPermission;
  if (answer == "granted")
    permissions.setAnswer(kNotificationPermission, PermissionResult::Granted);
  else if (answer == "denied")
    permissions.setAnswer(kNotificationPermission, PermissionResult::DeniedForGood);
  else if (answer == "ask")
    permissions.setAnswer(kNotificationPermission, std::nullopt);
  services.install<GameLinks>(
      std::make_unique<SocketGameLinks>(engine.log(), data, options.launchLink));
  // The permission is looked up at every check, so an answer given during the run takes effect
  // without another call here. With no permission service installed, notifications count as
  // allowed.
  local.setAllowed([&engine] {
    auto* p = engine.services().find<Permissions>();
    return !p || p->granted(kNotificationPermission);
  });
  // A second installation on the same engine must not add a second poller, or the services would
  // be polled twice per frame.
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

  // Without a folder there is nowhere to keep secrets, so they last only as long as the store
  // object.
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
  services.install<Purchasing>(std::make_unique<SimulatedStore>(
      engine, data.empty() ? std::filesystem::path() : data / "store" / "unfinished.json"));
  installNotifications(engine, options);
}

}  // namespace lumora
