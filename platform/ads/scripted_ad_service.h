#pragma once

#include <deque>
#include <map>
#include <optional>

#include "platform/ads/ad_service.h"

namespace lumora {

// The advertising service of tests: every outcome is the test's choice.
// Loads wait until answered (or take the next outcome queued for their
// format); the start completes at once unless held.
class ScriptedAdService final : public AdService {
 public:
  explicit ScriptedAdService(Engine& engine) : AdService(engine) {}

  // Held: initialize() waits for completeStart().
  bool holdStart = false;
  void completeStart() { finishStart(); }

  // Answers the next load of the format with this outcome (nullopt: filled).
  void queueOutcome(AdFormat format, std::optional<AdError> error = std::nullopt);
  // Answers the oldest waiting load of the format; false when none waits.
  bool answer(AdFormat format, std::optional<AdError> error = std::nullopt);
  int pendingLoads(AdFormat format) const;
  const std::string* pendingUnitId(AdFormat format) const;

  // The next show of the format fails to open with this error.
  void failNextShow(AdFormat format, AdError error) { showFailures_[format] = std::move(error); }

  std::map<AdFormat, double> watchTime{
      {AdFormat::Interstitial, 6}, {AdFormat::Rewarded, 15}, {AdFormat::AppOpen, 5}};
  AdValue paid{9000, "USD"};
  AdReward reward{"coins", 10};

  static AdError noFill() { return {AdErrorCode::kNoFill, "No fill."}; }
  static AdError networkError() { return {AdErrorCode::kNetwork, "Network error."}; }

 protected:
  void beginStart() override;
  void beginLoad(const Load& load) override;
  double watchSeconds(AdFormat format) const override;
  AdValue impressionValue(AdFormat) override { return paid; }
  AdReward rewardFor(const std::string&) const override { return reward; }
  std::optional<AdError> showFailure(AdFormat format) override;

 private:
  std::map<AdFormat, std::deque<std::optional<AdError>>> outcomes_;
  std::deque<Load> pending_;
  std::map<AdFormat, AdError> showFailures_;
};

}  // namespace lumora
