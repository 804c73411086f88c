#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/event.h"
#include "platform/ads/ad_presenter.h"
#include "platform/ads/ad_types.h"

namespace lumora {

class AdService;

// A loaded full-screen advert held by the game. Its events come from the
// service: on the main thread once the service has been switched to it.
// Destroying the handle stops its events; an advert already on screen stays
// there until closed and still pays its reward.
class FullScreenAd {
 public:
  virtual ~FullScreenAd();
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  Event<AdValue> onPaid;
  Event<> onImpressionRecorded;
  Event<> onClicked;
  Event<> onFullScreenContentOpened;
  Event<> onFullScreenContentClosed;
  Event<AdError> onFullScreenContentFailed;

  AdFormat format() const { return format_; }
  const std::string& unitId() const { return unitId_; }
  std::uint64_t id() const { return id_; }
  // Loaded, never shown, not destroyed, and no other advert on screen.
  bool canShowAd() const;
  bool isShowing() const;
  bool isDestroyed() const { return service_ == nullptr; }
  const std::string& responseInfo() const { return responseInfo_; }
  void destroy();

 protected:
  FullScreenAd(AdService& service, AdFormat format, std::string unitId, std::string responseInfo);
  void present(std::function<void(AdReward)> onReward);

 private:
  friend class AdService;
  AdService* service_;
  AdFormat format_;
  std::string unitId_;
  std::string responseInfo_;
  std::uint64_t id_;
  bool shown_ = false;
};

class InterstitialAd final : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::unique_ptr<InterstitialAd>, std::optional<AdError>)>;
  static void load(AdService& service, std::string unitId, const AdRequest& request,
                   LoadCallback callback);
  void show() { present({}); }

 private:
  using FullScreenAd::FullScreenAd;
};

class RewardedAd final : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::unique_ptr<RewardedAd>, std::optional<AdError>)>;
  static void load(AdService& service, std::string unitId, const AdRequest& request,
                   LoadCallback callback);
  // onReward runs once the advert has been watched to the end.
  void show(std::function<void(AdReward)> onReward) { present(std::move(onReward)); }

 private:
  using FullScreenAd::FullScreenAd;
};

class AppOpenAd final : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::unique_ptr<AppOpenAd>, std::optional<AdError>)>;
  static void load(AdService& service, std::string unitId, const AdRequest& request,
                   LoadCallback callback);
  void show() { present({}); }

 private:
  using FullScreenAd::FullScreenAd;
};

// A banner: a strip of the given size at a screen edge. It is visible from
// its first loaded advert on unless hidden; every load fetches a new advert.
class BannerView {
 public:
  BannerView(AdService& service, std::string unitId, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  Event<> onBannerAdLoaded;
  Event<AdError> onBannerAdLoadFailed;
  Event<AdValue> onPaid;
  Event<> onImpressionRecorded;
  Event<> onClicked;

  void loadAd(const AdRequest& request);
  void show();
  void hide();
  void destroy();

  const std::string& unitId() const { return unitId_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }
  bool isLoaded() const { return loaded_; }
  // Loaded and not hidden: the strip is on screen.
  bool isVisible() const { return loaded_ && !hidden_ && service_; }
  bool isDestroyed() const { return service_ == nullptr; }
  int advertsLoaded() const { return advertsLoaded_; }

 private:
  friend class AdService;
  void refreshStrip();

  AdService* service_;
  std::string unitId_;
  AdSize size_;
  AdPosition position_;
  std::uint64_t id_;
  bool loaded_ = false;
  bool hidden_ = false;
  int advertsLoaded_ = 0;
  std::unique_ptr<AdStrip> strip_;
};

// The advertising service, found with engine.system<AdService>(). It starts
// once, loads adverts from its network, puts full-screen adverts on screen
// with a countdown and a close control, and raises every advert event.
// Implementations decide how the network answers: SimulatedAdService (fill
// rate, latency, injected errors) and ScriptedAdService (tests choose).
class AdService : public EngineSystem {
 public:
  explicit AdService(Engine& engine);
  ~AdService() override;

