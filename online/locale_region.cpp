/*
 * Takes the region out of a locale name by cutting the string and checking two letters.
 */
#include "online/locale_region.h"

#include <cctype>
#include <cstdlib>

namespace lumora {

std::string regionOfLocale(std::string_view locale) {
  // The codeset or modifier goes first: "de_DE@euro" becomes "de_DE".
  locale = locale.substr(0, locale.find_first_of(".@"));
  auto sep = locale.find_first_of("_-");
  if (sep == std::string_view::npos) return {};
  std::string_view region = locale.substr(sep + 1);
  if (region.size() != 2) return {};
  std::string out;
  for (char c : region) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return {};
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string systemRegion() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty variable decides, even without a region: LC_ALL=C hides LANG.
    if (value && *value) return regionOfLocale(value);
  }
  return {};
}

}  // namespace lumora
