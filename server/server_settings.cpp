/*
 * Turns the JSON settings into ServerSettings. Loading reads the file and hands its JSON to the
 * parser, which checks and removes the console and metrics members, then passes what is left to
 * the backend's own parser. An absent member keeps the struct's default, and the first bad value
 * ends parsing with SettingsError.
 */
#include "server/server_settings.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "server/http_front.h"

namespace lumora::server {
namespace {

using backend::SettingsError;
using nlohmann::json;

// Small enough that the callers' casts from long long to int lose nothing.
constexpr long long kMostCount = 1'000'000;
constexpr long long kMostSessionHours = 24LL * 31;
constexpr long long kMostWindowSeconds = 3600LL * 24;

void checkKnown(const json& object, std::initializer_list<const char*> names, const char* where) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* name : names) known = known || key == name;
    if (!known) throw SettingsError(fmt::format("unknown setting '{}{}'", where, key));
  }
}

// The member must exist, or at() throws; callers test contains() first. A value written as 5.0 is
// refused, since JSON holds it as floating point.
long long bounded(const json& object, const char* name, long long most, const char* where) {
  const json& value = object.at(name);
  // The type test comes first so that get() sees integers only. An unsigned value too big for long
  // long turns negative and fails the lower limit.
  bool ok =
      value.is_number_integer() && value.get<long long>() >= 1 && value.get<long long>() <= most;
  if (!ok) {
    throw SettingsError(
        fmt::format("setting '{}{}' must be a whole number from 1 to {}", where, name, most));
  }
  return value.get<long long>();
}

// Returns a reference into config, not a copy, so it must not be used once that member is erased.
const json& object(const json& config, const char* name) {
  const json& value = config.at(name);
  if (!value.is_object()) throw SettingsError(fmt::format("setting '{}' must be an object", name));
  return value;
}

}  // namespace

ServerSettings parseServerSettings(json config) {
  if (!config.is_object()) throw SettingsError("the settings must be a JSON object");
  ServerSettings out;
  if (config.contains("console")) {
    const json& c = object(config, "console");
    checkKnown(c,
               {"sessionHours", "secureCookie", "signInFailuresPerName", "signInFailuresPerAddress",
                "signInWindowSeconds"},
               "console.");
    ConsoleSettings& s = out.console;
    if (c.contains("sessionHours"))
      s.sessionLifetime =
          std::chrono::hours(bounded(c, "sessionHours", kMostSessionHours, "console."));
    if (c.contains("secureCookie")) {
      // On const JSON, [] needs an existing key, which the contains() test ensures.
      if (!c["secureCookie"].is_boolean())
        throw SettingsError("setting 'console.secureCookie' must be true or false");
      s.secureCookie = c["secureCookie"].get<bool>();
    }
    if (c.contains("signInFailuresPerName"))
      s.signInFailuresPerName =
          static_cast<int>(bounded(c, "signInFailuresPerName", kMostCount, "console."));
    if (c.contains("signInFailuresPerAddress"))
      s.signInFailuresPerAddress =
          static_cast<int>(bounded(c, "signInFailuresPerAddress", kMostCount, "console."));
    if (c.contains("signInWindowSeconds"))
      s.signInWindow =
          std::chrono::seconds(bounded(c, "signInWindowSeconds", kMostWindowSeconds, "console."));
    config.erase("console");
  }
  if (config.contains("metrics")) {
    const json& m = object(config, "metrics");
    checkKnown(m, {"listen"}, "metrics.");
    if (m.contains("listen")) {
      // Filled only to check the text; the string itself is what gets stored.
      ListenAddress address;
      if (!m["listen"].is_string() || !parseListenAddress(m["listen"].get<std::string>(), address))
        throw SettingsError("setting 'metrics.listen' must be \"HOST:PORT\"");
      out.metrics.listen = m["listen"].get<std::string>();
    }
    config.erase("metrics");
  }
  out.service = backend::parseSettings(config);
  return out;
}

ServerSettings loadServerSettings(const std::string& path) {
  json config = backend::readSettingsJson(path);
  try {
    return parseServerSettings(std::move(config));
  } catch (const SettingsError& e) {
    // The parser never sees the path, so its errors get it here.
    throw SettingsError(fmt::format("{}: {}", path, e.what()));
  }
}

}  // namespace lumora::server
