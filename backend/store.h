#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/database.h"
#include "backend/settings.h"

namespace lumora::backend {

struct PlayerRecord {
  std::string id;
  std::string email;
  std::string emailKey;
  std::string username;
  std::string displayName;
  std::string country;
  std::string passwordHash;
};

struct StatisticUpdate {
  std::string name;
  std::int64_t value;
  Aggregation rule;
};

// One statistic of one player and month, as written.
struct StatisticRow {
  std::string name;
  std::string period;
  std::string playerId;
  std::int64_t value;
  std::int64_t stamp;
};

struct LeaderboardRow {
  std::string playerId;
  std::string displayName;
  std::string country;
  std::int64_t value;
};

struct StatisticRecord {
  std::int64_t value;
  std::int64_t reachedAt;  // microseconds since the epoch, UTC
};

struct DataRecord {
  std::string value;
  bool isPublic;
  std::int64_t updatedAt;
};

struct OutboxMail {
  std::string id;
  std::string recipient;
  std::string subject;
  std::string body;
};

// The backend's SQL, one transaction per call. Times are microseconds (UTC).
class Store {
 public:
  explicit Store(Database& db) : db_(db) {}

  enum class NewPlayer { Created, EmailTaken, UsernameTaken };
  NewPlayer createPlayer(const PlayerRecord& player, const std::string& sessionHash,
                         std::int64_t now, std::int64_t sessionExpiry);
  std::optional<PlayerRecord> playerByEmailKey(const std::string& emailKey);
  bool playerExists(const std::string& playerId);
  // Set by an operator from the console.
  bool playerDisabled(const std::string& playerId);

  void createSession(const std::string& tokenHash, const std::string& playerId, std::int64_t now,
                     std::int64_t expiry);
  // The player of a live session.
  // expiresAt, when given, receives the session's expiry.
  std::optional<std::string> sessionPlayer(const std::string& tokenHash, std::int64_t now,
                                           std::int64_t* expiresAt = nullptr);
  void endSession(const std::string& tokenHash);

  void createRecovery(const std::string& tokenHash, const std::string& playerId, std::int64_t now,
                      std::int64_t expiry, const OutboxMail& mail);
  // Uses the token once: sets the password, ends every session of the player
  // and voids the player's other tokens. False when the token is unknown,
  // used or expired.
  bool resetPassword(const std::string& tokenHash, const std::string& passwordHash,
                     std::int64_t now);

  // Returns the stored name, or nothing for an unknown player.
  std::optional<std::string> setDisplayName(const std::string& playerId, const std::string& name);

  void updateStatistics(const std::string& playerId, const std::string& period,
                        const std::vector<StatisticUpdate>& updates, std::int64_t stamp);
  // The statements of updateStatistics inside a transaction of the caller's.
  static void writeStatistics(SqlSession& s, const std::string& playerId, const std::string& period,
                              const std::vector<StatisticUpdate>& updates, std::int64_t stamp);
  // Many rows under one rule in few statements, in the order given; no two
  // rows may be of the same statistic, player and month.
  static void writeStatisticRows(SqlSession& s, Aggregation rule,
                                 const std::vector<StatisticRow>& rows);
  std::map<std::string, StatisticRecord> statistics(const std::string& playerId,
                                                    const std::string& period);
  std::vector<LeaderboardRow> leaderboard(const std::string& name, const std::string& period,
                                          std::int64_t start, std::int64_t count);

  // Empty keys: all of them.
  std::map<std::string, DataRecord> data(const std::string& playerId,
                                         const std::vector<std::string>& keys, bool publicOnly);
  // A null value removes the key.
  void writeData(const std::string& playerId,
                 const std::map<std::string, std::optional<std::string>>& values, bool isPublic,
                 std::int64_t now);
  // Replaces the value with change(old) under a lock on the row, once per
  // client id: false when that id was applied before. change may throw to
  // abandon everything.
  bool appendOnce(const std::string& playerId, const std::string& key, const std::string& clientId,
                  const std::string& initial, std::optional<bool> isPublic, std::int64_t now,
                  const std::function<std::string(const std::string&)>& change);

  // Takes the oldest unsent mail nobody holds for `owner` until `leaseUntil`,
  // so that servers sharing one outbox never send a mail twice. A claim that
  // runs out (its server died while sending) lets another server try again.
  std::optional<OutboxMail> claimMail(const std::string& owner, std::int64_t now,
                                      std::int64_t leaseUntil);
  void mailSent(const std::string& id, std::int64_t now);
  // The mail waits until `retryAt` before the next attempt.
  void mailFailed(const std::string& id, const std::string& owner, const std::string& error,
                  std::int64_t retryAt);

  void ping();

 private:
  Database& db_;
};

}  // namespace lumora::backend
