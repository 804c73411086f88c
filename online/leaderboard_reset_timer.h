#pragma once

#include <chrono>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

// 00:00 UTC on the first day of the month after t's month.
SystemTime firstOfNextMonthUtc(SystemTime t);

// "17d 14h 00m 00s" for what is left; "Resetting..." once nothing is.
std::string countdownText(SystemTime::duration remaining);

// Counts down to the monthly leaderboard reset on the backend's clock,
// asking the backend for its time at start and every serverSyncInterval.
class LeaderboardResetTimer : public Component {
 public:
  Ref<TextLabel> timerText;
  SystemTime resetTime{};
  SystemTime lastServerTime{};
  SystemTime::duration timeRemaining{};
  float serverSyncInterval = 600;
  float nextSyncTime = 0;
  bool isServerTimeFetched = false;

  void onFirstFrame() override;
  void onFrame() override;

 private:
  void requestServerTime();
  double runningTime() const;
  SystemTime estimatedServerNow() const;
  double answeredAt_ = 0;
  bool requestInFlight_ = false;
};

}  // namespace lumora
