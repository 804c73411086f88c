/*
 * Imitates an advertising network with delays, chance and configurable failures. The start and the
 * loads only set countdowns; tick() runs these down in real seconds and reports the results to the
 * AdService base. The options are read when they are needed, so a change made through options()
 * also reaches loads that are already waiting, except for their latency, which is drawn when they
 * begin.
 */
#include "platform/ads/simulated_ad_service.h"

#include "platform/ads/scene_ad_presenter.h"

namespace lumora {

SimulatedAdService::SimulatedAdService(Engine& engine, SimulatedAdOptions options)
    : AdService(engine), options_(std::move(options)) {
  // Reads options_, since the parameter has been moved from by now.
  if (options_.sceneCovers) setPresenter(std::make_unique<SceneAdPresenter>(engine));
}

void SimulatedAdService::beginStart() {
  startLeft_ = options_.startSeconds;
  // Without a delay the start completes inside this call, and tick() then has no countdown to run.
  if (startLeft_ <= 0) finishStart();
}

void SimulatedAdService::beginLoad(const Load& load) {
  float latency = engine_.random().range(static_cast<float>(options_.minLatency),
                                         static_cast<float>(options_.maxLatency));
  waiting_.push_back({load.id, latency});
}

void SimulatedAdService::tick(double realSeconds) {
  // Stays false once the countdown has ended, so the start finishes once: 0.5 s with ticks of 0.25
  // s ends on the second.
  if (startLeft_ > 0) {
    startLeft_ -= realSeconds;
    if (startLeft_ <= 0) finishStart();
  }
  // Answering may start new loads (a failed load's handler asks again):
  // those wait for the next tick.
  std::vector<std::uint64_t> due;
  // Loads that are due leave waiting_ before any is answered, as a new load appended by a handler
  // could move the vector's storage. Those due in one tick are answered in the order they were
  // asked for.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    it->secondsLeft -= realSeconds;
    if (it->secondsLeft <= 0) {
      due.push_back(it->id);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  for (std::uint64_t id : due) {
    // An injected error comes before the fill rate, so an outage fails even loads that would be
    // filled.
    if (!options_.injectedError.empty())
      answerLoad(id, AdError{AdErrorCode::kNetwork, options_.injectedError});
    else if (filled())
      answerLoad(id, std::nullopt);
    else
      answerLoad(id, AdError{AdErrorCode::kNoFill, "No fill."});
  }
}

double SimulatedAdService::watchSeconds(AdFormat format) const {
  switch (format) {
    case AdFormat::Interstitial:
      return options_.interstitialSeconds;
    case AdFormat::Rewarded:
      return options_.rewardedSeconds;
    case AdFormat::AppOpen:
      return options_.appOpenSeconds;
    case AdFormat::Banner:
      break;
  }
  return 0;
}

AdValue SimulatedAdService::impressionValue(AdFormat format) {
  AdValue base = AdService::impressionValue(format);
  // A random extra goes on top of the base class's value: for a base of 9000 it is drawn by
  // range(0, 9001).
  base.valueMicros += engine_.random().range(0, static_cast<int>(base.valueMicros) + 1);
  return base;
}

std::optional<AdError> SimulatedAdService::showFailure(AdFormat) {
  // A rate of 0 is tested first and draws no random number.
  if (options_.failToOpenRate > 0 && chance() < options_.failToOpenRate)
    return AdError{AdErrorCode::kInternal, "The ad could not be presented."};
  return std::nullopt;
}

}  // namespace lumora
