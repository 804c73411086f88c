#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace lumora::server::console {

// Every value that reaches a page goes through this.
std::string escape(std::string_view text);
// For values in links: everything but unreserved characters percent-encoded.
std::string urlEncode(std::string_view text);
// "2025-03-01 18:04:05 UTC"
std::string timeText(std::int64_t micros);

// An application/x-www-form-urlencoded body; the first of repeated names counts.
std::map<std::string, std::string> parseForm(std::string_view body);
// One cookie's value from a Cookie header; empty when absent.
std::string cookieValue(std::string_view header, std::string_view name);

// Served from the program at /console/static/.
extern const char* const kStyleSheet;
extern const char* const kScript;

}  // namespace lumora::server::console
