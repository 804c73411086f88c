/*
 * Formats numbers, durations and dates as text, parses several date forms and builds a file path,
 * all without keeping state between calls. The parsers share small cursor helpers that consume a
 * string_view from the front, and the date-time forms end in makeDateTime, which checks the
 * ranges. ParseDateTime picks the form and DateStringChange builds on it. Unreadable input gives
 * nullopt or an empty string instead of an exception. Moments are local times without a time zone.
 */
#include "slot/kiro_utilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/log.h"

namespace Kiro {

namespace {

void reportError(lumora::Logger* log, const std::string& text) {
  if (log) {
    log->error(text);
  } else {
    std::fprintf(stderr, "[error] %s\n", text.c_str());
  }
}

// Reads the digits at the cursor; false when there are none or too many.
bool readInt(std::string_view& text, int& out, int maxDigits = 9) {
  int digits = 0;
  long value = 0;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9' && digits < maxDigits) {
    value = value * 10 + (text.front() - '0');
    text.remove_prefix(1);
    ++digits;
  }
  // A digit left over means the field is too long: "20245" with a limit of 4 stops before the 5
  // and fails. The cursor has moved by then, so callers that want to try another form keep their
  // own copy.
  if (digits == 0 || (!text.empty() && text.front() >= '0' && text.front() <= '9')) return false;
  out = static_cast<int>(value);
  return true;
}

// Consumes the text only on a match, so alternatives can be tried one after another on the same
// cursor.
bool expect(std::string_view& text, std::string_view what) {
  if (!text.starts_with(what)) return false;
  text.remove_prefix(what.size());
  return true;
}

std::optional<LocalDateTime> makeDateTime(int y, int mo, int d, int h, int mi, int s) {
  using namespace std::chrono;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  // date.ok() rejects days such as 30 February. Hour 24 and second 60 are refused as well.
  if (!date.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
  return local_days{date} + hours{h} + minutes{mi} + seconds{s};
}

constexpr std::string_view kAfternoon = "오후";
constexpr std::string_view kMorning = "오전";

}  // namespace

std::string KiroUtilities::FormatNumber(double value, std::string_view format) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-∞" : "∞");
  int decimals = 0;
  int required = -1;  // decimals that stay when zero; -1: all of them
  bool grouping = false;
  int minInt = 0;
  if (format.size() >= 1 && (format[0] == 'N' || format[0] == 'n')) {
    grouping = true;
    minInt = 1;
    // A bare "N" means two decimals. required stays -1, so the zeros at the end are kept.
    decimals = format.size() > 1 ? std::atoi(std::string(format.substr(1)).c_str()) : 2;
  } else {
    // Only '0' forces a digit. "#,##0.0#" gives minInt 1, decimals 2 and required 1, so 1234.5
    // becomes "1,234.5" and 1234 becomes "1,234.0".
    const std::size_t dot = format.find('.');
    required = 0;
    const std::string_view whole = format.substr(0, dot);
    grouping = whole.find(',') != std::string_view::npos;
    for (char c : whole)
      if (c == '0') ++minInt;
    if (dot != std::string_view::npos)
      for (char c : format.substr(dot + 1)) {
        if (c == '0' || c == '#') ++decimals;
        if (c == '0') ++required;
      }
  }
  decimals = std::clamp(decimals, 0, 15);

