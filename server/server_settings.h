#pragma once

#include <chrono>
#include <string>

#include "backend/settings.h"

namespace lumora::server {

struct ConsoleSettings {
  std::chrono::seconds sessionLifetime = std::chrono::hours(8);
  // Marks the cookie Secure; set it when TLS ends at a proxy in front.
  bool secureCookie = false;
  // Failed sign-ins within the window, per user name and per client address.
  int signInFailuresPerName = 5;
  int signInFailuresPerAddress = 20;
  std::chrono::seconds signInWindow = std::chrono::minutes(15);
};

struct MetricsSettings {
  // Empty: /metrics is served on --listen behind the admin key only.
  std::string listen;
};

struct ServerSettings {
  backend::ServiceSettings service;
  ConsoleSettings console;
  MetricsSettings metrics;
};

// The settings file: "console" and "metrics" are the server's own members,
// the rest is the service's (backend::parseSettings). Throws
// backend::SettingsError naming the file and the member.
ServerSettings loadServerSettings(const std::string& path);
ServerSettings parseServerSettings(nlohmann::json config);

}  // namespace lumora::server
