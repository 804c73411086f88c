#include "platform/services/platform_services.h"

#include <filesystem>

#include "platform/services/desktop_links.h"
#include "platform/services/desktop_picture_downloads.h"
#include "platform/services/desktop_web_requests.h"
#include "platform/services/local_social_service.h"
#include "platform/services/recording_links.h"
#include "platform/services/recording_vibration.h"
#include "platform/services/sealed_secure_store.h"
#include "platform/services/settings_reachability.h"
#include "platform/services/simulated_store.h"

namespace lumora {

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
  services.install<Purchasing>(std::make_unique<SimulatedStore>(
      engine, data.empty() ? std::filesystem::path() : data / "store" / "unfinished.json"));
}

}  // namespace lumora