  const bool negative = value < 0;
  // The value is rounded once as a scaled whole number, so a carry reaches the integer part by
  // itself: 9.999 with two decimals is 1000, split into "10" and "00".
  const double scaled = std::round(std::fabs(value) * std::pow(10.0, decimals));
  std::string digits;
  // Larger values could leave the range of the 64-bit integer, so their digits are printed from
  // the double. A finite one needs at most 309.
  if (scaled < 9.0e18) {
    digits = std::to_string(static_cast<std::uint64_t>(scaled));
  } else {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", scaled);
    digits = buffer;
  }
  // Pads so that at least one digit remains before the decimals: 0.05 with two decimals is "5",
  // padded to "005" and split into "0" and "05".
  if (static_cast<int>(digits.size()) <= decimals)
    digits.insert(0, static_cast<std::size_t>(decimals + 1 - static_cast<int>(digits.size())), '0');
  std::string intPart = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
  const std::string fracPart = digits.substr(digits.size() - static_cast<std::size_t>(decimals));
  while (intPart.size() > 1 && intPart.front() == '0' && static_cast<int>(intPart.size()) > minInt)
    intPart.erase(0, 1);
  // A format without '0' before the point shows no integer zero: 0.5 in "#.##" is ".5", and 0 in
  // "#,###" is an empty string.
  if (minInt == 0 && intPart == "0") intPart.clear();
  while (static_cast<int>(intPart.size()) < minInt) intPart.insert(0, 1, '0');
  // Working from the right keeps the remaining positions valid: "1234567" becomes "1234,567", then
  // "1,234,567".
  if (grouping)
    for (int at = static_cast<int>(intPart.size()) - 3; at > 0; at -= 3)
      intPart.insert(static_cast<std::size_t>(at), 1, ',');
  std::string out;
  // A negative value that rounds to zero loses its sign: -0.001 in "#,##0.00" is "0.00".
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  if (negative && !zero) out += '-';
  out += intPart;
  std::string fraction = fracPart;
  if (required >= 0)
    while (static_cast<int>(fraction.size()) > required && fraction.back() == '0')
      fraction.pop_back();
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

// Shows the two largest units and cuts off the rest without rounding: 3661 gives "1H 1M".
std::string KiroUtilities::SecToString(long long second) {
  if (second < 0) second = 0;
  const long long d = second / 86400;
  const long long h = second % 86400 / 3600;
  const long long m = second % 3600 / 60;
  const long long s = second % 60;
  if (second >= 86400) return std::to_string(d) + "D " + std::to_string(h) + "H";
  if (second >= 3600) return std::to_string(h) + "H " + std::to_string(m) + "M";
  if (second >= 60) return std::to_string(m) + "M " + std::to_string(s) + "S";
  return std::to_string(s) + "S";
}

std::string KiroUtilities::DateStringChange(std::string_view Regdate, LocalDateTime now,
                                            lumora::Logger* log) {
  const auto then = ParseDateTime(Regdate);
  if (!then) {
    reportError(log, "DateStringChange: unreadable date \"" + std::string(Regdate) + "\"");
    return "";
  }
  // 183845 s is 2 days and 11045 s, hence "2day 3hoursbefore". A date in the future makes every
  // part zero or negative, so it falls through to "justbefore", as does anything under a minute.
  const long long total = (now - *then).count();
  const long long days = total / 86400;
  const long long hours = total % 86400 / 3600;
  const long long minutes = total % 3600 / 60;
  const long long seconds = total % 60;
  if (days > 0) return std::to_string(days) + "day " + std::to_string(hours) + "hoursbefore";
  if (hours > 0) return std::to_string(hours) + "hour " + std::to_string(minutes) + "minutebefore";
  if (minutes > 0)
    return std::to_string(minutes) + "minute " + std::to_string(seconds) + "secondbefore";
  return "justbefore";
}

std::optional<LocalDateTime> KiroUtilities::StringToDateTimeG(std::string_view strDate) {
  int y, mo, d, h, mi, s;
  std::string_view t = strDate;
  if (!readInt(t, y, 4) || !expect(t, "-") || !readInt(t, mo, 2) || !expect(t, "-") ||
      !readInt(t, d, 2) || !expect(t, " "))
    return std::nullopt;
  const std::size_t space = t.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view marker = t.substr(0, space);
  t.remove_prefix(space + 1);
  if (!readInt(t, h, 2) || !expect(t, ":") || !readInt(t, mi, 2) || !expect(t, ":") ||
      !readInt(t, s, 2) || !t.empty())
    return std::nullopt;
  // Bringing the hour below 12 first makes both noon and midnight come out right: 12 with the
  // afternoon marker goes to 0 and then 12, with the morning one it stays 0. Any marker other than
  // the afternoon one counts as morning.
  if (h >= 12) h -= 12;
  if (marker == kAfternoon) h += 12;
  if (h >= 24) h -= 24;
  return makeDateTime(y, mo, d, h, mi, s);
}

std::optional<std::chrono::year_month_day> KiroUtilities::StringToDateTime(
    std::string_view strYYYYMMDD, lumora::Logger* log) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0;
  // Text of the wrong length is swapped for dashes, so the slices below stay in range and the
  // digit reads fail, leading to the common error path.
  const std::string_view t = strYYYYMMDD.size() == 8 ? strYYYYMMDD : std::string_view("--------");
  std::string_view ys = t.substr(0, 4), ms = t.substr(4, 2), ds = t.substr(6, 2);
  // Each slice must be used up, which rejects a field that is only partly digits, such as "2a".
  const bool ok = readInt(ys, y, 4) && ys.empty() && readInt(ms, mo, 2) && ms.empty() &&
                  readInt(ds, d, 2) && ds.empty();
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  if (!ok || !date.ok()) {
    reportError(log,
                "StringToDateTime: \"" + std::string(strYYYYMMDD) + "\" is not a yyyyMMdd date");
    return std::nullopt;
  }
  const std::string text = GeneralDateTimeText(local_days{date});
  if (log) {
    log->info("StringToDateTime " + std::string(strYYYYMMDD) + "->" + text);
  } else {
    std::fprintf(stderr, "[info] StringToDateTime %s->%s\n", std::string(strYYYYMMDD).c_str(),
                 text.c_str());
  }
  return date;
}