  // Starts the service; onStarted runs once it has. Later calls only add a
  // completion (run at once when already started). Loads asked for before
  // the start has finished wait for it and then go out in order.
  void initialize(std::function<void()> onStarted);
  bool started() const { return state_ == State::Started; }
  bool starting() const { return state_ == State::Starting; }

  // On: every load answer, advert event and reward runs at the start of the
  // next frame from the engine's main-thread queue. Off: they run at the
  // moment the service produces them, inside the service's own work.
  void setRaiseAdEventsOnMainThread(bool on) { onMainThread_ = on; }
  bool raisesAdEventsOnMainThread() const { return onMainThread_; }

  void setPresenter(std::unique_ptr<AdPresenter> presenter) { presenter_ = std::move(presenter); }
  AdPresenter* presenter() const { return presenter_.get(); }

  // --- the advert on screen: the cover's controls, and tests ---------------
  struct Screen {
    AdFormat format;
    std::string unitId;
    double elapsed = 0;
    double duration = 0;
    double closeAfter = 0;  // seconds before the close control appears
    bool watched = false;   // the countdown has run out
  };
  const Screen* screen() const { return showing_ ? &showing_->screen : nullptr; }
  bool closeOffered() const;
  // The close control: false (nothing happens) while it is not offered.
  bool closeScreen();
  // A tap on the advert itself.
  void clickScreen();
  // Runs the countdown out at once.
  void watchToEnd();

  // Loads asked for per format since the service was made.
  int loadRequests(AdFormat format) const;
  int bannersAlive() const { return static_cast<int>(banners_.size()); }

  // The raw load behind the typed ones: answer runs with an error, or with
  // the response info of the advert the network filled.
  using Answer = std::function<void(std::optional<AdError>, std::string responseInfo)>;
  void requestLoad(AdFormat format, std::string unitId, Answer answer);

  void input() override;

 protected:
  struct Load {
    std::uint64_t id;
    AdFormat format;
    std::string unitId;
  };
  // How the network behaves. beginStart ends with finishStart(); each
  // beginLoad ends with answerLoad() for its id, now or later.
  virtual void beginStart() = 0;
  virtual void beginLoad(const Load& load) = 0;
  virtual void tick(double /*realSeconds*/) {}
  virtual double watchSeconds(AdFormat format) const;
  virtual double closeAfterSeconds(AdFormat format, double duration) const;
  virtual AdValue impressionValue(AdFormat format);
  virtual AdReward rewardFor(const std::string& unitId) const;
  // An error here makes a show fail to open instead.
  virtual std::optional<AdError> showFailure(AdFormat /*format*/) { return std::nullopt; }

  void finishStart();
  void answerLoad(std::uint64_t loadId, std::optional<AdError> error);

  Engine& engine_;

 private:
  friend class FullScreenAd;
  friend class BannerView;
  friend class InterstitialAd;
  friend class RewardedAd;
  friend class AppOpenAd;

  struct Showing {
    Screen screen;
    std::uint64_t adId;
    std::function<void(AdReward)> onReward;
    std::unique_ptr<AdCover> cover;
  };
  enum class State { Idle, Starting, Started };

  void deliver(std::function<void()> task);
  void toAd(std::uint64_t adId, std::function<void(FullScreenAd&)> f);
  void show(FullScreenAd& ad, std::function<void(AdReward)> onReward);
  void completeWatch();
  void refreshCover();
  std::uint64_t enrol(FullScreenAd& ad);
  std::uint64_t enrol(BannerView& banner);
  void forget(const FullScreenAd& ad);
  void forget(const BannerView& banner);
  std::string nextResponseInfo(const Load& load);

  State state_ = State::Idle;
  bool onMainThread_ = false;
  std::vector<std::function<void()>> onStarted_;
  std::vector<Load> waitingForStart_;
  std::map<std::uint64_t, Answer> answers_;
  std::map<std::uint64_t, Load> inFlight_;
  std::map<std::uint64_t, FullScreenAd*> ads_;
  std::map<std::uint64_t, BannerView*> banners_;
  std::map<AdFormat, int> loadRequests_;
  std::optional<Showing> showing_;
  std::unique_ptr<AdPresenter> presenter_;
  std::uint64_t nextId_ = 1;
  // Tasks posted to the main-thread queue check it: the queue may outlive us.
  std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

}  // namespace lumora
