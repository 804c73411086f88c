/*
 * Writes numbers and dates as text with fixed symbols, and reads dates back. A number's form is
 * parsed into a NumberPattern; general patterns use the shortest text, while the others have the
 * value split into integer and decimal digit strings that assemble pads, groups and joins. Dates
 * are split into calendar fields that formatDate writes by pattern, and the fixed date layouts are
 * built on it. Reading goes through parseAny, which keeps any offset in the text apart so that its
 * two callers can apply it differently.
 */
#include "engine/culture.h"

#include <fmt/format.h>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace lumora {

namespace {

// How a number is to be written: at least minInt integer digits, zero padded, and between minFrac
// and maxFrac decimals. When general is set, the other fields are not read.
struct NumberPattern {
  int minInt = 1;
  int minFrac = 0;
  int maxFrac = 0;
  bool group = false;
  bool general = false;
  std::string prefix;
  std::string suffix;
};

NumberPattern makePattern(int minInt, int minFrac, int maxFrac, bool group) {
  NumberPattern p;
  p.minInt = minInt;
  p.minFrac = minFrac;
  p.maxFrac = maxFrac;
  p.group = group;
  return p;
}

NumberPattern generalPattern() {
  NumberPattern p;
  p.general = true;
  return p;
}

bool isDigitPlaceholder(char c) {
  return c == '0' || c == '#';
}

// In "{0:n0}" the first three characters and the last are dropped, leaving 2 of 6. A form with
// nothing after the colon is returned unchanged.
std::string_view stripComposite(std::string_view form) {
  // "{0:n0}" names the same form as "n0".
  if (form.size() > 4 && form.substr(0, 3) == "{0:" && form.back() == '}')
    return form.substr(3, form.size() - 4);
  return form;
}

std::optional<NumberPattern> standardPattern(std::string_view form) {
  if (form.empty()) return generalPattern();
  char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(form[0])));
  std::string_view digits = form.substr(1);
  int precision = -1;
  if (!digits.empty()) {
    int p = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), p);
    // Everything after the letter must be a number, so "Day 0" is refused here and becomes a
    // custom pattern with the prefix "Day ". The limit of 30 also bounds the text in
    // roundedDigits: 309 integer digits, a point and 55 decimals fit its buffer.
    if (ec != std::errc() || end != digits.data() + digits.size() || p > 30) return std::nullopt;
    precision = p;
  }
  switch (kind) {
    case 'N': {
      int f = precision < 0 ? 2 : precision;
      return makePattern(1, f, f, true);
    }
    case 'F': {
      int f = precision < 0 ? 2 : precision;
      return makePattern(1, f, f, false);
    }
    case 'D':
      return makePattern(precision < 0 ? 1 : std::max(precision, 1), 0, 0, false);
    case 'G':
    case 'R':
      return generalPattern();
    default:
      return std::nullopt;
  }
}

// Text outside the outermost placeholders becomes prefix and suffix. "#,##0.00 kg" gives minInt 1,
// grouping, exactly two decimals and the suffix " kg". With no '0' before the point minInt stays
// 0, so "#.##" writes 0.5 as ".5".
NumberPattern customPattern(std::string_view form) {
  NumberPattern p;
  p.minInt = 0;
  std::size_t first = form.find_first_of("0#.,");
  std::size_t last = form.find_last_of("0#.,");
  if (first == std::string_view::npos) {
    p.prefix = std::string(form);
    p.minInt = 1;
    return p;
  }
  p.prefix = std::string(form.substr(0, first));
  p.suffix = std::string(form.substr(last + 1));
  std::string_view body = form.substr(first, last - first + 1);
  std::size_t dot = body.find('.');
  std::string_view intPart = body.substr(0, dot);
  // A comma between digit placeholders asks for group separators.
  for (std::size_t i = 0; i < intPart.size(); ++i) {
    if (intPart[i] == '0') ++p.minInt;
    if (intPart[i] == ',' && i > 0 && i + 1 < intPart.size() &&
        isDigitPlaceholder(intPart[i - 1]) && isDigitPlaceholder(intPart[i + 1]))
      p.group = true;
  }
  if (dot != std::string_view::npos) {
    for (char c : body.substr(dot + 1)) {
      // A '0' also makes the places before it required. "0.0#" allows one to two decimals, so 1.5
      // stays "1.5" and 1.567 becomes "1.57"; "0.0#0" requires three.
      if (c == '0') {
        ++p.maxFrac;
        p.minFrac = p.maxFrac;
      } else if (c == '#') {
        ++p.maxFrac;
      }
    }
  }
  return p;
}

