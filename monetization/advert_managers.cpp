#include "monetization/advert_managers.h"

#include "engine/engine.h"
#include "monetization/ad_manager.h"
#include "monetization/app_open_ad_manager.h"
#include "platform/ads/simulated_ad_service.h"

namespace lumora {

void addAdvertManagers(Scene& scene) {
  Engine& engine = scene.engine();
  if (!engine.system<AdService>()) {
    const Settings& s = engine.settings();
    SimulatedAdOptions options;
    options.fillRate = s.adFillRate;
    options.minLatency = s.adMinLatency;
    options.maxLatency = s.adMaxLatency;
    options.injectedError = s.adInjectedError;
    options.failToOpenRate = s.adFailToOpenRate;
    engine.addSystem(std::make_unique<SimulatedAdService>(engine, options));
  }
  // Fields are set before the managers are created, even outside a builder.
  Engine::Construction construction(engine);
  const Settings& settings = engine.settings();

  // The ad manager comes first: its first loads wait for the service that
  // the app-open manager starts.
  auto& ads = scene.createObject("AdManager").addComponent<AdManager>();
  ads.bannerAdUnitId = settings.bannerAdUnitId;
  ads.interstitialAdUnitId = settings.interstitialAdUnitId;
  ads.rewardedAdUnitId = settings.rewardedAdUnitId;
  ads.testBannerAdUnitId = settings.testBannerAdUnitId;
  ads.testInterstitialAdUnitId = settings.testInterstitialAdUnitId;
  ads.testRewardedAdUnitId = settings.testRewardedAdUnitId;
  ads.useTestAds = settings.useTestAds;

  auto& appOpen = scene.createObject("AppOpenAdManager").addComponent<AppOpenAdManager>();
  appOpen.adUnitId = settings.useTestAds ? settings.testAppOpenAdUnitId : settings.appOpenAdUnitId;
}

}  // namespace lumora
