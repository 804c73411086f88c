/*
 * Carries adverts from load to close, leaving the network to subclasses and the drawing to the
 * presenter. A load gets an id, waits for the start if need be, goes to beginLoad and comes back
 * through answerLoad as a handle or an error. At most one full-screen advert is held in showing_;
 * input() advances its countdown, completeWatch() pays the reward and closeScreen() ends it.
 * Handles are registered by id, and callbacks look the id up again when they run, since the handle
 * may be gone by then. deliver() decides whether a callback runs now or from the main-thread
 * queue.
 */
#include "platform/ads/ad_service.h"

#include <fmt/format.h>
#include <algorithm>

namespace lumora {

std::string_view adFormatName(AdFormat format) {
  switch (format) {
    case AdFormat::Banner:
      return "banner";
    case AdFormat::Interstitial:
      return "interstitial";
    case AdFormat::Rewarded:
      return "rewarded";
    case AdFormat::AppOpen:
      return "app open";
  }
  return "advert";
}

std::string AdError::toString() const {
  return fmt::format("Code: {}, Message: {}, Domain: {}", code, message, domain);
}

// --- full-screen adverts -------------------------------------------------------

FullScreenAd::FullScreenAd(AdService& service, AdFormat format, std::string unitId,
                           std::string responseInfo)
    : service_(&service),
      format_(format),
      unitId_(std::move(unitId)),
      responseInfo_(std::move(responseInfo)),
      id_(service.enrol(*this)) {}

FullScreenAd::~FullScreenAd() {
  destroy();
}

// Can be called repeatedly: a null service_ means the handle is already unregistered or the
// service went first. Events still queued for this id then find nothing in ads_. showing_ is not
// touched here.
void FullScreenAd::destroy() {
  if (!service_) return;
  service_->forget(*this);
  service_ = nullptr;
}

bool FullScreenAd::canShowAd() const {
  return service_ && !shown_ && !service_->showing_;
}

// Compares ids, not addresses, because showing_ can outlast the handle that opened it.
bool FullScreenAd::isShowing() const {
  return service_ && service_->showing_ && service_->showing_->adId == id_;
}

// On a destroyed handle this does nothing: no failure event is raised and onReward is dropped.
void FullScreenAd::present(std::function<void(AdReward)> onReward) {
  if (service_) service_->show(*this, std::move(onReward));
}

namespace {

// The typed load of each kind: the answer becomes a handle of that kind.
template <class Ad>
void loadFullScreen(AdService& service, AdFormat format, std::string unitId,
                    typename Ad::LoadCallback callback,
                    std::unique_ptr<Ad> (*make)(AdService&, const std::string&, std::string)) {
  // Has to be built before unitId is moved into requestLoad below, as it keeps a copy for the
  // handle. The callback later gets either a handle or an error, not both.
  auto answer = [&service, unitId, callback = std::move(callback), make](
                    std::optional<AdError> error, std::string info) {
    if (!callback) return;
    if (error) {
      callback(nullptr, std::move(error));
      return;
    }
    callback(make(service, unitId, std::move(info)), std::nullopt);
  };
  service.requestLoad(format, std::move(unitId), std::move(answer));
}

}  // namespace

void InterstitialAd::load(AdService& service, std::string unitId, const AdRequest&,
                          LoadCallback callback) {
  loadFullScreen<InterstitialAd>(service, AdFormat::Interstitial, std::move(unitId),
                                 std::move(callback),
                                 [](AdService& s, const std::string& unit, std::string info) {
                                   // The inherited constructor is not public, so make_unique could
                                   // not call it; a lambda inside this member function can.
                                   return std::unique_ptr<InterstitialAd>(new InterstitialAd(
                                       s, AdFormat::Interstitial, unit, std::move(info)));
                                 });
}

void RewardedAd::load(AdService& service, std::string unitId, const AdRequest&,
                      LoadCallback callback) {
  loadFullScreen<RewardedAd>(service, AdFormat::Rewarded, std::move(unitId), std::move(callback),
                             [](AdService& s, const std::string& unit, std::string info) {
                               return std::unique_ptr<RewardedAd>(
                                   new RewardedAd(s, AdFormat::Rewarded, unit, std::move(info)));
                             });
}

void AppOpenAd::load(AdService& service, std::string unitId, const AdRequest&,
                     LoadCallback callback) {
  loadFullScreen<AppOpenAd>(service, AdFormat::AppOpen, std::move(unitId), std::move(callback),
                            [](AdService& s, const std::string& unit, std::string info) {
                              return std::unique_ptr<AppOpenAd>(
                                  new AppOpenAd(s, AdFormat::AppOpen, unit, std::move(info)));
                            });
}

// --- banners -------------------------------------------------------------------

BannerView::BannerView(AdService& service, std::string unitId, AdSize size, AdPosition position)
    : service_(&service),
      unitId_(std::move(unitId)),
      size_(size),
      position_(position),
      id_(service.enrol(*this)) {}

BannerView::~BannerView() {
  destroy();
}

void BannerView::loadAd(const AdRequest&) {
  if (!service_) return;
  AdService* service = service_;
  std::uint64_t id = id_;
  // The answer captures the id instead of this: the banner may be destroyed while the load is
  // under way, and the lookup then ends the matter.
  service->requestLoad(AdFormat::Banner, unitId_,
                       [service, id](std::optional<AdError> error, std::string) {
                         auto it = service->banners_.find(id);
                         if (it == service->banners_.end()) return;
                         BannerView& banner = *it->second;
                         // A failed load leaves loaded_ and the strip as they are, so an earlier
                         // advert stays up.
                         if (error) {
                           banner.onBannerAdLoadFailed.raise(*error);
                           return;
                         }
                         banner.loaded_ = true;
                         ++banner.advertsLoaded_;
                         banner.refreshStrip();
                         AdValue value = service->impressionValue(AdFormat::Banner);
                         banner.onBannerAdLoaded.raise();
                         // A handler may destroy the banner, so the id is checked again before
                         // banner is touched after each event. A hidden banner reports the load
                         // but no impression and no payment.
                         if (service->banners_.count(id) && banner.isVisible()) {
                           banner.onImpressionRecorded.raise();
                           if (service->banners_.count(id)) banner.onPaid.raise(value);
                         }
                       });
}

// Before the first advert has loaded this only records the wish; the load's answer opens the
// strip.
void BannerView::show() {
  hidden_ = false;
  refreshStrip();
}

void BannerView::hide() {
  hidden_ = true;
  refreshStrip();
}

void BannerView::destroy() {
  strip_.reset();
  if (!service_) return;
  service_->forget(*this);
  service_ = nullptr;
}

void BannerView::refreshStrip() {
  if (!service_) return;
  // The strip is opened once, when an advert has loaded and there is a presenter. A hidden banner
  // gets one too, kept off screen by setShown below. Without a presenter the banner still loads
  // and raises its events.
  if (!strip_ && loaded_ && service_->presenter_) {
    strip_ = service_->presenter_->openStrip(size_, position_, unitId_);
    AdService* service = service_;
    std::uint64_t id = id_;
    strip_->tapped.add([service, id] {
      service->deliver([service, id] {
        auto it = service->banners_.find(id);
        if (it != service->banners_.end()) it->second->onClicked.raise();
      });
    });
  }
  if (!strip_) return;
  strip_->setContent(fmt::format("Advert {} · {}", advertsLoaded_, unitId_));
  strip_->setShown(isVisible());
}

// --- the service -----------------------------------------------------------------

AdService::AdService(Engine& engine) : engine_(engine) {}

// Handles may outlive the service, so their pointers are cleared to keep their destroy() from
// calling back into it. The cover and strips are dropped here because presenter_, declared after
// showing_, would otherwise be destroyed before the cover it made.
AdService::~AdService() {
  showing_.reset();
  for (auto& [id, ad] : ads_) ad->service_ = nullptr;
  for (auto& [id, banner] : banners_) {
    banner->strip_.reset();
    banner->service_ = nullptr;
  }
}

void AdService::initialize(std::function<void()> onStarted) {
  if (state_ == State::Started) {
    if (onStarted) deliver(std::move(onStarted));
    return;
  }
  // The completion is stored and the state set before beginStart(), which may call finishStart()
  // within the call. In the other order the completion would be missed and Started overwritten
  // with Starting.
  if (onStarted) onStarted_.push_back(std::move(onStarted));
  if (state_ == State::Idle) {
    state_ = State::Starting;
    beginStart();
  }
}

void AdService::finishStart() {
  if (state_ == State::Started) return;
  state_ = State::Started;
  // The list is taken out before it is run, since a completion may call initialize() again; with
  // state_ already Started, that call does not touch the list.
  auto completions = std::exchange(onStarted_, {});
  for (auto& done : completions) deliver(std::move(done));
  auto waiting = std::exchange(waitingForStart_, {});
  for (const Load& load : waiting) {
    inFlight_[load.id] = load;
    beginLoad(load);
  }
}

void AdService::requestLoad(AdFormat format, std::string unitId, Answer answer) {
  ++loadRequests_[format];
  // Loads and handles draw from one counter: if a load takes 1, the handle made from it may get 2.
  Load load{nextId_++, format, std::move(unitId)};
  answers_[load.id] = std::move(answer);
  if (state_ != State::Started) {
    waitingForStart_.push_back(load);
    return;
  }
  // Recorded before beginLoad(), which may answer within the call: answerLoad() uses at(), which
  // throws for an id that is not there.
  inFlight_[load.id] = load;
  beginLoad(load);
}

// An unknown or already answered id is ignored. The entries are removed before the answer runs, so
// a load is answered at most once.
void AdService::answerLoad(std::uint64_t loadId, std::optional<AdError> error) {
  auto it = answers_.find(loadId);
  if (it == answers_.end()) return;
  Answer answer = std::move(it->second);
  answers_.erase(it);
  Load load = inFlight_.at(loadId);
  inFlight_.erase(loadId);
  std::string info = error ? std::string() : nextResponseInfo(load);
  deliver([answer = std::move(answer), error = std::move(error), info = std::move(info)] {
    answer(error, info);
  });
}

int AdService::loadRequests(AdFormat format) const {
  auto it = loadRequests_.find(format);
  return it == loadRequests_.end() ? 0 : it->second;
}

// With the main-thread switch off the task runs before this returns, so callers must expect a
// handler to have closed the advert or destroyed a handle by then.
void AdService::deliver(std::function<void()> task) {
  if (!onMainThread_) {
    task();
    return;
  }
  std::weak_ptr<const char> alive = alive_;
  engine_.mainThread().post([alive, task = std::move(task)] {
    if (!alive.expired()) task();
  });
}

void AdService::toAd(std::uint64_t adId, std::function<void(FullScreenAd&)> f) {
  deliver([this, adId, f = std::move(f)] {
    auto it = ads_.find(adId);
    if (it != ads_.end()) f(*it->second);
  });
}

void AdService::show(FullScreenAd& ad, std::function<void(AdReward)> onReward) {
  const std::uint64_t id = ad.id_;
  auto fail = [this, id](AdError error) {
    toAd(id, [error](FullScreenAd& a) { a.onFullScreenContentFailed.raise(error); });
  };
  if (ad.shown_) return fail({AdErrorCode::kAlreadyShown, "The ad has already been shown."});
  if (showing_)
    return fail({AdErrorCode::kAnotherAdShowing, "Another full screen ad is already showing."});
  // Set before showFailure(), so a failed opening uses the handle up. A refusal because another
  // advert is showing comes earlier and leaves it usable for later.
  ad.shown_ = true;
  if (auto error = showFailure(ad.format_)) return fail(*error);

  Showing showing;
  showing.screen.format = ad.format_;
  showing.screen.unitId = ad.unitId_;
  showing.screen.duration = watchSeconds(ad.format_);
  showing.screen.closeAfter = closeAfterSeconds(ad.format_, showing.screen.duration);
  showing.adId = id;
  showing.onReward = std::move(onReward);
  // Without a presenter the advert still counts down and pays; it just has no cover.
  if (presenter_)
    showing.cover = presenter_->openCover(
        {ad.format_, ad.unitId_, fmt::format("Lumora {} advert", adFormatName(ad.format_))});
  showing_ = std::move(showing);
  refreshCover();

  // The last read of ad: the first handler below may destroy the handle, so the events go by id.
  AdValue value = impressionValue(ad.format_);
  toAd(id, [](FullScreenAd& a) { a.onFullScreenContentOpened.raise(); });
  toAd(id, [](FullScreenAd& a) { a.onImpressionRecorded.raise(); });
  toAd(id, [value](FullScreenAd& a) { a.onPaid.raise(value); });
  // Tested again because a handler may have closed the advert. A duration of zero has no countdown
  // and completes here, after the opening events.
  if (showing_ && showing_->screen.duration <= 0) completeWatch();
}

bool AdService::closeOffered() const {
  if (!showing_) return false;
  const Screen& s = showing_->screen;
  return s.watched || s.elapsed >= s.closeAfter;
}

bool AdService::closeScreen() {
  if (!closeOffered()) return false;
  std::uint64_t id = showing_->adId;
  // The slot is freed before the closed event, so its handler can show the next advert. A reward
  // not yet paid is dropped with it.
  showing_.reset();
  toAd(id, [](FullScreenAd& a) { a.onFullScreenContentClosed.raise(); });
  return true;
}

void AdService::clickScreen() {
  if (!showing_) return;
  toAd(showing_->adId, [](FullScreenAd& a) { a.onClicked.raise(); });
}

void AdService::watchToEnd() {
  if (!showing_ || showing_->screen.watched) return;
  completeWatch();
  // The reward handler may already have closed the advert; refreshCover() checks for that.
  refreshCover();
}

// Needs an advert in showing_. Taking onReward out of it means the reward is paid at most once,
// and a show without a callback pays nothing. s must not be used after deliver(), whose task may
// reset showing_.
void AdService::completeWatch() {
  Screen& s = showing_->screen;
  s.watched = true;
  s.elapsed = std::max(s.elapsed, s.duration);
  if (auto onReward = std::exchange(showing_->onReward, {})) {
    AdReward reward = rewardFor(s.unitId);
    deliver([onReward = std::move(onReward), reward] { onReward(reward); });
  }
}

void AdService::refreshCover() {
  if (!showing_ || !showing_->cover) return;
  const Screen& s = showing_->screen;
  showing_->cover->update({std::max(0.0, s.duration - s.elapsed), closeOffered(), s.watched});
}

void AdService::input() {
  // Unscaled time, so the countdown does not follow the game's time scale.
  const double dt = engine_.time().unscaledFrameTime;
  tick(dt);
  // Tested after tick(), which may answer loads and so run handlers that open or close an advert.
  if (!showing_) return;
  Screen& s = showing_->screen;
  if (!s.watched) {
    s.elapsed += dt;
    if (s.elapsed >= s.duration) completeWatch();
  }
  refreshCover();
}

double AdService::watchSeconds(AdFormat format) const {
  switch (format) {
    case AdFormat::Interstitial:
      return 6;
    case AdFormat::Rewarded:
      return 15;
    case AdFormat::AppOpen:
      return 5;
    case AdFormat::Banner:
      break;
  }
  return 0;
}

double AdService::closeAfterSeconds(AdFormat format, double duration) const {
  // A rewarded advert may be left at any time; leaving early forfeits the reward.
  if (format == AdFormat::Rewarded) return 0;
  // A 6 second interstitial can be closed after 5; an advert shorter than 5 seconds, at its end.
  return std::min(5.0, duration);
}

AdValue AdService::impressionValue(AdFormat format) {
  switch (format) {
    case AdFormat::Banner:
      return {120, "USD"};
    case AdFormat::Interstitial:
      return {4500, "USD"};
    case AdFormat::Rewarded:
      return {9000, "USD"};
    case AdFormat::AppOpen:
      return {3000, "USD"};
  }
  return {};
}

AdReward AdService::rewardFor(const std::string&) const {
  return {"coins", 10};
}

// Called from the handle's constructor, before the object is complete, so only its address is
// stored.
std::uint64_t AdService::enrol(FullScreenAd& ad) {
  std::uint64_t id = nextId_++;
  ads_[id] = &ad;
  return id;
}

std::uint64_t AdService::enrol(BannerView& banner) {
  std::uint64_t id = nextId_++;
  banners_[id] = &banner;
  return id;
}

void AdService::forget(const FullScreenAd& ad) {
  ads_.erase(ad.id_);
}

void AdService::forget(const BannerView& banner) {
  banners_.erase(banner.id_);
}

// The id is the load's, not the handle's: load 1 for banner unit "u" gives "{ResponseId: sim-1,
// Format: banner, AdUnit: u}". The doubled braces are fmt's escape for single ones.
std::string AdService::nextResponseInfo(const Load& load) {
  return fmt::format("{{ResponseId: sim-{}, Format: {}, AdUnit: {}}}", load.id,
                     adFormatName(load.format), load.unitId);
}

}  // namespace lumora
