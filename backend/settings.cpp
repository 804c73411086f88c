/*
 * Turns a JSON settings object into ServiceSettings by laying it over a base the caller supplies:
 * a key that is absent leaves the base value alone. loadSettingsFile() reads and parses the file
 * through readSettingsJson(), then hands the result to parseSettings(), which refuses unknown keys
 * before it reads the known ones. Wrong types and out-of-range numbers end in a SettingsError that
 * names the setting, and the file loader adds the path in front.
 */
#include "backend/settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/json_text.h"

namespace lumora::backend {
namespace {

using nlohmann::json;

// Upper bounds that keep every setting clear of overflow in the durations and
// sizes it becomes, and well above any sensible value.
constexpr long long kMostHashPasses = 64;
// Counted in KiB, so this is 4 GiB.
constexpr long long kMostHashKiB = 4LL * 1024 * 1024;
// Ten years of 366 days, or 87,840 hours.
constexpr long long kMostSessionHours = 24LL * 366 * 10;
constexpr long long kMostRecoveryMinutes = 60LL * 24 * 7;
constexpr long long kMostWindowSeconds = 3600LL * 24 * 366;
// Counts are cast to int after the check, so this bound must stay within int's range.
constexpr long long kMostCount = 1'000'000;
constexpr long long kMostBytes = 1LL << 30;
// Ten minutes; it bounds leaderboardCacheMs as well as the HTTP timeouts.
constexpr long long kMostTimeoutMs = 10LL * 60 * 1000;
// A session ended elsewhere stays usable here this long at most.
constexpr long long kMostSessionCacheMs = 60LL * 1000;
constexpr long long kMostBatchWindowMicros = 1'000'000;
constexpr long long kMostBatchSize = 100'000;
constexpr long long kMostBatchWriters = 64;

// The name must be present, because at() throws the JSON library's own exception for a missing
// one; callers test contains() first. The type must match exactly, and the result refers into the
// caller's object, so it must not outlive it.
const json& member(const json& object, const char* name, json::value_t type, const char* what) {
  const json& value = object.at(name);
  if (value.type() != type) throw SettingsError(fmt::format("setting '{}' must be {}", name, what));
  return value;
}

// A whole number in [1, most]. `field` is the member's full name for the
// message; nested members carry their parent's name.
long long bounded(const json& object, const char* name, long long most,
                  const std::string& field = "", long long least = 1) {
  const json& value = object.at(name);
  long long number = 0;
  bool ok = false;
  // This test has to come first, since is_number_integer() is true for unsigned values too. The
  // comparison is done unsigned, before the cast: 18446744073709551615 would turn into -1 as a
  // long long. It also relies on least and most not being negative.
  if (value.is_number_unsigned()) {
    auto u = value.get<unsigned long long>();
    ok = u >= static_cast<unsigned long long>(least) && u <= static_cast<unsigned long long>(most);
    number = ok ? static_cast<long long>(u) : 0;
  } else if (value.is_number_integer()) {
    // Reached by integers held as signed, such as a parsed -5. A fraction or a string matches
    // neither branch and leaves ok false; so does 5.0, which the parser stores as floating point.
    number = value.get<long long>();
    ok = number >= least && number <= most;
  }
  if (!ok) {
    throw SettingsError(fmt::format("setting '{}' must be a whole number from {} to {}",
                                    field.empty() ? name : field, least, most));
  }
  return number;
}

std::string text(const json& object, const char* name) {
  return member(object, name, json::value_t::string, "a string").get<std::string>();
}

// Names are matched exactly, including case. The where text is the prefix shown before the key,
// such as "http.", and is empty at the top level.
void checkKnown(const json& object, std::initializer_list<const char*> names, const char* where) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* name : names) known = known || key == name;
    if (!known) throw SettingsError(fmt::format("unknown setting '{}{}'", where, key));
  }
}

}  // namespace