NumberPattern parsePattern(std::string_view form) {
  form = stripComposite(form);
  if (!form.empty() && std::isalpha(static_cast<unsigned char>(form[0]))) {
    if (auto p = standardPattern(form)) return *p;
  }
  return customPattern(form);
}

// Decimal digits of |value| rounded half away from zero to frac places.
void roundedDigits(double value, int frac, std::string& intDigits, std::string& fracDigits) {
  char buf[512];
  auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, frac + 25);
  std::string s(buf, res.ptr);
  std::size_t dot = s.find('.');
  std::string ip = s.substr(0, dot);
  std::string fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
  // The first digit cut off decides the rounding, read from 25 extra places so that to_chars does
  // not round at this position itself. 0.125 to two places gives 0.13, but 2.675 gives 2.67
  // because the nearest double lies just below it.
  bool up = fp.size() > static_cast<std::size_t>(frac) && fp[frac] >= '5';
  fp.resize(frac);
  std::string all = ip + fp;
  if (up) {
    // The carry runs over integer and decimal digits as one string. 9.99 to one place starts as
    // "99", turns to "00" and gains a leading 1; counting the decimals from the end then splits
    // "100" into "10" and "0".
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    if (i < 0)
      all.insert(all.begin(), '1');
    else
      ++all[i];
  }
  intDigits = all.substr(0, all.size() - frac);
  fracDigits = all.substr(all.size() - frac);
  // Leading zeros go, so a value below one has no integer digits and minInt alone decides whether
  // a zero is written.
  std::size_t nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? std::string() : intDigits.substr(nz);
}

std::string assemble(bool negative, std::string intDigits, std::string fracDigits,
                     const NumberPattern& p) {
  while (static_cast<int>(fracDigits.size()) > p.minFrac && !fracDigits.empty() &&
         fracDigits.back() == '0')
    fracDigits.pop_back();
  while (static_cast<int>(intDigits.size()) < p.minInt) intDigits.insert(intDigits.begin(), '0');
  if (p.group && intDigits.size() > 3) {
    std::string grouped;
    // lead is the size of the short first group. For 1234567 it is 1, so commas go before indexes
    // 1 and 4: "1,234,567". Padding came earlier, so added zeros are grouped too.
    int lead = static_cast<int>(intDigits.size()) % 3;
    for (std::size_t i = 0; i < intDigits.size(); ++i) {
      if (i != 0 && (static_cast<int>(i) - lead) % 3 == 0) grouped += ',';
      grouped += intDigits[i];
    }
    intDigits = std::move(grouped);
  }
  // Judged on the rounded digits, so that -0.004 to two places reads "0.00" without a minus. The
  // comma is in the set because grouping has already been done.
  bool zero = intDigits.find_first_not_of("0,") == std::string::npos &&
              fracDigits.find_first_not_of('0') == std::string::npos;
  std::string out = p.prefix;
  if (negative && !zero) out += '-';
  out += intDigits;
  if (!fracDigits.empty()) out += '.' + fracDigits;
  out += p.suffix;
  return out;
}

