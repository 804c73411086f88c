#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/component.h"
#include "platform/ads/ad_service.h"

namespace lumora {

// The one way the game shows adverts: the top banner, interstitials and
// rewarded adverts with their shared reward. Lives for the whole run; every
// other component reaches it through Instance.
class AdManager : public Component {
 public:
  static inline Ref<AdManager> Instance;

  std::unique_ptr<BannerView> _bannerView;
  std::unique_ptr<InterstitialAd> _interstitialAd;
  std::unique_ptr<RewardedAd> _rewardedAd;

  std::string bannerAdUnitId;
  std::string interstitialAdUnitId;
  std::string rewardedAdUnitId;
  std::string testBannerAdUnitId;
  std::string testInterstitialAdUnitId;
  std::string testRewardedAdUnitId;
  bool useTestAds = false;

  bool wasInBackground = false;
  float timer2 = 0;
  int noOftimeRatingShow = 0;
  float bannerRefreshTimer = 0;
  bool isAdLoading = false;

  // Set by the lobby before its unlock-by-advert and delayed-advert
  // requests; nothing here reads them.
  bool slot1Unlock = false;
  float timer = 0;

  AdManager();

  void InitializeAds();
  void CreateBannerView(AdPosition position);
  void LoadBannerAd();
  void ShowBannerAd();
  void __ShowBannerAd();
  void HideBannerAd();
  void LoadInterstitialAd();
  void interLoad() { LoadInterstitialAd(); }
  void ShowInterstitialAd();
  void LoadRewardedAd();
  void rewardLoad() { LoadRewardedAd(); }
  void ShowRewardedAd();
  void appopenadshow();
  // The rate-the-app prompt asked for at start-up once the marker is set;
  // the game shows none, the call only has to exist.
  void RatingShow() {}

  void onCreate() override;
  void onShow() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onAppFocus(bool hasFocus) override;
  void onLowMemory() override;
  void onAppQuit() override;

 private:
  AdService* adService();
  void interstitialLoaded(std::unique_ptr<InterstitialAd> ad, std::optional<AdError> error);
  void rewardedLoaded(std::unique_ptr<RewardedAd> ad, std::optional<AdError> error);
  void rewardUser(const AdReward& reward);
};

// A button's bridge to the manager: bind Rewarded or Interstitial by name.
class AdCall : public Component {
 public:
  AdCall();
  void Rewarded();
  void Interstitial();
};

}  // namespace lumora