// The settings are taken by value and returned only at the end, so an exception halfway through
// never leaves a caller with a partly changed set.
ServiceSettings parseSettings(const json& config, ServiceSettings s) {
  if (!config.is_object()) throw SettingsError("the settings must be a JSON object");
  // A misspelt key stops the load here instead of silently leaving the base value in force. A new
  // top-level setting must be added to this list as well as read below.
  checkKnown(config,
             {"titleId",
              "titleName",
              "statistics",
              "passwordHash",
              "sessionHours",
              "recoveryMinutes",
              "loginFailuresPerAccount",
              "loginAttemptsPerAddress",
              "loginWindowSeconds",
              "recoveryMailsPerAccount",
              "recoveryWindowSeconds",
              "bodyLimitBytes",
              "valueLimitBytes",
              "mail",
              "http",
              "pushAdminKey",
              "statisticsBatch",
              "leaderboardCacheMs",
              "sessionCacheMs",
              "preparedStatements"},
             "");
  if (config.contains("pushAdminKey")) s.pushAdminKey = text(config, "pushAdminKey");
  if (config.contains("titleId")) s.titleId = text(config, "titleId");
  if (config.contains("titleName")) s.titleName = text(config, "titleName");
  if (config.contains("statistics")) {
    const json& stats = member(config, "statistics", json::value_t::object,
                               "an object of statistic names and rules");
    // The given object replaces the base's statistics as a whole and is not merged with them; an
    // empty object leaves none.
    s.statistics.clear();
    for (const auto& [name, rule] : stats.items()) {
      // Names travel in leaderboard paths: letters, digits, '_', '-' and '.'.
      bool plain =
          !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
            // The cast matters because isalnum() is undefined for negative values, which a plain
            // char can hold for bytes above 127.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
          });
      if (!plain) {
        throw SettingsError(fmt::format(
            "statistic name '{}' must have 1 to 64 letters, digits, '_', '-' or '.'", name));
      }
      // A rule that is not a string becomes empty text and so ends in the same error as an unknown
      // word.
      std::string r = rule.is_string() ? rule.get<std::string>() : "";
      if (r == "last") {
        s.statistics[name] = Aggregation::Last;
      } else if (r == "max") {
        s.statistics[name] = Aggregation::Max;
      } else {
        throw SettingsError(fmt::format("statistic '{}' needs the rule \"last\" or \"max\"", name));
      }
    }
  }
  if (config.contains("passwordHash")) {
    const json& hash = member(config, "passwordHash", json::value_t::object, "an object");
    checkKnown(hash, {"opsLimit", "memLimitKiB"}, "passwordHash.");
    PasswordCost minimum = minimumPasswordCost();
    if (hash.contains("opsLimit")) {
      s.passwordCost.opsLimit = static_cast<unsigned long long>(
          bounded(hash, "opsLimit", kMostHashPasses, "passwordHash.opsLimit"));
    }
    if (hash.contains("memLimitKiB")) {
      // Widened to size_t before the multiplication: 65536 KiB becomes 67108864 bytes.
      s.passwordCost.memLimitBytes =
          static_cast<std::size_t>(
              bounded(hash, "memLimitKiB", kMostHashKiB, "passwordHash.memLimitKiB")) *
          1024;
    }
    // Checked after both members are applied, on the combined result. When only opsLimit is given,
    // the memory limit inherited from the base must still reach the minimum, and even an empty
    // passwordHash object runs this check.
    if (s.passwordCost.opsLimit < minimum.opsLimit ||
        s.passwordCost.memLimitBytes < minimum.memLimitBytes) {
      throw SettingsError(fmt::format("passwordHash needs opsLimit >= {} and memLimitKiB >= {}",
                                      minimum.opsLimit, minimum.memLimitBytes / 1024));
    }
  }
  if (config.contains("sessionHours")) {
    s.sessionLifetime = std::chrono::hours(bounded(config, "sessionHours", kMostSessionHours));
  }
  if (config.contains("recoveryMinutes")) {
    s.recoveryLifetime =
        std::chrono::minutes(bounded(config, "recoveryMinutes", kMostRecoveryMinutes));
  }
  if (config.contains("loginFailuresPerAccount")) {
    s.loginFailuresPerAccount =
        static_cast<int>(bounded(config, "loginFailuresPerAccount", kMostCount));
  }
  if (config.contains("loginAttemptsPerAddress")) {
    s.loginAttemptsPerAddress =
        static_cast<int>(bounded(config, "loginAttemptsPerAddress", kMostCount));
  }
  if (config.contains("loginWindowSeconds")) {
    s.loginWindow = std::chrono::seconds(bounded(config, "loginWindowSeconds", kMostWindowSeconds));
  }
  if (config.contains("recoveryMailsPerAccount")) {
    s.recoveryMailsPerAccount =
        static_cast<int>(bounded(config, "recoveryMailsPerAccount", kMostCount));
  }
  if (config.contains("recoveryWindowSeconds")) {
    s.recoveryWindow =
        std::chrono::seconds(bounded(config, "recoveryWindowSeconds", kMostWindowSeconds));
  }
  if (config.contains("bodyLimitBytes")) {
    s.bodyLimit = static_cast<std::size_t>(bounded(config, "bodyLimitBytes", kMostBytes));
  }
  if (config.contains("valueLimitBytes")) {
    s.valueLimit = static_cast<std::size_t>(bounded(config, "valueLimitBytes", kMostBytes));
  }
  if (config.contains("http")) {
    const json& http = member(config, "http", json::value_t::object, "an object");
    checkKnown(http, {"readTimeoutMs", "writeTimeoutMs", "keepAliveMs", "connectionsPerAddress"},
               "http.");
    // Writes through the reference only when the member is present, and passes the dotted name so
    // that an error reads "http.keepAliveMs" rather than the bare key.
    auto millis = [&](const char* name, std::chrono::milliseconds& out) {
      if (http.contains(name)) {
        out = std::chrono::milliseconds(
            bounded(http, name, kMostTimeoutMs, fmt::format("http.{}", name)));
      }
    };
    millis("readTimeoutMs", s.http.readTimeout);
    millis("writeTimeoutMs", s.http.writeTimeout);
    millis("keepAliveMs", s.http.keepAlive);
    if (http.contains("connectionsPerAddress")) {
      s.http.connectionsPerAddress = static_cast<int>(
          bounded(http, "connectionsPerAddress", kMostCount, "http.connectionsPerAddress"));
    }
  }
  if (config.contains("statisticsBatch")) {
    const json& batch = member(config, "statisticsBatch", json::value_t::object, "an object");
    checkKnown(batch, {"windowMicros", "maxSize", "writers"}, "statisticsBatch.");
    if (batch.contains("windowMicros")) {
      // Zero is allowed: then only updates that arrive during a commit share one.
      const json& value = batch.at("windowMicros");
      // The type test must come first, since get() on a string would throw the JSON library's
      // exception instead of a SettingsError. An unsigned value beyond the signed range converts
      // to a negative one, 18446744073709551615 to -1 for instance, and is refused by the second
      // test.
      if (!value.is_number_integer() || value.get<long long>() < 0 ||
          value.get<long long>() > kMostBatchWindowMicros) {
        throw SettingsError(fmt::format(
            "setting 'statisticsBatch.windowMicros' must be a whole number from 0 to {}",
            kMostBatchWindowMicros));
      }
      s.statisticsBatch.window = std::chrono::microseconds(value.get<long long>());
    }
    if (batch.contains("maxSize")) {
      s.statisticsBatch.maxSize =
          static_cast<int>(bounded(batch, "maxSize", kMostBatchSize, "statisticsBatch.maxSize"));
    }
    if (batch.contains("writers")) {
      s.statisticsBatch.writers =
          static_cast<int>(bounded(batch, "writers", kMostBatchWriters, "statisticsBatch.writers"));
    }
  }
  if (config.contains("leaderboardCacheMs")) {
    // The empty field name makes the message use the key itself; the final 0 lowers the minimum so
    // that zero is accepted.
    s.leaderboardCacheAge =
        std::chrono::milliseconds(bounded(config, "leaderboardCacheMs", kMostTimeoutMs, "", 0));
  }
  if (config.contains("preparedStatements")) {
    const json& value = config.at("preparedStatements");
    // Only a JSON true or false will do; the numbers 0 and 1 and the text "true" are refused.
    if (!value.is_boolean())
      throw SettingsError("setting 'preparedStatements' must be true or false");
    s.preparedStatements = value.get<bool>();
  }
  if (config.contains("sessionCacheMs")) {
    // Zero is accepted here too; SessionCache keeps nothing at that age.
    s.sessionCacheAge =
        std::chrono::milliseconds(bounded(config, "sessionCacheMs", kMostSessionCacheMs, "", 0));
  }
  if (config.contains("mail")) {
    const json& mail = member(config, "mail", json::value_t::object, "an object");
    checkKnown(mail, {"smtpUrl", "username", "password", "from"}, "mail.");
    // Each mail member is laid over the base separately, so giving only a new username keeps the
    // base's password. Empty text is accepted and overwrites what was there.
    if (mail.contains("smtpUrl")) s.mail.smtpUrl = text(mail, "smtpUrl");
    if (mail.contains("username")) s.mail.username = text(mail, "username");
    if (mail.contains("password")) s.mail.password = text(mail, "password");
    if (mail.contains("from")) s.mail.from = text(mail, "from");
  }
  return s;
}

json readSettingsJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw SettingsError(fmt::format("cannot read settings file {}", path));
  std::stringstream content;
  content << in.rdbuf();
  std::string why;
  std::optional<json> config = parseJsonText(content.str(), why);
  if (!config) throw SettingsError(fmt::format("{}: {}", path, why));
  // The move is needed because *config is an lvalue: without it the whole JSON tree would be
  // copied into the result.
  return std::move(*config);
}

ServiceSettings loadSettingsFile(const std::string& path, ServiceSettings base) {
  // Kept outside the try block because errors from reading already start with the path; caught
  // below, they would carry it twice.
  json config = readSettingsJson(path);
  try {
    return parseSettings(config, std::move(base));
  } catch (const SettingsError& e) {
    throw SettingsError(fmt::format("{}: {}", path, e.what()));
  }
}

}  // namespace lumora::backend