// Gives the fewest digits that read back as the same value. With single set, the value is narrowed
// to float first; otherwise 0.1f would show the extra digits of its double form.
std::string shortest(double value, bool single) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  auto res = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value),
                                    std::chars_format::scientific)
                    : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::size_t e = sci.find('e');
  int exponent = std::stoi(sci.substr(e + 1));
  std::string mantissa = sci.substr(0, e);
  bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // Beyond these exponents the text switches to scientific form, as the
  // platform's default number text does.
  int limit = single ? 9 : 15;
  std::string out = negative ? "-" : "";
  if (exponent >= limit || exponent < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += '.' + digits.substr(1);
    out += fmt::format("E{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out;
  }
  // Places the point by the exponent. 0.05 has digits "5" and exponent -2, so one zero follows the
  // point; 1200 has "12" and 3, so two zeros are appended; 12.5 has "125" and 1, so the point goes
  // after two digits.
  if (exponent < 0) {
    out += "0." + std::string(-exponent - 1, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    out += digits + std::string(exponent + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exponent + 1) + '.' + digits.substr(exponent + 1);
  }
  if (out == "-0") out = "0";
  return out;
}

}  // namespace

std::string Culture::format(double value, std::string_view form) const {
  NumberPattern p = parsePattern(form);
  if (p.general) return shortest(value, false);
  // These values have no digits to round, so the pattern's prefix and suffix are left out as well.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  std::string intDigits, fracDigits;
  roundedDigits(value, p.maxFrac, intDigits, fracDigits);
  return assemble(std::signbit(value), intDigits, fracDigits, p);
}

std::string Culture::format(std::int64_t value, std::string_view form) const {
  NumberPattern p = parsePattern(form);
  if (p.general) return std::to_string(value);
  bool negative = value < 0;
  // Negating as unsigned keeps the lowest int64 from overflowing: its magnitude,
  // 9223372036854775808, fits only the unsigned type. Zero becomes an empty string below, matching
  // what roundedDigits returns.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : value;
  std::string intDigits = magnitude == 0 ? std::string() : std::to_string(magnitude);
  return assemble(negative, intDigits, std::string(p.minFrac, '0'), p);
}

std::string Culture::general(double value) const {
  return shortest(value, false);
}
std::string Culture::general(float value) const {
  return shortest(value, true);
}

