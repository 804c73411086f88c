#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/clock.h"
#include "engine/component.h"
#include "platform/ads/ad_service.h"

namespace lumora {

// Starts the advertising service for the whole game and keeps one app-open
// advert ready, shown at most once a run and only in the lobby.
class AppOpenAdManager : public Component {
 public:
  static inline Ref<AppOpenAdManager> Instance;

  std::unique_ptr<AppOpenAd> appOpenAd;
  SystemTime loadTime{};
  bool adShownThisSession = false;
  std::string adUnitId;

  void ShowAppOpenAd();
  // Held and loaded less than 4 hours ago.
  bool IsAdAvailable() const;
  void LoadAd();
  void HandleAdDidDismiss();
  Sequence RetryLoadAd(float delay);

  void onCreate() override;

 private:
  void loaded(std::unique_ptr<AppOpenAd> ad, std::optional<AdError> error);
};

}  // namespace lumora
