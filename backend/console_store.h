#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/database.h"

namespace lumora::backend {

// What a console user may do: a viewer reads, support also changes and
// deletes players, an admin also sends push messages.
enum class ConsoleRole { Viewer, Support, Admin };

const char* roleName(ConsoleRole role);
std::optional<ConsoleRole> parseRole(const std::string& text);

struct ConsoleUser {
  std::string name;
  ConsoleRole role = ConsoleRole::Viewer;
  std::string passwordHash;
};

struct PlayerSummary {
  std::string id;
  std::string email;
  std::string username;
  std::string displayName;
  std::string country;
  std::int64_t createdAt = 0;
  std::optional<std::int64_t> disabledAt;
};

struct MonthStatistic {
  std::string period;
  std::string name;
  std::int64_t value;
  std::int64_t reachedAt;
};

struct PlayerValue {
  std::string key;
  std::string value;
  bool isPublic;
  std::int64_t updatedAt;
};

struct AuditEntry {
  std::int64_t at;
  std::string actor;
  std::string action;
  std::string target;
  std::optional<std::string> before;  // JSON
  std::optional<std::string> after;   // JSON
};

struct StoredHistory {
  std::string playerId;
  std::string displayName;
  std::string value;
  std::int64_t updatedAt;
};

struct PushMessageRow {
  std::int64_t id;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::int64_t createdAt;
  std::int64_t expiresAt;
  std::int64_t devices;
};

// The console's SQL. Every change writes its audit row in the same
// transaction, so that no change goes unrecorded. Times are microseconds (UTC).
class ConsoleStore {
 public:
  explicit ConsoleStore(Database& db) : db_(db) {}

  // False when the name is taken.
  bool addUser(const ConsoleUser& user, const std::string& actor, std::int64_t now);
  std::optional<ConsoleUser> user(const std::string& name);
  std::vector<ConsoleUser> users();
  // Ends the user's sessions too; false for an unknown name.
  bool removeUser(const std::string& name, const std::string& actor, std::int64_t now);

  void createSession(const std::string& tokenHash, const std::string& userName, std::int64_t now,
                     std::int64_t expiry);
  std::optional<ConsoleUser> sessionUser(const std::string& tokenHash, std::int64_t now);
  void endSession(const std::string& tokenHash);

  // By exact id or e-mail address, or by a part of the e-mail address, user
  // name or display name (case-insensitive); newest first.
  std::vector<PlayerSummary> findPlayers(const std::string& query, int limit);
  std::optional<PlayerSummary> player(const std::string& playerId);
  std::int64_t liveSessions(const std::string& playerId, std::int64_t now);
  // Every month's, newest month first.
  std::vector<MonthStatistic> statistics(const std::string& playerId);
  std::vector<PlayerValue> data(const std::string& playerId);

  // Disabling also ends the player's sessions. False for an unknown player.
  bool setDisabled(const std::string& playerId, bool disabled, const std::string& actor,
                   std::int64_t now);
  // The number of sessions ended, or nothing for an unknown player.
  std::optional<std::int64_t> endSessions(const std::string& playerId, const std::string& actor,
                                          std::int64_t now);
  // Everything stored about the player, or nothing for an unknown one; the
  // export itself is audited, since it hands out personal data.
  std::optional<nlohmann::ordered_json> exportPlayer(const std::string& playerId,
                                                     const std::string& actor, std::int64_t now);
  // The account with everything it owns: sessions, statistics, data,
  // recovery tokens, push devices and their inbox, mails to its address.
  bool deletePlayer(const std::string& playerId, const std::string& actor, std::int64_t now);

  // The months that have a board of this statistic, newest first.
  std::vector<std::string> boardMonths(const std::string& statistic);
  // Stored values of one data key across players, most recently changed first.
  std::vector<StoredHistory> histories(const std::string& key, std::int64_t start,
                                       std::int64_t count);
  std::vector<PushMessageRow> pushMessages(std::int64_t start, std::int64_t count);

  void audit(const AuditEntry& entry);
  std::vector<AuditEntry> auditLog(std::int64_t start, std::int64_t count);

  std::int64_t liveSessionCount(std::int64_t now);
  // Distinct players who registered or signed in since `since`.
  std::int64_t playersSince(std::int64_t since);

 private:
  Database& db_;
};

}  // namespace lumora::backend
