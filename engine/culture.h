#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

using SystemTime = std::chrono::system_clock::time_point;
using LocalTime = std::chrono::local_time<std::chrono::system_clock::duration>;

// Number and date-time text forms of the player's culture (en-US).
//
// Number forms: standard ones ("N0", "N2", "F0", "D2", "G") and custom
// patterns made of '0', '#', ',' and '.' ("#,##0", "#,##0.00", "#0.00",
// "##0,0"); "{0:n0}" is the same as "n0". Rounding is half away from zero.
class Culture {
 public:
  std::string format(double value, std::string_view form) const;
  std::string format(std::int64_t value, std::string_view form) const;
  std::string format(int value, std::string_view form) const {
    return format(static_cast<std::int64_t>(value), form);
  }
  // The default text of a number: shortest text that reads back the same.
  std::string general(double value) const;
  std::string general(float value) const;

  // Custom date-time patterns: yyyy yy MM M dd d HH H hh h mm m ss s f…f tt,
  // quoted literals and other characters as they stand.
  std::string formatDate(LocalTime t, std::string_view pattern) const;
  // "O" of a local time: 2026-12-22T20:33:25.1234567+01:00
  std::string roundTrip(LocalTime t, std::chrono::minutes offset) const;
  // "O" of a UTC moment: 2026-12-22T19:33:25.1234567Z
  std::string roundTripUtc(SystemTime t) const;
  // The general date-time form: 12/22/2026 8:33:25 PM
  std::string generalDateTime(LocalTime t) const;

  // Reads the general form, "O" texts and "yyyy-MM-dd" dates. A text with an
  // offset or "Z" is converted to local time with localOffset.
  std::optional<LocalTime> parseDateTime(std::string_view text,
                                         std::chrono::minutes localOffset = {}) const;
  // Reads an "O" text as a moment (a text without offset is taken as local
  // time at localOffset).
  std::optional<SystemTime> parseMoment(std::string_view text,
                                        std::chrono::minutes localOffset = {}) const;
};

}  // namespace lumora
