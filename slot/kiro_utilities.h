#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {
class Logger;
}

namespace Kiro {

using LocalDateTime = std::chrono::local_seconds;

// The kit's text, date, path and cipher helpers that need no scene. The
// component `KiroUtil` offers them together with its scale sequences.
class KiroUtilities {
 public:
  // The kit's numeric forms: "#,##0", "#,##0.00", "#0.00" and their kin
  // ('#'/'0' digits, ',' grouping, '.' decimals), and "N<d>". Halves round
  // away from zero.
  static std::string FormatNumber(double value, std::string_view format);

  // 86400 s or more: "1D 0H"; 3600 s or more: "1H 2M"; 60 s or more: "1M 5S";
  // else "59S". Negative durations read as "0S".
  static std::string SecToString(long long second);

  // How long before now the date text was, e.g. "2day 3hoursbefore", or
  // "justbefore". An unreadable date logs an error and gives "".
  static std::string DateStringChange(std::string_view Regdate, LocalDateTime now,
                                      lumora::Logger* log = nullptr);

  // "2024-03-05 오후 3:04:05": year-month-day, a morning/afternoon marker and
  // the time; "오후" is the afternoon.
  static std::optional<LocalDateTime> StringToDateTimeG(std::string_view strDate);

  // "20240305" → 5 March 2024; logs the conversion.
  static std::optional<std::chrono::year_month_day> StringToDateTime(std::string_view strYYYYMMDD,
                                                                     lumora::Logger* log = nullptr);

  // filename beside the game's data folder (its parent). A name that is
  // absolute or climbs out with ".." is refused with a logged error and "".
  static std::string pathForDocumentsFile(std::string_view filename, std::string_view dataDir,
                                          lumora::Logger* log = nullptr);

  // AES-256-ECB with PKCS7 over the UTF-8 text, in Base64. The key is the
  // 32-character cipher key setting; any other length fails.
  static std::optional<std::string> Encrypt(std::string_view toEncrypt, std::string_view key,
                                            lumora::Logger* log = nullptr);
  // The reverse. Anything that is not the Base64 of a whole number of blocks
  // with valid padding under this key, decoding to UTF-8, fails with a logged error.
  static std::optional<std::string> Decrypt(std::string_view toDecrypt, std::string_view key,
                                            lumora::Logger* log = nullptr);

  // A moment in the culture's general date-time form, "3/5/2024 3:04:05 PM".
  static std::string GeneralDateTimeText(LocalDateTime at);
  // Reads "yyyy-MM-dd HH:mm:ss" (or 'T' between), "yyyy-MM-dd", the marker
  // form of StringToDateTimeG, and the general form above.
  static std::optional<LocalDateTime> ParseDateTime(std::string_view text);
};

}  // namespace Kiro
