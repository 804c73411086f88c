/*
 * Loads, shows and replaces the banner, interstitial and rewarded adverts through the registered
 * AdService. Creation claims Instance and starts the loads at once, so the unit ids must be set
 * before onCreate runs. A load answers in a callback that takes ownership of the advert and
 * attaches its handlers, and the end of a showing starts the next load. An earned reward passes
 * through rewardUser, which reports it, credits coins and reloads the scene. Frame timers refresh
 * the banner and set the rating marker, and regained focus asks for an app-open advert.
 */
#include "monetization/ad_manager.h"

#include <fmt/format.h>
#include <climits>

#include "engine/engine.h"
#include "monetization/app_open_ad_manager.h"
#include "monetization/shared_instance.h"

namespace lumora {

namespace {

// Added to the "Credit" preference for a rewarded advert, whatever amount the advert itself
// reports.
constexpr int kRewardCoins = 5000;
constexpr float kRatingAfterSeconds = 50;
constexpr float kBannerRefreshSeconds = 45;

// A load can also end with neither an error nor an advert, hence the fallback text.
std::string errorText(const std::optional<AdError>& error) {
  return error ? error->toString() : "no advert returned";
}

}  // namespace

// Makes the methods callable by name. The callLater calls here pass such names as text, so a
// renamed method must be changed in both places.
AdManager::AdManager() {
  expose("InitializeAds", &AdManager::InitializeAds);
  expose("LoadBannerAd", &AdManager::LoadBannerAd);
  expose("ShowBannerAd", &AdManager::ShowBannerAd);
  expose("__ShowBannerAd", &AdManager::__ShowBannerAd);
  expose("HideBannerAd", &AdManager::HideBannerAd);
  expose("LoadInterstitialAd", &AdManager::LoadInterstitialAd);
  expose("interLoad", &AdManager::interLoad);
  expose("ShowInterstitialAd", &AdManager::ShowInterstitialAd);
  expose("LoadRewardedAd", &AdManager::LoadRewardedAd);
  expose("rewardLoad", &AdManager::rewardLoad);
  expose("ShowRewardedAd", &AdManager::ShowRewardedAd);
  expose("appopenadshow", &AdManager::appopenadshow);
  expose("RatingShow", &AdManager::RatingShow);
}

// Returns null after logging when no service is registered; callers test the result and start
// nothing.
AdService* AdManager::adService() {
  AdService* service = engine().system<AdService>();
  if (!service) log().error("AdManager: no advertising service is registered.");
  return service;
}

void AdManager::onCreate() {
  // A duplicate leaves before InitializeAds, so it starts no loads and schedules no calls.
  if (Instance && Instance.get() != this) {
    object().destroy();
    return;
  }
  Instance = this;
  engine().keepAcrossScenes(object());
  InitializeAds();
}

void AdManager::onShow() {
  log().info("HOAAAA");
}

void AdManager::InitializeAds() {
  // The test ids overwrite the normal ones in the same fields, so later reloads use them too
  // without testing the switch again.
  if (useTestAds) {
    bannerAdUnitId = testBannerAdUnitId;
    interstitialAdUnitId = testInterstitialAdUnitId;
    rewardedAdUnitId = testRewardedAdUnitId;
  }
  // The view has to exist first, because LoadBannerAd does nothing without one.
  CreateBannerView(AdPosition::Top);
  LoadBannerAd();
  // The first interstitial load is held back five seconds, while the banner and rewarded loads
  // start now.
  callLater("interLoad", 5);
  LoadRewardedAd();
}

void AdManager::CreateBannerView(AdPosition position) {
  // The old view is destroyed before its replacement is made. If no service is found, _bannerView
  // stays null and the load, show and hide calls do nothing.
  if (_bannerView) {
    log().info("Destroying banner view.");
    _bannerView->destroy();
    _bannerView.reset();
  }
  if (AdService* service = adService())
    _bannerView =
        std::make_unique<BannerView>(*service, bannerAdUnitId, AdSize::standardBanner(), position);
}

void AdManager::LoadBannerAd() {
  log().info("Loading banner ad.");
  // Loads into the existing view, so the periodic refresh in onFrame keeps the banner's position.
  if (_bannerView) _bannerView->loadAd(AdRequest{});
}

void AdManager::ShowBannerAd() {
  callLater("__ShowBannerAd", 3);
}

void AdManager::__ShowBannerAd() {
  if (_bannerView) _bannerView->show();
}

void AdManager::HideBannerAd() {
  if (_bannerView) _bannerView->hide();
}

// --- interstitial --------------------------------------------------------------

void AdManager::LoadInterstitialAd() {
  // The held advert is given up before the new one is requested, so there is nothing to show until
  // the load answers.
  if (_interstitialAd) {
    _interstitialAd->destroy();
    _interstitialAd.reset();
  }
  log().info("Loading the interstitial ad.");
  AdService* service = adService();
  if (!service) return;
  // The answer may come after this component is gone; the callback tests the Ref instead of using
  // a bare this.
  Ref<AdManager> self(this);
  InterstitialAd::load(*service, interstitialAdUnitId, AdRequest{},
                       [self](std::unique_ptr<InterstitialAd> ad, std::optional<AdError> error) {
                         if (self) self->interstitialLoaded(std::move(ad), std::move(error));
                       });
}

void AdManager::interstitialLoaded(std::unique_ptr<InterstitialAd> ad,
                                   std::optional<AdError> error) {
  // A failed load leaves _interstitialAd empty and is not retried here; the next
  // ShowInterstitialAd call requests another.
  if (error || !ad) {
    log().error("Interstitial ad failed to load an ad with error : " + errorText(error));
    return;
  }
  log().info("Interstitial ad loaded with response : " + ad->responseInfo());
  _interstitialAd = std::move(ad);
  InterstitialAd& a = *_interstitialAd;
  Ref<AdManager> self(this);
  // The returned handler holds its own copies of the text and the Ref, because it runs long after
  // this function has returned.
  auto say = [self](std::string line) {
    return [self, line] {
      if (self) self->log().info(line);
    };
  };
  a.onImpressionRecorded.add(say("Interstitial ad recorded an impression."));
  a.onClicked.add(say("Interstitial ad was clicked."));
  a.onFullScreenContentOpened.add(say("Interstitial ad full screen content opened."));
  a.onFullScreenContentClosed.add(say("Interstitial ad full screen content closed."));
  a.onFullScreenContentFailed.add([self](AdError e) {
    if (self)
      self->log().error("Interstitial ad failed to open full screen content with error : " +
                        e.toString());
  });
  // The reload pair: whatever ends a showing starts exactly one new load.
  a.onFullScreenContentClosed.add([self] {
    if (!self) return;
    self->log().info("Interstitial Ad full screen content closed.");
    self->LoadInterstitialAd();
  });
  a.onFullScreenContentFailed.add([self](AdError e) {
    if (!self) return;
    self->log().error("Interstitial ad failed to open full screen content with error : " +
                      e.toString());
    self->LoadInterstitialAd();
  });
}

void AdManager::ShowInterstitialAd() {
  // An advert that is missing or can no longer be shown leads to a fresh load, and this request
  // shows nothing.
  if (_interstitialAd && _interstitialAd->canShowAd()) {
    log().info("Showing interstitial ad.");
    _interstitialAd->show();
    return;
  }
  log().error("Interstitial ad is not ready yet.");
  LoadInterstitialAd();
}

// --- rewarded --------------------------------------------------------------------

void AdManager::LoadRewardedAd() {
  // One load at a time: repeated ShowRewardedAd calls while an answer is pending start no further
  // requests.
  if (isAdLoading) return;
  AdService* service = adService();
  // Without a service no answer would ever clear the flag.
  if (!service) return;
  // Set before the request goes out, so that even an answer arriving during the load call can
  // clear it.
  isAdLoading = true;
  if (_rewardedAd) {
    _rewardedAd->destroy();
    _rewardedAd.reset();
  }
  log().info("Loading the rewarded ad.");
  Ref<AdManager> self(this);
  RewardedAd::load(*service, rewardedAdUnitId, AdRequest{},
                   [self](std::unique_ptr<RewardedAd> ad, std::optional<AdError> error) {
                     if (self) self->rewardedLoaded(std::move(ad), std::move(error));
                   });
}

void AdManager::rewardedLoaded(std::unique_ptr<RewardedAd> ad, std::optional<AdError> error) {
  // Cleared before the error test, since a flag left set by a failed load would block all later
  // ones.
  isAdLoading = false;
  if (error || !ad) {
    log().error("Rewarded ad failed to load: " + errorText(error));
    return;
  }
  log().info("Rewarded ad successfully loaded.");
  _rewardedAd = std::move(ad);
  RewardedAd& a = *_rewardedAd;
  Ref<AdManager> self(this);
  auto say = [self](std::string line) {
    return [self, line] {
      if (self) self->log().info(line);
    };
  };
  a.onPaid.add([self](AdValue v) {
    if (self)
      self->log().info(fmt::format("Rewarded ad paid {} {}.", v.valueMicros, v.currencyCode));
  });
  a.onImpressionRecorded.add(say("Rewarded ad recorded an impression."));
  a.onClicked.add(say("Rewarded ad was clicked."));
  a.onFullScreenContentOpened.add(say("Rewarded ad full screen content opened."));
  a.onFullScreenContentClosed.add(say("Rewarded ad full screen content closed."));
  a.onFullScreenContentFailed.add([self](AdError e) {
    if (self)
      self->log().error("Rewarded ad failed to open full screen content with error : " +
                        e.toString());
  });
  a.onFullScreenContentClosed.add([self] {
    if (!self) return;
    self->log().info("Rewarded Ad full screen content closed.");
    self->LoadRewardedAd();
  });
  a.onFullScreenContentFailed.add([self](AdError e) {
    if (!self) return;
    self->log().error("Rewarded ad failed to open full screen content with error : " +
                      e.toString());
    self->LoadRewardedAd();
  });
}

void AdManager::ShowRewardedAd() {
  if (_rewardedAd && _rewardedAd->canShowAd()) {
    Ref<AdManager> self(this);
    // The reward depends on this callback alone. Closing the advert only starts the next load,
    // through the handler added in rewardedLoaded.
    _rewardedAd->show([self](AdReward reward) {
      if (self) self->rewardUser(reward);
    });
    return;
  }
  log().warning("Rewarded ad is not ready. Please wait for it to load.");
  LoadRewardedAd();
}

void AdManager::rewardUser(const AdReward& reward) {
  if (AdWatchCounter* missions = WatchAdsMissionInstance::get()) {
    // Comes before the save below, which therefore also stores the advert counts that OnAdWatched
    // has just written.
    missions->OnAdWatched();
    PrefStore& prefs = engine().prefs();
    // A balance near the top of the int range stays at the top rather than
    // wrapping to a negative one.
    long long credit = static_cast<long long>(prefs.getInt("Credit")) + kRewardCoins;
    // The sum is made in long long: 2147480000 + 5000 gives 2147485000, which is stored as
    // 2147483647.
    prefs.setInt("Credit", static_cast<int>(std::min<long long>(credit, INT_MAX)));
    // The player watched a whole advert for these coins: keep them even if
    // the process is killed before the next save.
    prefs.save();
    if (CoinConversionEffect* converter = DiamondToCoinConverterInstance::get())
      converter->TryConvertDiamondsToCoins();
  }
  // Runs whether or not a mission counter was registered. This manager was marked to be kept
  // across scenes, so it outlasts the reload.
  engine().loadScene(engine().activeSceneName());
  log().info(fmt::format("Rewarded ad rewarded the user. Type: {}, amount: {}", reward.type,
                         engine().culture().general(reward.amount)));
}

void AdManager::appopenadshow() {
  if (AppOpenAdManager::Instance) AppOpenAdManager::Instance->ShowAppOpenAd();
}

// --- frames and application events ---------------------------------------------------

void AdManager::onFirstFrame() {
  PrefStore& prefs = engine().prefs();
  // The marker carries over between runs: 0 lets onFrame start its wait, 1 schedules RatingShow
  // after one second.
  noOftimeRatingShow = prefs.getInt("ratingshow", 0);
  if (noOftimeRatingShow == 1) callLater("RatingShow", 1);
  // The very first run (the lobby not yet entered) asks for no app-open advert.
  if (prefs.getInt("first_play", 0) == 1) callLater("appopenadshow", 5);
}

void AdManager::onFrame() {
  const float dt = static_cast<float>(engine().time().frameTime);
  timer2 += dt;
  // Passes once: the marker becomes 1 and is stored, so neither later frames nor later runs that
  // read it come in here.
  if (noOftimeRatingShow == 0 && timer2 > kRatingAfterSeconds) {
    log().info("RATE MY APP WINDOW APPEARS ");
    ++noOftimeRatingShow;
    engine().prefs().setInt("ratingshow", noOftimeRatingShow);
    timer2 = 0;
  }
  bannerRefreshTimer += dt;
  if (bannerRefreshTimer >= kBannerRefreshSeconds) {
    // Starts again from zero instead of subtracting the interval, so a single frame of 100 seconds
    // causes one refresh, not two.
    bannerRefreshTimer = 0;
    LoadBannerAd();
  }
}

void AdManager::onAppFocus(bool hasFocus) {
  // Losing focus sets wasInBackground; the next gain finds it true, asks for the advert, and the
  // last line clears it again.
  if (hasFocus && wasInBackground) {
    if (AppOpenAdManager::Instance)
      AppOpenAdManager::Instance->ShowAppOpenAd();
    else
      log().warning("AppOpenAdManager.Instance is null in OnApplicationFocusChange");
  }
  // The focus gained at launch finds this still false and shows nothing.
  wasInBackground = !hasFocus;
}

void AdManager::onLowMemory() {
  log().info("Application low memory.");
}

void AdManager::onAppQuit() {
  log().info("Application quitting.");
}

// --- AdCall ----------------------------------------------------------------------------

AdCall::AdCall() {
  // These names are what a button binds to, so they must stay in step with the bindings.
  expose("Rewarded", &AdCall::Rewarded);
  expose("Interstitial", &AdCall::Interstitial);
}

void AdCall::Rewarded() {
  // Does nothing when no manager exists, so a button in a scene without adverts can still be
  // pressed.
  if (AdManager::Instance) AdManager::Instance->ShowRewardedAd();
}

void AdCall::Interstitial() {
  if (AdManager::Instance) AdManager::Instance->ShowInterstitialAd();
}

}  // namespace lumora