namespace {

struct Fields {
  int year, month, day, hour, minute, second;
  std::int64_t ticks;  // 100 ns within the second
};

Fields split(LocalTime t) {
  using namespace std::chrono;
  // floor rounds towards the past, so a time before 1970 lands on its own day and the rest stays
  // positive: one hour before the epoch is 23:00 of the previous day.
  auto days = floor<std::chrono::days>(t);
  year_month_day ymd{days};
  auto rest = t - days;
  auto ns = duration_cast<nanoseconds>(rest).count();
  Fields f{};
  f.year = static_cast<int>(ymd.year());
  f.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  f.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  f.hour = static_cast<int>(ns / 3'600'000'000'000LL);
  f.minute = static_cast<int>(ns / 60'000'000'000LL % 60);
  f.second = static_cast<int>(ns / 1'000'000'000LL % 60);
  f.ticks = ns % 1'000'000'000LL / 100;
  return f;
}

}  // namespace

std::string Culture::formatDate(LocalTime t, std::string_view pattern) const {
  Fields f = split(t);
  std::string out;
  std::size_t i = 0;
  auto run = [&](char c) {
    std::size_t n = 0;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    return n;
  };
  while (i < pattern.size()) {
    char c = pattern[i];
    std::size_t n = run(c);
    switch (c) {
      case 'y':
        out += n >= 3 ? fmt::format("{:0{}}", f.year, static_cast<int>(n))
                      : fmt::format("{:0{}}", f.year % 100, static_cast<int>(n));
        break;
      case 'M':
        out += fmt::format("{:0{}}", f.month, static_cast<int>(std::min<std::size_t>(n, 2)));
        break;
      case 'd':
        out += fmt::format("{:0{}}", f.day, static_cast<int>(std::min<std::size_t>(n, 2)));
        break;
      case 'H':
        out += fmt::format("{:0{}}", f.hour, static_cast<int>(std::min<std::size_t>(n, 2)));
        break;
      case 'h': {
        int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
        out += fmt::format("{:0{}}", h12, static_cast<int>(std::min<std::size_t>(n, 2)));
        break;
      }
      case 'm':
        out += fmt::format("{:0{}}", f.minute, static_cast<int>(std::min<std::size_t>(n, 2)));
        break;
      case 's':
        out += fmt::format("{:0{}}", f.second, static_cast<int>(std::min<std::size_t>(n, 2)));
        break;
      case 'f': {
        // Fractions are cut, not rounded: 1234567 ticks under "fff" give "123".
        std::string ticks = fmt::format("{:07}", f.ticks);
        out += ticks.substr(0, std::min<std::size_t>(n, 7));
        break;
      }
      case 't':
        out += (f.hour < 12 ? std::string("AM") : std::string("PM")).substr(0, n >= 2 ? 2 : 1);
        break;
      case '\'': {
        // Quoted text is copied as it stands, letters included. A quote left open runs to the end
        // of the pattern. i is set past the closing quote here, and continue skips the usual step
        // by n.
        std::size_t close = pattern.find('\'', i + 1);
        if (close == std::string_view::npos) close = pattern.size();
        out += pattern.substr(i + 1, close - i - 1);
        i = close + 1;
        continue;
      }
      default:
        out.append(n, c);
    }
    i += n;
  }
  return out;
}

std::string Culture::roundTrip(LocalTime t, std::chrono::minutes offset) const {
  int total = static_cast<int>(offset.count());
  // The sign is written apart from the hours, because -30 minutes has zero whole hours and would
  // lose it; it reads "-00:30".
  return formatDate(t, "yyyy-MM-dd'T'HH:mm:ss.fffffff") +
         fmt::format("{}{:02}:{:02}", total < 0 ? '-' : '+', std::abs(total) / 60,
                     std::abs(total) % 60);
}

std::string Culture::roundTripUtc(SystemTime t) const {
  return formatDate(LocalTime(t.time_since_epoch()), "yyyy-MM-dd'T'HH:mm:ss.fffffff") + "Z";
}

std::string Culture::generalDateTime(LocalTime t) const {
  return formatDate(t, "M/d/yyyy h:mm:ss tt");
}

namespace {

// A cursor over the text. lit leaves the position alone when the character differs, so callers can
// try alternatives; number keeps the digits it consumed even when there are too few, so callers
// give up after a failure.
struct Reader {
  std::string_view s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  bool number(int& out, int minDigits, int maxDigits) {
    int n = 0, v = 0;
    while (i < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[i]))) {
      v = v * 10 + (s[i++] - '0');
      ++n;
    }
    out = v;
    return n >= minDigits;
  }
  bool lit(char c) {
    if (i < s.size() && s[i] == c) return ++i, true;
    return false;
  }
  void spaces() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
};

std::optional<LocalTime> makeLocal(int y, int mo, int d, int h, int mi, int se,
                                   std::int64_t ticks) {
  using namespace std::chrono;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() refuses dates such as 30 February. Negative parts need no test, since the reader accepts
  // digits only.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  return LocalTime(local_days{ymd}.time_since_epoch() + hours(h) + minutes(mi) + seconds(se) +
                   duration_cast<system_clock::duration>(nanoseconds(ticks * 100)));
}

struct Parsed {
  LocalTime local;
  std::optional<std::chrono::minutes> offset;
};

