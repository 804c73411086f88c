#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/clock.h"

namespace lumora {

// Why a backend call failed: `message` is for the player, `details` for the log.
struct BackendError {
  int status = 0;    // HTTP status; 0 when the server could not be reached
  std::string code;  // e.g. "invalid_credentials", "network"
  std::string message;
  std::string details;
};

using BackendFailure = std::function<void(const BackendError&)>;
using BackendDone = std::function<void()>;

struct PlayerLocation {
  std::string countryCode;
};

struct PlayerProfile {
  std::string displayName;
  std::vector<PlayerLocation> locations;
};

struct LoginResult {
  std::string playerId;
  PlayerProfile profile;
};

struct RegisterRequest {
  std::string email;
  std::string password;
  std::string username;
  std::string displayName;
  std::string country;  // two letters, or empty
};

struct StatisticValue {
  std::string name;
  std::int32_t value = 0;
  // When the backend's value was reached; absent in what the game sends.
  std::optional<SystemTime> reachedAt = std::nullopt;
};

struct LeaderboardRequest {
  std::string statistic;
  int start = 0;
  int maxEntries = 10;  // at most 100
};

struct LeaderboardEntry {
  std::string playerId;
  std::string displayName;
  int position = 0;  // zero-based
  std::int32_t value = 0;
  PlayerProfile profile;
};

struct UserDataRecord {
  std::string value;
  bool isPublic = false;
  std::string lastUpdated;  // ISO 8601, UTC
};

using UserData = std::map<std::string, UserDataRecord>;

enum class DataPermission { Private, Public };

struct AppendRequest {
  std::string key;
  nlohmann::ordered_json item;  // members travel and are stored in this order
  std::string clientId;         // a repeat of the same id is applied once
  std::string field;            // when set, the list is this member of a stored JSON object
  std::optional<DataPermission> permission;
};

// The game's view of the online backend. Every operation returns at once; its
// handler runs later on the game's main thread, when the queue given to the
// implementation is drained. Calls are sent in the order they were made.
class BackendClient {
 public:
  virtual ~BackendClient() = default;

  // Signs the client in on success.
  virtual void registerAccount(const RegisterRequest& request,
                               std::function<void(const LoginResult&)> done,
                               BackendFailure failed) = 0;
  virtual void login(const std::string& email, const std::string& password,
                     std::function<void(const LoginResult&)> done, BackendFailure failed) = 0;
  // Sent with the title id of the game's settings.
  virtual void sendRecoveryEmail(const std::string& email, BackendDone done,
                                 BackendFailure failed) = 0;
  virtual void confirmRecovery(const std::string& token, const std::string& newPassword,
                               BackendDone done, BackendFailure failed) = 0;
  // Ends the session on the server.
  virtual void logout(BackendDone done, BackendFailure failed) = 0;
  // Signs out at once; the server is told in the background.
  virtual void forgetAllCredentials() = 0;
  virtual bool isLoggedIn() const = 0;
  // The signed-in player's id, empty when signed out.
  virtual std::string playerId() const = 0;

  virtual void updateDisplayName(const std::string& displayName,
                                 std::function<void(const std::string& stored)> done,
                                 BackendFailure failed) = 0;
  virtual void updateStatistics(const std::vector<StatisticValue>& statistics, BackendDone done,
                                BackendFailure failed) = 0;
  // Empty names: every statistic of the current month.
  virtual void getStatistics(const std::vector<std::string>& names,
                             std::function<void(const std::vector<StatisticValue>&)> done,
                             BackendFailure failed) = 0;
  virtual void getLeaderboard(const LeaderboardRequest& request,
                              std::function<void(const std::vector<LeaderboardEntry>&)> done,
                              BackendFailure failed) = 0;

  virtual void getUserData(const std::vector<std::string>& keys,
                           std::function<void(const UserData&)> done, BackendFailure failed) = 0;
  // Public keys of another player only.
  virtual void getPlayerData(const std::string& playerId, const std::vector<std::string>& keys,
                             std::function<void(const UserData&)> done, BackendFailure failed) = 0;
  virtual void updateUserData(const std::map<std::string, std::string>& values,
                              DataPermission permission, BackendDone done,
                              BackendFailure failed) = 0;
  // done(false) when the client id had been applied before.
  virtual void appendUserData(const AppendRequest& request, std::function<void(bool appended)> done,
                              BackendFailure failed) = 0;

  virtual void getServerTime(std::function<void(SystemTime)> done, BackendFailure failed) = 0;
};

}  // namespace lumora
