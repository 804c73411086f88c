#include "backend/time_text.h"

#include <date/date.h>

#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace lumora::backend {

std::int64_t toMicros(SystemTime t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

SystemTime fromMicros(std::int64_t micros) {
  return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
      std::chrono::microseconds(micros)));
}

std::string monthPeriod(SystemTime t) {
  auto day = date::year_month_day(date::floor<date::days>(t));
  return fmt::format("{:04}-{:02}", static_cast<int>(day.year()),
                     static_cast<unsigned>(day.month()));
}

std::string isoUtc(SystemTime t) {
  return date::format("%FT%TZ", date::floor<std::chrono::milliseconds>(t));
}

std::optional<SystemTime> parseIsoUtc(std::string_view text) {
  std::string s(text);
  if (!s.empty() && s.back() == 'Z') s.pop_back();
  std::istringstream in(s);
  date::sys_time<std::chrono::microseconds> parsed;
  in >> date::parse("%FT%T", parsed);
  if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return SystemTime(parsed);
}

nlohmann::json timeServiceReply(SystemTime t) {
  using namespace std::chrono;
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
