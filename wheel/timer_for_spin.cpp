/*
 * Keeps the moment of the last spin in memory and in the preference store, and each frame turns
 * the time since then into a countdown or an available spin. onShow loads the stamp and onFrame
 * compares it with the clock; Spinpress and DefaultSettings restart the hour and store it.
 * untilFreeSpin works from the store alone, so it needs no instance.
 */
#include "wheel/timer_for_spin.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "wheel/spin_reminder.h"

namespace lumora::Tessaly {

namespace {

void show(const Ref<SceneObject>& object, bool shown) {
  if (object) object->setShown(shown);
}

LocalTime localNow(Engine& engine) {
  return engine.clock().localNow();
}

}  // namespace

LocalTime TimerForSpin::now() const {
  return localNow(engine());
}

std::chrono::duration<double> TimerForSpin::left() const {
  // A stamp 600 s old leaves 3000 s; the result turns negative once the hour has passed.
  return std::chrono::duration<double>(nextFreeTurn) - (now() - timeStamp);
}

bool TimerForSpin::freeSpinReady() const {
  return engine().prefs().getInt(kFirstSpinKey, 0) == 0 || left() < std::chrono::seconds(1);
}

void TimerForSpin::onShow() {
  PrefStore& prefs = engine().prefs();
  // The stamp stays untouched here; at its default, the epoch, onFrame finds the spin ready too.
  if (prefs.getInt(kFirstSpinKey, 0) == 0) {
    ActivateFreeSpin();
    return;
  }
  const std::string stored = prefs.getString(TIMER_KEY, "");
  // Reset first, so text that cannot be parsed leaves the epoch and the spin counts as ready.
  timeStamp = LocalTime{};
  if (stored.empty()) {
    timeStamp = now();
    storeMoment(engine(), timeStamp);
  } else if (auto parsed = engine().culture().parseDateTime(stored)) {
    timeStamp = *parsed;
  }
}

void TimerForSpin::onFrame() {
  remainingTime = left();
  if (remainingTime >= std::chrono::seconds(1)) {
    if (timerText) timerText->setText(countdownText(remainingTime));
  } else {
    if (timerText) timerText->setText("SPIN");
    ActivateFreeSpin();
  }
}

void TimerForSpin::onAppPause(bool paused) {
  if (paused) storeMoment(engine(), timeStamp);
}

void TimerForSpin::ActivateFreeSpin() {
  show(Spinbttn, true);
  show(WheelLights, true);
  show(WheelGrey, false);
  // onFrame calls this on each frame while the spin is ready; the flag keeps the sound to one play
  // until DefaultSettings clears it.
  if (onetime != 0) return;
  if (wheelavailablesound) wheelavailablesound->play();
  onetime = 1;
  if (engine().prefs().getInt(kFirstSpinKey, 0) == 1) show(HandT, true);
}

void TimerForSpin::Spinpress() {
  engine().prefs().setInt(kFirstSpinKey, 1);
  timeStamp = now();
  storeMoment(engine(), timeStamp);
  show(HandT, false);
  if (timerText) timerText->object().setShown(false);
  remindOfFreeSpin(engine(), kReminderMinutes);
}

void TimerForSpin::DefaultSettings() {
  onetime = 0;
  timeStamp = now();
  // Kept at once: a quit right after the prize still counts the hour from it.
  storeMoment(engine(), timeStamp);
  show(Spinbttn, false);
  show(WheelLights, false);
  show(WheelGrey, true);
  if (timerText) timerText->object().setShown(true);
}

std::string TimerForSpin::countdownText(std::chrono::duration<double> left) {
  // Clamped at zero and rounded down: 3547.8 s becomes 3547, shown as 0:59:07.
  const auto whole = static_cast<long long>(std::floor(std::max(0.0, left.count())));
  return fmt::format("{:d}:{:02d}:{:02d}", whole / 3600, whole / 60 % 60, whole % 60);
}

std::chrono::duration<double> TimerForSpin::untilFreeSpin(Engine& engine) {
  PrefStore& prefs = engine.prefs();
  if (prefs.getInt(kFirstSpinKey, 0) == 0) return {};
  const std::string stored = prefs.getString(TIMER_KEY, "");
  // Reports a full hour, as onShow would start one, but writes nothing.
  if (stored.empty()) return nextFreeTurn;
  auto stamp = engine.culture().parseDateTime(stored);
  if (!stamp) return {};
  const std::chrono::duration<double> left =
      std::chrono::duration<double>(nextFreeTurn) - (localNow(engine) - *stamp);
  // The same one-second threshold as onFrame, so a time that would print as 0:00:00 is ready
  // instead.
  if (left < std::chrono::seconds(1)) return {};
  return left;
}

void TimerForSpin::storeMoment(Engine& engine, LocalTime moment) {
  engine.prefs().setString(TIMER_KEY, engine.culture().generalDateTime(moment));
  engine.prefs().save();
}

}  // namespace lumora::Tessaly
