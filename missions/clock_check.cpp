/*
 * Asks the time service for the time when its screen starts, and puts a warning on a panel if the
 * device clock is too far off or no time came back. The answer arrives in onWorldTime; where there
 * is no service, onNoTimeService only writes to the log.
 */
#include "missions/clock_check.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace lumora {

void ClockCheck::onFirstFrame() {
  startTimeFetch();
}

void ClockCheck::warn(const std::string& text) {
  log().warning("Clock check: " + text);
  if (message) message->text = text;
  if (panel) panel->setShown(true);
}

void ClockCheck::onWorldTime(const WebResponse& response) {
  if (!response.succeeded()) {
    warn("The time could not be checked: " + response.error +
         ".\nDaily rewards follow this device's clock.");
    return;
  }
  auto data = parseWorldTime(response.body);
  auto moment = data ? worldMoment(*data) : std::nullopt;
  if (!moment) {
    warn("The time service gave no time.\nDaily rewards follow this device's clock.");
    return;
  }
  // Positive when the device is ahead. At 630 s it exceeds the tolerance of 300 s and is shown as
  // 10 whole minutes "ahead of" the real time.
  const double apart = std::chrono::duration<double>(engine().clock().utcNow() - *moment).count();
  if (std::abs(apart) <= kToleranceSeconds) {
    log().info("Clock check: the device clock agrees with the time service.");
    return;
  }
  warn("This device's clock is " + std::to_string(static_cast<long long>(std::abs(apart) / 60)) +
       " minutes " + (apart > 0 ? "ahead of" : "behind") + " the real time.\nPlease set it right.");
}

void ClockCheck::onNoTimeService() {
  log().info("Clock check: no time service here; the clock is not checked.");
}

void ClockCheck::Quit() {
  engine().quit();
}

void ClockCheck::Close() {
  if (panel) panel->setShown(false);
}

}  // namespace lumora
