/*
 * Shows the time left until the next month begins in UTC, by a backend time carried forward with
 * the engine's running time. An answer to requestServerTime sets the server time, the reset time
 * and the moment of the answer together; from then on onFrame recomputes the remainder each frame.
 * Until the first answer the label is left untouched. Reaching zero moves the target on a month
 * and asks for the time again.
 */
#include "online/leaderboard_reset_timer.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/culture.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "platform/backend_system.h"

namespace lumora {

namespace ch = std::chrono;

SystemTime firstOfNextMonthUtc(SystemTime t) {
  ch::year_month_day day{ch::floor<ch::days>(t)};
  // Dropping the day first avoids dates such as 31 February, and the month addition carries the
  // year: 15 December 2024 gives 1 January 2025. The result is later than t even when t is itself
  // the first at 00:00.
  ch::year_month next = ch::year_month{day.year(), day.month()} + ch::months{1};
  return ch::sys_days{next / 1};
}

std::string countdownText(SystemTime::duration remaining) {
  if (remaining <= SystemTime::duration::zero()) return "Resetting...";
  // Each unit takes what the larger ones left: 90061.5 s becomes 90061 s, then 1 day, 1 hour, 1
  // minute and 1 second. Half a second still reads as all zeros, not as "Resetting...".
  auto whole = ch::floor<ch::seconds>(remaining);
  auto d = ch::floor<ch::days>(whole);
  auto h = ch::floor<ch::hours>(whole - d);
  auto m = ch::floor<ch::minutes>(whole - d - h);
  auto s = whole - d - h - m;
  return fmt::format("{:02}d {:02}h {:02}m {:02}s", d.count(), h.count(), m.count(), s.count());
}

double LeaderboardResetTimer::runningTime() const {
  return engine().time().realTime;
}

SystemTime LeaderboardResetTimer::estimatedServerNow() const {
  // An answer at running time 12.0 read at 15.5 gives the server time plus 3.5 s. The device's
  // wall clock plays no part, so changing it doesn't move the countdown.
  return lastServerTime +
         ch::duration_cast<SystemTime::duration>(ch::duration<double>(runningTime() - answeredAt_));
}

void LeaderboardResetTimer::onFirstFrame() {
  requestServerTime();
}

void LeaderboardResetTimer::onFrame() {
  if (isServerTimeFetched) {
    timeRemaining = resetTime - estimatedServerNow();
    if (timeRemaining > SystemTime::duration::zero()) {
      if (timerText) timerText->setText(countdownText(timeRemaining));
    } else {
      if (timerText) timerText->setText("Resetting...");
      log().info("Leaderboard reset triggered!");
      // A device clock behind the backend's would otherwise land the reset
      // in the past again and ask for the time every frame.
      resetTime = firstOfNextMonthUtc(std::max(engine().clock().utcNow(), estimatedServerNow()));
      requestServerTime();
    }
  }
  // nextSyncTime moves on even if the request is dropped or fails, so a failure is retried at the
  // next interval and not on the next frame.
  if (runningTime() >= nextSyncTime) {
    requestServerTime();
    nextSyncTime = static_cast<float>(runningTime() + serverSyncInterval);
  }
}

void LeaderboardResetTimer::requestServerTime() {
  BackendClient* backend = BackendSystem::of(engine());
  // One request at a time: the start, the reset and the interval can all ask in close succession.
  // Both answers clear the flag, or no later request would go out.
  if (!backend || requestInFlight_) return;
  requestInFlight_ = true;
  Ref<LeaderboardResetTimer> self(this);
  backend->getServerTime(
      [self](SystemTime t) {
        if (!self) return;
        LeaderboardResetTimer& timer = *self;
        timer.requestInFlight_ = false;
        const Culture& culture = timer.engine().culture();
        timer.log().info("Server time fetched: " +
                         culture.generalDateTime(Clock::toLocal(t, ch::minutes{0})));
        timer.lastServerTime = t;
        timer.resetTime = firstOfNextMonthUtc(t);
        timer.log().info("Next leaderboard reset: " +
                         culture.generalDateTime(Clock::toLocal(timer.resetTime, ch::minutes{0})));
        timer.isServerTimeFetched = true;
        // Belongs to lastServerTime: changing one without the other would shift the estimate.
        timer.answeredAt_ = timer.runningTime();
      },
      [self](const BackendError& e) {
        if (!self) return;
        self->requestInFlight_ = false;
        self->log().error("Server time request failed: " + e.details);
      });
}

}  // namespace lumora
