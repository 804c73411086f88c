#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "backend/crypto.h"

namespace lumora::backend {

// How a statistic combines a new value with the month's stored one.
enum class Aggregation { Last, Max };

struct MailSettings {
  std::string smtpUrl;  // empty: mails stay in the outbox
  std::string username;
  std::string password;
  std::string from = "no-reply@lumora.invalid";
};

// How the HTTP server treats its connections; the embedded backend has none.
struct HttpSettings {
  // A request must keep arriving, and an answer keep leaving, at least this
  // often, or its connection is closed.
  std::chrono::milliseconds readTimeout{5000};
  std::chrono::milliseconds writeTimeout{5000};
  // How long an idle keep-alive connection is kept for its next request.
  std::chrono::milliseconds keepAlive{2000};
  // Open connections one client address may hold; more are refused.
  int connectionsPerAddress = 16;
};

// Group commit of statistic updates (see StatisticsBatcher).
struct StatisticsBatchSettings {
  // How long the first update waiting may wait for others to share its
  // transaction; updates that arrive during a commit share the next one
  // whatever this is.
  std::chrono::microseconds window{1000};
  // Updates per transaction at most.
  int maxSize = 256;
  // Transactions in flight at once on PostgreSQL, where writes run side by
  // side and each commit waits for its log flush; SQLite has one writer.
  int writers = 4;
};

struct ServiceSettings {
  std::string titleId = "lumora";
  std::string titleName = "Lumora";
  std::map<std::string, Aggregation> statistics = {{"CoinsRanking", Aggregation::Last},
                                                   {"TopSpinners", Aggregation::Max}};
  PasswordCost passwordCost = interactivePasswordCost();
  std::chrono::seconds sessionLifetime = std::chrono::hours(24);
  std::chrono::seconds recoveryLifetime = std::chrono::hours(1);
  // Failed logins allowed per account and attempts per client address within
  // the window before further attempts are refused.
  int loginFailuresPerAccount = 10;
  int loginAttemptsPerAddress = 100;
  std::chrono::seconds loginWindow = std::chrono::minutes(15);
  int recoveryMailsPerAccount = 3;
  std::chrono::seconds recoveryWindow = std::chrono::hours(1);
  std::size_t bodyLimit = 1 << 20;
  std::size_t valueLimit = 256 * 1024;
  MailSettings mail;
  HttpSettings http;
  StatisticsBatchSettings statisticsBatch;
  // How long a leaderboard page read may be served again while this process
  // changes nothing it shows; zero reads every page afresh.
  std::chrono::milliseconds leaderboardCacheAge{1000};
  // How long a session found valid may be trusted without asking the
  // database again; zero asks on every request.
  std::chrono::milliseconds sessionCacheAge{2000};
  // PostgreSQL statements prepared once per connection; off for a pooler
  // in transaction mode, which cannot keep them.
  bool preparedStatements = false;
  // The key operators send push messages with; empty: nobody may.
  std::string pushAdminKey;
};

class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the settings file's members over the defaults; an unknown member, a
// wrong type or a number out of its range throws SettingsError naming it.
ServiceSettings parseSettings(const nlohmann::json& config, ServiceSettings base = {});
ServiceSettings loadSettingsFile(const std::string& path, ServiceSettings base = {});
// A settings file's JSON; a file that cannot be read or parsed throws
// SettingsError naming it.
nlohmann::json readSettingsJson(const std::string& path);

}  // namespace lumora::backend