std::string KiroUtilities::pathForDocumentsFile(std::string_view filename, std::string_view dataDir,
                                                lumora::Logger* log) {
  namespace fs = std::filesystem;
  const fs::path name{std::string(filename)};
  bool climbs = false;
  // Whole path components are compared, so a name like "a..b" is accepted.
  for (const auto& part : name)
    if (part == "..") climbs = true;
  // An absolute name would replace the folder when joined with '/', so it is refused beforehand.
  if (name.empty() || name.is_absolute() || climbs) {
    reportError(log, "pathForDocumentsFile: refused file name \"" + std::string(filename) + "\"");
    return "";
  }
  fs::path dir{std::string(dataDir)};
  // "/a/b/" names the folder b as "/a/b" does.
  if (!dir.has_filename()) dir = dir.parent_path();
  // "save.txt" with the data folder "/a/b" gives "/a/save.txt".
  return (dir.parent_path() / name).string();
}

std::string KiroUtilities::GeneralDateTimeText(LocalDateTime at) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day non-negative for moments before 1970.
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  const int hour = static_cast<int>(time.hours().count());
  // Hour 0 reads as 12 AM, 12 as 12 PM and 13 as 1 PM.
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%u/%u/%d %d:%02d:%02d %s", unsigned(date.month()),
                unsigned(date.day()), int(date.year()), hour12, int(time.minutes().count()),
                int(time.seconds().count()), hour < 12 ? "AM" : "PM");
  return buffer;
}

std::optional<LocalDateTime> KiroUtilities::ParseDateTime(std::string_view text) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  {
    std::string_view t = text;
    // Works on a copy, so the slash form below starts again from the whole text. Once a
    // year-month-day prefix matches, that form is no longer tried.
    if (readInt(t, y, 4) && expect(t, "-") && readInt(t, mo, 2) && expect(t, "-") &&
        readInt(t, d, 2)) {
      if (t.empty()) return makeDateTime(y, mo, d, 0, 0, 0);
      // A second cursor leaves t just after the date for the marker search if this plain time does
      // not fit.
      std::string_view rest = t;
      if ((expect(rest, " ") || expect(rest, "T")) && readInt(rest, h, 2) && expect(rest, ":") &&
          readInt(rest, mi, 2) && expect(rest, ":") && readInt(rest, s, 2) && rest.empty())
        return makeDateTime(y, mo, d, h, mi, s);
      if (t.find(kAfternoon) != std::string_view::npos ||
          t.find(kMorning) != std::string_view::npos)
        return StringToDateTimeG(text);
      return std::nullopt;
    }
  }
  std::string_view t = text;
  if (!readInt(t, mo, 2) || !expect(t, "/") || !readInt(t, d, 2) || !expect(t, "/") ||
      !readInt(t, y, 4) || !expect(t, " ") || !readInt(t, h, 2) || !expect(t, ":") ||
      !readInt(t, mi, 2) || !expect(t, ":") || !readInt(t, s, 2) || !expect(t, " "))
    return std::nullopt;
  if (h < 1 || h > 12) return std::nullopt;
  if (t == "AM") {
    // 12 AM becomes 0. In the branch below, 12 PM becomes 0 + 12 = 12 and 3 PM becomes 15.
    h = h % 12;
  } else if (t == "PM") {
    h = h % 12 + 12;
  } else {
    return std::nullopt;
  }
  return makeDateTime(y, mo, d, h, mi, s);
}

}  // namespace Kiro
