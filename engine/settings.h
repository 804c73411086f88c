#pragma once

#include <string>
#include <vector>

namespace lumora {

// The configuration that lives outside the scenes. Defaults are in code; a
// settings file (JSON, the same keys as nested objects) overrides them.
struct Settings {
  // Advert unit ids: the publisher's production set and the network's test set.
  std::string bannerAdUnitId = "lumora-banner-top";
  std::string interstitialAdUnitId = "lumora-interstitial";
  std::string rewardedAdUnitId = "lumora-rewarded";
  std::string appOpenAdUnitId = "lumora-app-open";
  std::string testBannerAdUnitId = "test-banner";
  std::string testInterstitialAdUnitId = "test-interstitial";
  std::string testRewardedAdUnitId = "test-rewarded";
  std::string testAppOpenAdUnitId = "test-app-open";
  bool useTestAds = false;
  // The simulated advert network: share of loads that fill, load latency in
  // seconds, an error every load fails with (empty: none), share of shows
  // that fail to open.
  double adFillRate = 1.0;
  double adMinLatency = 0.3;
  double adMaxLatency = 1.5;
  std::string adInjectedError;
  double adFailToOpenRate = 0.0;

  std::string backendTitleId = "lumora";
  // Empty: the embedded backend; otherwise the address of a lumora-server.
  std::string backendUrl;
  // Empty: the backend answers the time service path itself.
  std::string timeServiceHost;

  // The network reads as unreachable whatever the backend's address.
  bool networkForceOffline = false;
  // The local social game service: signed in or not, every report failing.
  bool socialSignedIn = true;
  bool socialFailing = false;
  // The simulated store: "Buy" declines the payment, fails the purchase, or
  // leaves the payment pending until the next start; the store never starts.
  bool storeDecline = false;
  bool storeFail = false;
  bool storePending = false;
  bool storeStartFails = false;

  std::string storePageUrl = "https://play.example.com/store/apps/details?id=com.lumora.casino";
  std::string alternativeStorePageUrl = "https://apps.example.com/app/lumora-casino";
  std::string supportEmail = "support@lumora.example";
  std::string privacyPolicyUrl = "https://lumora.example/privacy";
  std::string termsUrl = "https://lumora.example/terms";

  // 32 characters; the kit's Encrypt/Decrypt key.
  std::string kitCipherKey = "Lumora-Kit-Cipher-Key-0123456789";

  // Hosts whose links count as app store pages, separated by spaces.
  std::string notificationStoreHosts = "play.google.com apps.apple.com itunes.apple.com";
  // Desktop notifications over the session bus: "auto" in a window (the log
  // headless), "always" or "never".
  std::string notificationsBus = "auto";
  // The preference key the push token is kept under.
  std::string pushTokenKey = "PushToken";

  // Reads a settings file over the current values. Returns false and puts
  // one line naming the file and the setting into error when it fails; the
  // values are then unchanged.
  bool loadFile(const std::string& path, std::string& error);
  bool loadJson(const std::string& text, std::string& error);

  // Every setting's dotted name, for --help and the docs.
  static std::vector<std::string> names();
};

}  // namespace lumora
