#include "backend/settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace lumora::backend {
namespace {

using nlohmann::json;

const json& member(const json& object, const char* name, json::value_t type, const char* what) {
  const json& value = object.at(name);
  bool ok = value.type() == type || (type == json::value_t::number_unsigned &&
                                     value.is_number_integer() && value.get<long long>() >= 0);
  if (!ok) throw SettingsError(fmt::format("setting '{}' must be {}", name, what));
  return value;
}

long long positive(const json& object, const char* name) {
  long long value =
      member(object, name, json::value_t::number_unsigned, "a positive integer").get<long long>();
  if (value <= 0) throw SettingsError(fmt::format("setting '{}' must be a positive integer", name));
  return value;
}

std::string text(const json& object, const char* name) {
  return member(object, name, json::value_t::string, "a string").get<std::string>();
}

void checkKnown(const json& object, std::initializer_list<const char*> names, const char* where) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* name : names) known = known || key == name;
    if (!known) throw SettingsError(fmt::format("unknown setting '{}{}'", where, key));
  }
}

}  // namespace

ServiceSettings parseSettings(const json& config, ServiceSettings s) {
  if (!config.is_object()) throw SettingsError("the settings must be a JSON object");
  checkKnown(config,
             {"titleId", "titleName", "statistics", "passwordHash", "sessionHours",
              "recoveryMinutes", "loginFailuresPerAccount", "loginAttemptsPerAddress",
              "loginWindowSeconds", "recoveryMailsPerAccount", "recoveryWindowSeconds",
              "bodyLimitBytes", "valueLimitBytes", "mail"},
             "");
  if (config.contains("titleId")) s.titleId = text(config, "titleId");
  if (config.contains("titleName")) s.titleName = text(config, "titleName");
  if (config.contains("statistics")) {
    const json& stats = member(config, "statistics", json::value_t::object,
                               "an object of statistic names and rules");
    s.statistics.clear();
    for (const auto& [name, rule] : stats.items()) {
      // Names travel in leaderboard paths: letters, digits, '_', '-' and '.'.
      bool plain =
          !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
          });
      if (!plain) {
        throw SettingsError(fmt::format(
            "statistic name '{}' must have 1 to 64 letters, digits, '_', '-' or '.'", name));
      }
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
      s.passwordCost.opsLimit = static_cast<unsigned long long>(positive(hash, "opsLimit"));
    }
    if (hash.contains("memLimitKiB")) {
      s.passwordCost.memLimitBytes = static_cast<std::size_t>(positive(hash, "memLimitKiB")) * 1024;
    }
    if (s.passwordCost.opsLimit < minimum.opsLimit ||
        s.passwordCost.memLimitBytes < minimum.memLimitBytes) {
      throw SettingsError(fmt::format("passwordHash needs opsLimit >= {} and memLimitKiB >= {}",
                                      minimum.opsLimit, minimum.memLimitBytes / 1024));
    }
  }
  if (config.contains("sessionHours")) {
    s.sessionLifetime = std::chrono::hours(positive(config, "sessionHours"));
  }
  if (config.contains("recoveryMinutes")) {
    s.recoveryLifetime = std::chrono::minutes(positive(config, "recoveryMinutes"));
  }
  if (config.contains("loginFailuresPerAccount")) {
    s.loginFailuresPerAccount = static_cast<int>(positive(config, "loginFailuresPerAccount"));
  }
  if (config.contains("loginAttemptsPerAddress")) {
    s.loginAttemptsPerAddress = static_cast<int>(positive(config, "loginAttemptsPerAddress"));
  }
  if (config.contains("loginWindowSeconds")) {
    s.loginWindow = std::chrono::seconds(positive(config, "loginWindowSeconds"));
  }
  if (config.contains("recoveryMailsPerAccount")) {
    s.recoveryMailsPerAccount = static_cast<int>(positive(config, "recoveryMailsPerAccount"));
  }
  if (config.contains("recoveryWindowSeconds")) {
    s.recoveryWindow = std::chrono::seconds(positive(config, "recoveryWindowSeconds"));
  }
  if (config.contains("bodyLimitBytes")) {
    s.bodyLimit = static_cast<std::size_t>(positive(config, "bodyLimitBytes"));
  }
  if (config.contains("valueLimitBytes")) {
    s.valueLimit = static_cast<std::size_t>(positive(config, "valueLimitBytes"));
  }
  if (config.contains("mail")) {
    const json& mail = member(config, "mail", json::value_t::object, "an object");
    checkKnown(mail, {"smtpUrl", "username", "password", "from"}, "mail.");
    if (mail.contains("smtpUrl")) s.mail.smtpUrl = text(mail, "smtpUrl");
    if (mail.contains("username")) s.mail.username = text(mail, "username");
    if (mail.contains("password")) s.mail.password = text(mail, "password");
    if (mail.contains("from")) s.mail.from = text(mail, "from");
  }
  return s;
}

ServiceSettings loadSettingsFile(const std::string& path, ServiceSettings base) {
  std::ifstream in(path);
  if (!in) throw SettingsError(fmt::format("cannot read settings file {}", path));
  std::stringstream content;
  content << in.rdbuf();
  json config = json::parse(content.str(), nullptr, false);
  if (config.is_discarded()) {
    throw SettingsError(fmt::format("settings file {} is not valid JSON", path));
  }
  try {
    return parseSettings(config, std::move(base));
  } catch (const SettingsError& e) {
    throw SettingsError(fmt::format("{}: {}", path, e.what()));
  }
}

}  // namespace lumora::backend
