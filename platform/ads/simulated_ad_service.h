#pragma once

#include <string>
#include <vector>

#include "platform/ads/ad_service.h"

namespace lumora {

// How the simulated network behaves. Latencies are real seconds.
struct SimulatedAdOptions {
  double startSeconds = 0.5;
  double minLatency = 0.3;
  double maxLatency = 1.5;
  // Share of loads that return an advert; the others fail with "No fill.".
  double fillRate = 1.0;
  // Not empty: every load fails with this message (a network outage).
  std::string injectedError;
  // Share of shows that fail to open.
  double failToOpenRate = 0;
  double interstitialSeconds = 6;
  double rewardedSeconds = 15;
  double appOpenSeconds = 5;
  AdReward reward{"coins", 10};
  // Draws the covers and banners as scene objects; off for a bare service.
  bool sceneCovers = true;
};

// The advertising service the game runs with: a local network whose loads
// take time and may fail, as a phone's would.
class SimulatedAdService final : public AdService {
 public:
  explicit SimulatedAdService(Engine& engine, SimulatedAdOptions options = {});

  SimulatedAdOptions& options() { return options_; }

 protected:
  void beginStart() override;
  void beginLoad(const Load& load) override;
  void tick(double realSeconds) override;
  double watchSeconds(AdFormat format) const override;
  AdValue impressionValue(AdFormat format) override;
  AdReward rewardFor(const std::string&) const override { return options_.reward; }
  std::optional<AdError> showFailure(AdFormat format) override;

 private:
  struct Waiting {
    std::uint64_t id;
    double secondsLeft;
  };
  double chance() { return engine_.random().value(); }
  bool filled() {
    return options_.fillRate >= 1 || (options_.fillRate > 0 && chance() < options_.fillRate);
  }

  SimulatedAdOptions options_;
  double startLeft_ = -1;
  std::vector<Waiting> waiting_;
};

}  // namespace lumora
