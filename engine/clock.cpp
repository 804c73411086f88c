/*
 * Turns UTC moments into local calendar time by adding an offset to the time since the epoch. The
 * base class does the sum; the two clocks supply the moment and the offset.
 */
#include "engine/clock.h"

#include <ctime>

namespace lumora {

std::chrono::local_time<std::chrono::system_clock::duration> Clock::localNow() const {
  // One reading serves both steps, so the offset belongs to the very moment being converted, even
  // around a daylight saving change.
  SystemTime now = utcNow();
  return toLocal(now, localOffset(now));
}

std::chrono::local_time<std::chrono::system_clock::duration> Clock::toLocal(
    SystemTime at, std::chrono::minutes offset) {
  return std::chrono::local_time<std::chrono::system_clock::duration>(at.time_since_epoch() +
                                                                      offset);
}

SystemTime SystemClock::utcNow() const {
  return std::chrono::system_clock::now();
}

std::chrono::minutes SystemClock::localOffset(SystemTime at) const {
  // localtime_r honours TZ and the zone database without dragging a tz
  // library into every component.
  std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  return std::chrono::duration_cast<std::chrono::minutes>(std::chrono::seconds(local.tm_gmtoff));
}

void FakeClock::setLocal(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  auto date = sys_days{std::chrono::year{year} / month / day};
  // The fields are local, so the offset comes off: 23:59:59 at +60 minutes is held as 22:59:59
  // UTC.
  now_ = SystemTime(date + hours(hour) + minutes(minute) + seconds(second)) - offset_;
}

}  // namespace lumora
