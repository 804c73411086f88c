#pragma once

#include <string>
#include <string_view>

namespace lumora {

// The two-letter region of a POSIX locale name ("de_DE.UTF-8" gives "DE"),
// or empty for "C", "POSIX" or a name without a region.
std::string regionOfLocale(std::string_view locale);

// The region of the system locale (LC_ALL, else LC_MESSAGES, else LANG).
std::string systemRegion();

}  // namespace lumora
