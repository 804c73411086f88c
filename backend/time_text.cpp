/*
 * Converts time points to and from microsecond counts, month names, ISO text and the time
 * service's JSON, in UTC throughout. The functions share no state.
 */
#include "backend/time_text.h"

#include <date/date.h>

#include <charconv>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace lumora::backend {

// duration_cast drops what is finer than a microsecond, so a time sent through here and back
// through fromMicros() may lose its last digits.
std::int64_t toMicros(SystemTime t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

SystemTime fromMicros(std::int64_t micros) {
  return SystemTime(
      std::chrono::duration_cast<SystemTime::duration>(std::chrono::microseconds(micros)));
}

std::string monthPeriod(SystemTime t) {
  auto day = date::year_month_day(date::floor<date::days>(t));
  return fmt::format("{:04}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()));
}

std::string isoUtc(SystemTime t) {
  // %S prints as many decimals as the precision of its argument, hence the floor to milliseconds:
  // three digits, and .9999 becomes .999 without carrying into the next second.
  return date::format("%FT%TZ", date::floor<std::chrono::milliseconds>(t));
}

std::optional<SystemTime> parseIsoUtc(std::string_view text) {
  if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  // YYYY-MM-DDTHH:MM:SS, then an optional fraction.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t digits, int& out) {
    auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + at + digits, out);
    // from_chars stops quietly at the first character that does not fit, so the end pointer is
    // checked too: "1:" is refused as a two-digit field.
    return ec == std::errc() && ptr == text.data() + at + digits;
  };
  int year, month, day, hour, minute, second;
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
      !number(14, 2, minute) || !number(17, 2, second)) {
    return std::nullopt;
  }
  auto date = date::year{year} / month / day;
  // date.ok() refuses days such as 30 February. Second 60 is let through for leap seconds and
  // rolls over: 23:59:60 becomes midnight of the next day.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::chrono::nanoseconds fraction{0};
  std::string_view rest = text.substr(19);
  if (!rest.empty()) {
    // A dot and one to nine digits, down to nanoseconds.
    if (rest.front() != '.' || rest.size() < 2 || rest.size() > 10) return std::nullopt;
    // The weight of the first decimal in nanoseconds. ".12" adds 100,000,000 and 20,000,000, which
    // is 120 ms.
    std::int64_t scale = 100'000'000;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      fraction += std::chrono::nanoseconds((c - '0') * scale);
      scale /= 10;
    }
  }
  auto at = date::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
            std::chrono::seconds(second) + fraction;
  return std::chrono::time_point_cast<SystemTime::duration>(at);
}

nlohmann::json timeServiceReply(SystemTime t) {
  using namespace std::chrono;
  // Units of 100 ns, seven decimals of a second. A fraction of 1,234,567 prints as .1234567 and
  // gives 123 milliseconds.
  auto ticks = date::floor<duration<std::int64_t, std::ratio<1, 10'000'000>>>(t);
  auto dayPoint = date::floor<date::days>(t);
  date::year_month_day ymd(dayPoint);
  date::hh_mm_ss<decltype(ticks)::duration> clock(ticks - dayPoint);
  auto fraction = clock.subseconds().count();
  int year = static_cast<int>(ymd.year());
  unsigned month = static_cast<unsigned>(ymd.month());
  unsigned day = static_cast<unsigned>(ymd.day());
  return {
      {"year", year},
      {"month", month},
      {"day", day},
      {"hour", clock.hours().count()},
      {"minute", clock.minutes().count()},
      {"seconds", clock.seconds().count()},
      {"milliSeconds", fraction / 10'000},
      {"dateTime", fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}", year, month, day,
                               clock.hours().count(), clock.minutes().count(),
                               clock.seconds().count(), fraction)},
      {"date", fmt::format("{:02}/{:02}/{:04}", month, day, year)},
      {"time", fmt::format("{:02}:{:02}", clock.hours().count(), clock.minutes().count())},
      {"timeZone", "UTC"},
      {"dayOfWeek", date::format("%A", dayPoint)},
      {"dstActive", false},
  };
}

}  // namespace lumora::backend
