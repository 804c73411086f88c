/*
 * Keeps one full-screen advert loaded ahead of need. Start-up initializes the advertising service,
 * whose callback starts LoadAd; the answer reaches loaded(), which stores the advert and hooks its
 * events, or schedules a retry. When the advert closes or fails to open, HandleAdDidDismiss loads
 * its replacement. The callbacks hold a Ref and test it first, so one that arrives after the
 * component is gone does nothing.
 */
#include "monetization/app_open_ad_manager.h"

#include <fmt/format.h>

#include "engine/engine.h"

namespace lumora {

namespace {

constexpr double kAvailableHours = 4.0;
constexpr float kRetrySeconds = 10;
constexpr int kLobbyBuildIndex = 1;

}  // namespace

void AppOpenAdManager::onCreate() {
  // A second copy removes itself before it reaches the service, so initialization is requested by
  // the first manager only.
  if (Instance && Instance.get() != this) {
    object().destroy();
    return;
  }
  Instance = this;
  engine().keepAcrossScenes(object());
  AdService* service = engine().system<AdService>();
  if (!service) {
    log().error("AppOpenAdManager: no advertising service is registered.");
    return;
  }
  Ref<AppOpenAdManager> self(this);
  service->initialize([self] {
    if (self) self->LoadAd();
  });
  // This start and this switch serve every advert of the game.
  service->setRaiseAdEventsOnMainThread(true);
}

bool AppOpenAdManager::IsAdAvailable() const {
  if (!appOpenAd) return false;
  // The 3600-second ratio gives fractional hours: 90 minutes reads as 1.5. An advert exactly 4.0
  // hours old no longer counts as available.
  std::chrono::duration<double, std::ratio<3600>> age = engine().clock().utcNow() - loadTime;
  return age.count() < kAvailableHours;
}

void AppOpenAdManager::LoadAd() {
  // The old advert is released before the request goes out, so IsAdAvailable is false until the
  // new one arrives.
  if (appOpenAd) {
    appOpenAd->destroy();
    appOpenAd.reset();
  }
  log().info("Loading the app open ad.");
  AdService* service = engine().system<AdService>();
  if (!service) return;
  Ref<AppOpenAdManager> self(this);
  AppOpenAd::load(*service, adUnitId, AdRequest{},
                  [self](std::unique_ptr<AppOpenAd> ad, std::optional<AdError> error) {
                    if (self) self->loaded(std::move(ad), std::move(error));
                  });
}

void AppOpenAdManager::loaded(std::unique_ptr<AppOpenAd> ad, std::optional<AdError> error) {
  if (error || !ad) {
    log().error("App open ad failed to load an ad with error: " +
                (error ? error->toString() : std::string("no advert returned")));
    // Each failed load schedules the next after ten seconds, with no limit on attempts.
    startSequence(RetryLoadAd(kRetrySeconds));
    return;
  }
  log().info("App open ad loaded with response: " + ad->responseInfo());
  appOpenAd = std::move(ad);
  AppOpenAd& a = *appOpenAd;
  Ref<AppOpenAdManager> self(this);
  // Builds a handler that owns its copy of the text, since it runs long after loaded() has
  // returned.
  auto say = [self](std::string line) {
    return [self, line] {
      if (self) self->log().info(line);
    };
  };
  a.onPaid.add([self](AdValue v) {
    if (self)
      self->log().info(fmt::format("App open ad paid {} {}.", v.valueMicros, v.currencyCode));
  });
  a.onImpressionRecorded.add(say("App open ad recorded an impression."));
  a.onClicked.add(say("App open ad was clicked."));
  a.onFullScreenContentOpened.add(say("App open ad full screen content opened."));
  a.onFullScreenContentClosed.add([self] {
    if (!self) return;
    self->log().info("App open ad full screen content closed.");
    self->HandleAdDidDismiss();
  });
  a.onFullScreenContentFailed.add([self](AdError e) {
    if (!self) return;
    self->log().error("App open ad failed to open full screen content with error: " + e.toString());
    self->HandleAdDidDismiss();
  });
  // The age counts from arrival, not from the request.
  loadTime = engine().clock().utcNow();
}

void AppOpenAdManager::HandleAdDidDismiss() {
  log().info("AppOpenAd dismissed.");
  LoadAd();
}

Sequence AppOpenAdManager::RetryLoadAd(float delay) {
  co_await seconds(delay);
  LoadAd();
}

void AppOpenAdManager::ShowAppOpenAd() {
  if (!IsAdAvailable() || adShownThisSession) {
    log().error("App open ad is not ready yet, expired, or already shown this session.");
    return;
  }
  log().info("Showing app open ad.");
  // Outside the lobby nothing is shown and the flag stays clear, so a later
  // request may still show it.
  if (engine().activeSceneIndex() == kLobbyBuildIndex) {
    appOpenAd->show();
    // No method here clears the flag, so later requests are refused even once a fresh advert has
    // loaded.
    adShownThisSession = true;
  }
}

}  // namespace lumora