std::optional<Parsed> parseAny(std::string_view text) {
  Reader r{text};
  r.spaces();
  int a = 0, b = 0, c = 0;
  if (!r.number(a, 1, 4)) return std::nullopt;
  // The separator after the first number picks the layout: '-' makes it a year, '/' a month.
  if (r.lit('-')) {
    // yyyy-MM-dd, optionally followed by THH:mm:ss[.fffffff][Z|±hh:mm]
    if (!r.number(b, 2, 2) || !r.lit('-') || !r.number(c, 2, 2)) return std::nullopt;
    if (r.done()) {
      auto date = makeLocal(a, b, c, 0, 0, 0, 0);
      if (!date) return std::nullopt;
      return Parsed{*date, std::nullopt};
    }
    if (!r.lit('T') && !r.lit(' ')) return std::nullopt;
    int h, mi, se = 0;
    if (!r.number(h, 2, 2) || !r.lit(':') || !r.number(mi, 2, 2)) return std::nullopt;
    if (r.lit(':') && !r.number(se, 2, 2)) return std::nullopt;
    std::int64_t ticks = 0;
    if (r.lit('.')) {
      int digits = 0;
      while (!r.done() && std::isdigit(static_cast<unsigned char>(r.s[r.i]))) {
        // Digits past the seventh are read but dropped. Shorter fractions are scaled up below:
        // ".5" becomes 5000000 ticks, half a second.
        if (digits < 7) ticks = ticks * 10 + (r.s[r.i] - '0');
        ++digits;
        ++r.i;
      }
      for (int k = digits; k < 7; ++k) ticks *= 10;
    }
    auto local = makeLocal(a, b, c, h, mi, se, ticks);
    if (!local) return std::nullopt;
    Parsed p{*local, std::nullopt};
    if (r.lit('Z')) {
      p.offset = std::chrono::minutes(0);
    } else if (!r.done() && (r.s[r.i] == '+' || r.s[r.i] == '-')) {
      int sign = r.s[r.i++] == '-' ? -1 : 1;
      int oh, om = 0;
      if (!r.number(oh, 2, 2)) return std::nullopt;
      if (r.lit(':')) r.number(om, 2, 2);
      p.offset = std::chrono::minutes(sign * (oh * 60 + om));
    }
    r.spaces();
    if (!r.done()) return std::nullopt;
    return p;
  }
  // M/d/yyyy [h:mm[:ss] [AM|PM]]
  if (!r.lit('/') || !r.number(b, 1, 2) || !r.lit('/') || !r.number(c, 4, 4)) return std::nullopt;
  int h = 0, mi = 0, se = 0;
  r.spaces();
  if (!r.done()) {
    if (!r.number(h, 1, 2) || !r.lit(':') || !r.number(mi, 2, 2)) return std::nullopt;
    if (r.lit(':') && !r.number(se, 2, 2)) return std::nullopt;
    r.spaces();
    std::string_view rest = text.substr(r.i);
    if (rest == "AM" || rest == "PM") {
      if (h < 1 || h > 12) return std::nullopt;
      // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
      h = h % 12 + (rest == "PM" ? 12 : 0);
    } else if (!rest.empty()) {
      return std::nullopt;
    }
  }
  auto local = makeLocal(c, a, b, h, mi, se, 0);
  if (!local) return std::nullopt;
  return Parsed{*local, std::nullopt};
}

}  // namespace

std::optional<LocalTime> Culture::parseDateTime(std::string_view text,
                                                std::chrono::minutes localOffset) const {
  auto p = parseAny(text);
  if (!p) return std::nullopt;
  if (!p->offset) return p->local;
  // Goes through UTC to local time: 12:00+02:00 is 10:00 UTC, and with a local offset of 60
  // minutes it returns 11:00. Text without an offset is returned as written.
  return p->local - *p->offset + localOffset;
}

std::optional<SystemTime> Culture::parseMoment(std::string_view text,
                                               std::chrono::minutes localOffset) const {
  auto p = parseAny(text);
  if (!p) return std::nullopt;
  // Text that names no offset is taken as local time, so 12:00 with a local offset of 60 minutes
  // is the moment 11:00 UTC.
  auto offset = p->offset.value_or(localOffset);
  return SystemTime((p->local - offset).time_since_epoch());
}

}  // namespace lumora
