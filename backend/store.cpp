/*
 * Runs the SQL for players, sessions, password recovery, statistics, player data and the mail
 * outbox. The non-static methods pass a lambda to db_.transact() and carry results out through
 * captured locals, so a lambda that returns early leaves the local at its "nothing happened"
 * value. Writes that belong together share one lambda, and so commit or fail as one. The two
 * static statistic writers take a session instead and join the caller's transaction. The clock is
 * not read here: the times come from the caller. Rows are read by position, so a SELECT list and
 * the code that unpacks it must change together.
 */
#include "backend/store.h"

#include <array>

namespace lumora::backend {
namespace {

// Depends on the order of kPlayerColumns and on the order of the fields in PlayerRecord, since
// both sides go by position. A column swapped in one place alone would still compile, because
// these fields are strings.
PlayerRecord toPlayer(const SqlRow& r) {
  return {sqlText(r[0]), sqlText(r[1]), sqlText(r[2]), sqlText(r[3]),
          sqlText(r[4]), sqlText(r[5]), sqlText(r[6])};
}

// A player who signs in again and again (the game does at every visit to its
// lobby) would pile up sessions until they expire: the oldest beyond these go.
constexpr int kMostSessionsPerPlayer = 10;

// Shared by the SELECT in playerByEmailKey() and the INSERT in createPlayer(), which appends
// created_at and so binds eight values. A new column needs a matching change in toPlayer(), in
// PlayerRecord and in that INSERT's placeholders and values.
constexpr const char* kPlayerColumns =
    "id, email, email_key, username, display_name, country, password_hash";

// placeholders(3) gives "?, ?, ?". Zero gives an empty string, which is no valid IN list in
// PostgreSQL, so data() leaves the clause out when it has no keys.
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

}  // namespace

// Stores the player and a first session in one transaction, so neither exists without the other. A
// taken address or name is reported as a value, not as an exception, and the address is tested
// first: when both are taken the answer is EmailTaken.
Store::NewPlayer Store::createPlayer(const PlayerRecord& p, const std::string& sessionHash,
                                     std::int64_t now, std::int64_t sessionExpiry) {
  // Takes the session as a parameter because the same two queries run in two transactions: before
  // the insert, and again after a failed one.
  auto taken = [&](SqlSession& s) -> std::optional<NewPlayer> {
    if (!s.query("SELECT 1 FROM players WHERE email_key = ?", {p.emailKey}).empty()) {
      return NewPlayer::EmailTaken;
    }
    if (!s.query("SELECT 1 FROM players WHERE username = ?", {p.username}).empty()) {
      return NewPlayer::UsernameTaken;
    }
    return std::nullopt;
  };
  NewPlayer result = NewPlayer::Created;
  try {
    db_.transact(Access::Write, [&](SqlSession& s) {
      if (auto refused = taken(s)) {
        result = *refused;
        return;
      }
      s.execute(
          std::string("INSERT INTO players (") + kPlayerColumns +
              ", created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
          {p.id, p.email, p.emailKey, p.username, p.displayName, p.country, p.passwordHash, now});
      s.execute(
          "INSERT INTO sessions (token_hash, player_id, created_at, expires_at) VALUES (?, ?, ?, "
          "?)",
          {sessionHash, p.id, now, sessionExpiry});
    });
  } catch (const ConstraintViolation&) {
    // Another registration with the same address or name committed first.
    std::optional<NewPlayer> refused;
    // A fresh transaction is needed, since the one that hit the constraint has failed. The queries
    // now see the registration that won.
    db_.transact(Access::Read, [&](SqlSession& s) { refused = taken(s); });
    // Neither address nor name is taken, so another constraint failed, for example a repeated id
    // or token hash. That is no answer for the player and goes on to the caller.
    if (!refused) throw;
    result = *refused;
  }
  return result;
}

// Compares with email_key exactly as given, so the caller must derive the key the same way as at
// registration. disabled_at is not looked at here.
std::optional<PlayerRecord> Store::playerByEmailKey(const std::string& emailKey) {
  std::optional<PlayerRecord> player;
  db_.transact(Access::Read, [&](SqlSession& s) {
    SqlRows rows = s.query(
        std::string("SELECT ") + kPlayerColumns + " FROM players WHERE email_key = ?", {emailKey});
    if (!rows.empty()) player = toPlayer(rows[0]);
  });
  return player;
}

bool Store::playerExists(const std::string& playerId) {
  bool found = false;
  db_.transact(Access::Read, [&](SqlSession& s) {
    found = !s.query("SELECT 1 FROM players WHERE id = ?", {playerId}).empty();
  });
  return found;
}

// False for an unknown id too, so this does not show that the player exists; playerExists() does.
bool Store::playerDisabled(const std::string& playerId) {
  bool disabled = false;
  db_.transact(Access::Read, [&](SqlSession& s) {
    disabled =
        !s.query("SELECT 1 FROM players WHERE id = ? AND disabled_at IS NOT NULL", {playerId})
             .empty();
  });
  return disabled;
}

void Store::createSession(const std::string& tokenHash, const std::string& playerId,
                          std::int64_t now, std::int64_t expiry) {
  db_.transact(Access::Write, [&](SqlSession& s) {
    // Expired sessions go first, as they could otherwise take places among the newest ones kept by
    // the next statement.
    s.execute("DELETE FROM sessions WHERE player_id = ? AND expires_at <= ?", {playerId, now});
    // Keeps the newest nine, which leaves room for the session inserted below. With 12 live
    // sessions, three are deleted and the new one makes ten. token_hash settles equal creation
    // times, so the choice is definite.
    s.execute(
        "DELETE FROM sessions WHERE player_id = ? AND token_hash NOT IN (SELECT token_hash "
        "FROM sessions WHERE player_id = ? ORDER BY created_at DESC, token_hash LIMIT " +
            std::to_string(kMostSessionsPerPlayer - 1) + ")",
        {playerId, playerId});
    s.execute(
        "INSERT INTO sessions (token_hash, player_id, created_at, expires_at) VALUES (?, ?, ?, ?)",
        {tokenHash, playerId, now, expiry});
  });
}

std::optional<std::string> Store::sessionPlayer(const std::string& tokenHash, std::int64_t now,
                                                std::int64_t* expiresAt) {
  std::optional<std::string> player;
  db_.transact(Access::Read, [&](SqlSession& s) {
    // A disabled player's sessions are refused even before they are ended.
    SqlRows rows = s.query(
        "SELECT s.player_id, s.expires_at FROM sessions s JOIN players p ON p.id = s.player_id "
        "WHERE s.token_hash = ? AND p.disabled_at IS NULL",
        {tokenHash});
    // A session whose expiry equals now is over, in line with the "expires_at <= ?" of
    // createSession(). On this path *expiresAt keeps what the caller had in it.
    if (rows.empty() || sqlInt(rows[0][1]) <= now) return;
    player = sqlText(rows[0][0]);
    if (expiresAt) *expiresAt = sqlInt(rows[0][1]);
  });
  return player;
}

// Ending an unknown or already ended session deletes no row and is not an error.
void Store::endSession(const std::string& tokenHash) {
  db_.transact(Access::Write, [&](SqlSession& s) {
    s.execute("DELETE FROM sessions WHERE token_hash = ?", {tokenHash});
  });
}

// The token and its mail are stored together: no mail can be queued for a token that was not
// saved, and no token is left without its mail.
void Store::createRecovery(const std::string& tokenHash, const std::string& playerId,
                           std::int64_t now, std::int64_t expiry, const OutboxMail& mail) {
  db_.transact(Access::Write, [&](SqlSession& s) {
    s.execute(
        "INSERT INTO recovery_tokens (token_hash, player_id, created_at, expires_at) "
        "VALUES (?, ?, ?, ?)",
        {tokenHash, playerId, now, expiry});
    s.execute(
        "INSERT INTO mail_outbox (id, recipient, subject, body, created_at) VALUES (?, ?, ?, ?, ?)",
        {mail.id, mail.recipient, mail.subject, mail.body, now});
  });
}

bool Store::resetPassword(const std::string& tokenHash, const std::string& passwordHash,
                          std::int64_t now) {
  bool done = false;
  db_.transact(Access::Write, [&](SqlSession& s) {
    // Finds whose token it is and checks the expiry. An expiry equal to now is refused, as for
    // sessions.
    SqlRows rows = s.query(
        "SELECT player_id FROM recovery_tokens WHERE token_hash = ? AND used_at IS NULL "
        "AND expires_at > ?",
        {tokenHash, now});
    if (rows.empty()) return;
    std::string player = sqlText(rows[0][0]);
    // The conditional update makes two confirmations racing for one token
    // succeed once.
    if (s.execute("UPDATE recovery_tokens SET used_at = ? WHERE token_hash = ? AND used_at IS NULL",
                  {now, tokenHash}) != 1) {
      return;
    }
    // The token just used already has used_at set, so this reaches the player's other open tokens.
    // An older recovery mail then stops working as well.
    s.execute("UPDATE recovery_tokens SET used_at = ? WHERE player_id = ? AND used_at IS NULL",
              {now, player});
    s.execute("UPDATE players SET password_hash = ? WHERE id = ?", {passwordHash, player});
    // In the same transaction as the new password, so a session opened under the old one cannot
    // outlive the change.
    s.execute("DELETE FROM sessions WHERE player_id = ?", {player});
    done = true;
  });
  return done;
}

std::optional<std::string> Store::setDisplayName(const std::string& playerId,
                                                 const std::string& name) {
  std::optional<std::string> stored;
  db_.transact(Access::Write, [&](SqlSession& s) {
    s.execute("UPDATE players SET display_name = ? WHERE id = ?", {name, playerId});
    // An UPDATE for an unknown id changes no row and raises no error. Reading the name back is
    // what tells the two cases apart.
    SqlRows rows = s.query("SELECT display_name FROM players WHERE id = ?", {playerId});
    if (!rows.empty()) stored = sqlText(rows[0][0]);
  });
  return stored;
}

// The updates of one call commit together or not at all.
void Store::updateStatistics(const std::string& playerId, const std::string& period,
                             const std::vector<StatisticUpdate>& updates, std::int64_t stamp) {
  db_.transact(Access::Write,
               [&](SqlSession& s) { writeStatistics(s, playerId, period, updates, stamp); });
}

namespace {

// reached_at moves only when the kept value changes, so ties rank whoever
// reached the value first.
constexpr const char* kKeepLast =
    " ON CONFLICT (name, period, player_id) DO UPDATE SET "
    "reached_at = CASE WHEN statistics.value = excluded.value THEN statistics.reached_at "
    "ELSE excluded.reached_at END, value = excluded.value";
// The strict comparison lets an equal value keep its earlier time. From 50 reached at 100, a 50 at
// 200 changes nothing, a 60 at 300 stores 60 and 300, and a later 40 is ignored. Both CASE
// expressions see the row as it was before the update, so their order does not matter.
constexpr const char* kKeepMax =
    " ON CONFLICT (name, period, player_id) DO UPDATE SET "
    "reached_at = CASE WHEN excluded.value > statistics.value THEN excluded.reached_at "
    "ELSE statistics.reached_at END, "
    "value = CASE WHEN excluded.value > statistics.value THEN excluded.value "
    "ELSE statistics.value END";
// With five parameters a row, the largest statement binds 640 values.
constexpr std::size_t kRowSizes = 8;  // statements of 1, 2, 4, ... 128 rows

// The upsert of 2^power rows under one rule, built once: a few fixed sizes
// keep the prepared statements per connection few.
const std::string& upsert(Aggregation rule, std::size_t power) {
  // A function-local static is initialised once, even when several threads arrive together, and
  // the references returned stay valid while the program runs.
  static const std::array<std::string, 2 * kRowSizes> statements = [] {
    std::array<std::string, 2 * kRowSizes> out;
    for (std::size_t p = 0; p < kRowSizes; ++p) {
      std::string values;
      for (std::size_t i = 0; i < (std::size_t{1} << p); ++i) {
        values += i ? ", (?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?)";
      }
      std::string insert =
          "INSERT INTO statistics (name, period, player_id, value, reached_at) VALUES " + values;
      // The first half of the array holds the keep-last statements, the second half the keep-max
      // ones. Eight rows (power 3) are at index 3 under one rule and at 11 under the other.
      out[p] = insert + kKeepLast;
      out[kRowSizes + p] = insert + kKeepMax;
    }
    return out;
  }();
  // A rule other than Max falls to keep-last. power must be below kRowSizes, or the index leaves
  // its half.
  return statements[(rule == Aggregation::Max ? kRowSizes : 0) + power];
}

}  // namespace

// One single-row statement per update, in the order given. The same name may therefore occur twice
// in updates: the second is applied on top of the first, which one multi-row statement could not
// do.
void Store::writeStatistics(SqlSession& s, const std::string& playerId, const std::string& period,
                            const std::vector<StatisticUpdate>& updates, std::int64_t stamp) {
  for (const StatisticUpdate& u : updates) {
    s.execute(upsert(u.rule, 0), {u.name, period, playerId, u.value, stamp});
  }
}

// Cuts the rows into the largest power-of-two blocks that fit: 300 rows go out as 128, 128, 32, 8
// and 4. The ban on duplicates matters because PostgreSQL refuses an upsert that would touch one
// row twice in the same statement.
void Store::writeStatisticRows(SqlSession& s, Aggregation rule,
                               const std::vector<StatisticRow>& rows) {
  std::size_t done = 0;
  while (done < rows.size()) {
    // Ends at power 0 at the latest, since the outer loop guarantees at least one remaining row.
    std::size_t power = kRowSizes - 1;
    while ((std::size_t{1} << power) > rows.size() - done) --power;
    std::size_t count = std::size_t{1} << power;
    SqlParams params;
    params.reserve(count * 5);
    for (std::size_t i = done; i < done + count; ++i) {
      const StatisticRow& r = rows[i];
      // The order of the column list in upsert(); the placeholders are matched by position alone.
      params.insert(params.end(), {r.name, r.period, r.playerId, r.value, r.stamp});
    }
    s.execute(upsert(rule, power), params);
    done += count;
  }
}

std::map<std::string, StatisticRecord> Store::statistics(const std::string& playerId,
                                                         const std::string& period) {
  std::map<std::string, StatisticRecord> values;
  db_.transact(Access::Read, [&](SqlSession& s) {
    for (const SqlRow& r : s.query(
             "SELECT name, value, reached_at FROM statistics WHERE player_id = ? AND period = ?",
             {playerId, period})) {
      values[sqlText(r[0])] = {sqlInt(r[1]), sqlInt(r[2])};
    }
  });
  return values;
}

// start is a zero-based offset. The player id as last sort key makes the order total, so
// consecutive pages of an unchanged board neither repeat nor skip a row. The join drops a
// statistic that has no player row.
std::vector<LeaderboardRow> Store::leaderboard(const std::string& name, const std::string& period,
                                               std::int64_t start, std::int64_t count) {
  std::vector<LeaderboardRow> rows;
  db_.transact(Access::Read, [&](SqlSession& s) {
    for (const SqlRow& r :
         s.query("SELECT s.player_id, p.display_name, p.country, s.value "
                 "FROM statistics s JOIN players p ON p.id = s.player_id "
                 "WHERE s.name = ? AND s.period = ? "
                 "ORDER BY s.value DESC, s.reached_at ASC, s.player_id ASC LIMIT ? OFFSET ?",
                 {name, period, count, start})) {
      rows.push_back({sqlText(r[0]), sqlText(r[1]), sqlText(r[2]), sqlInt(r[3])});
    }
  });
  return rows;
}

std::map<std::string, DataRecord> Store::data(const std::string& playerId,
                                              const std::vector<std::string>& keys,
                                              bool publicOnly) {
  // The text and params grow in step: the player id first, then the keys. The public filter binds
  // nothing, so it may stand between them. Keys are bound, not pasted into the SQL.
  std::string sql = "SELECT data_key, value, public, updated_at FROM user_data WHERE player_id = ?";
  SqlParams params{playerId};
  if (publicOnly) sql += " AND public = 1";
  if (!keys.empty()) {
    sql += " AND data_key IN (" + placeholders(keys.size()) + ")";
    params.insert(params.end(), keys.begin(), keys.end());
  }
  std::map<std::string, DataRecord> found;
  db_.transact(Access::Read, [&](SqlSession& s) {
    for (const SqlRow& r : s.query(sql, params)) {
      found[sqlText(r[0])] = {sqlText(r[1]), sqlInt(r[2]) != 0, sqlInt(r[3])};
    }
  });
  return found;
}

void Store::writeData(const std::string& playerId,
                      const std::map<std::string, std::optional<std::string>>& values,
                      bool isPublic, std::int64_t now) {
  db_.transact(Access::Write, [&](SqlSession& s) {
    for (const auto& [key, value] : values) {
      // No value means delete, and deleting an absent key is harmless. An empty string is a value
      // and keeps its row.
      if (!value) {
        s.execute("DELETE FROM user_data WHERE player_id = ? AND data_key = ?", {playerId, key});
        continue;
      }
      s.execute(
          "INSERT INTO user_data (player_id, data_key, value, public, updated_at) "
          "VALUES (?, ?, ?, ?, ?) ON CONFLICT (player_id, data_key) DO UPDATE SET "
          "value = excluded.value, public = excluded.public, updated_at = excluded.updated_at",
          {playerId, key, *value, std::int64_t{isPublic ? 1 : 0}, now});
    }
  });
}

// The order of steps matters: claim the client id, make sure the row exists, lock it, then change
// it. The claim is part of the same transaction, so if change throws, the id is released too and
// the same request can be tried again.
bool Store::appendOnce(const std::string& playerId, const std::string& key,
                       const std::string& clientId, const std::string& initial,
                       std::optional<bool> isPublic, std::int64_t now,
                       const std::function<std::string(const std::string&)>& change) {
  bool applied = false;
  db_.transact(Access::Write, [&](SqlSession& s) {
    // A second transaction with the same id waits here for the first and
    // then inserts nothing.
    if (s.execute("INSERT INTO data_appends (player_id, data_key, client_id) VALUES (?, ?, ?) "
                  "ON CONFLICT DO NOTHING",
                  {playerId, key, clientId}) == 0) {
      return;
    }
    // Gives the SELECT below a row to lock on a key's first use, and leaves an existing value
    // alone. change then receives initial as the old value.
    s.execute(
        "INSERT INTO user_data (player_id, data_key, value, public, updated_at) "
        "VALUES (?, ?, ?, ?, ?) ON CONFLICT (player_id, data_key) DO NOTHING",
        {playerId, key, initial, std::int64_t{isPublic.value_or(false) ? 1 : 0}, now});
    // SQLite has no FOR UPDATE and needs none here, as its write transactions run one at a time.
    std::string lock = db_.dialect() == Dialect::Postgres ? " FOR UPDATE" : "";
    SqlRows rows = s.query(
        "SELECT value FROM user_data WHERE player_id = ? AND data_key = ?" + lock, {playerId, key});
    std::string updated = change(rows.empty() ? initial : sqlText(rows[0][0]));
    // Without a given visibility the stored one stays. A row created above started as private.
    if (isPublic) {
      s.execute(
          "UPDATE user_data SET value = ?, public = ?, updated_at = ? "
          "WHERE player_id = ? AND data_key = ?",
          {updated, std::int64_t{*isPublic ? 1 : 0}, now, playerId, key});
    } else {
      s.execute(
          "UPDATE user_data SET value = ?, updated_at = ? WHERE player_id = ? AND data_key = ?",
          {updated, now, playerId, key});
    }
    applied = true;
  });
  return applied;
}

std::optional<OutboxMail> Store::claimMail(const std::string& owner, std::int64_t now,
                                           std::int64_t leaseUntil) {
  std::optional<OutboxMail> mail;
  // SKIP LOCKED passes over a row another server is claiming at this moment;
  // SQLite's write transactions run one at a time anyway.
  std::string lock = db_.dialect() == Dialect::Postgres ? " FOR UPDATE SKIP LOCKED" : "";
  db_.transact(Access::Write, [&](SqlSession& s) {
    // A mail is free when it has no claim or its claim has run out. Claiming does not raise
    // attempts; mailSent() and mailFailed() do. A server that dies while sending therefore uses up
    // none of the five.
    SqlRows rows = s.query(
        "SELECT id, recipient, subject, body FROM mail_outbox WHERE sent_at IS NULL "
        "AND attempts < 5 AND (claimed_until IS NULL OR claimed_until <= ?) "
        "ORDER BY created_at LIMIT 1" +
            lock,
        {now});
    if (rows.empty()) return;
    const SqlRow& r = rows[0];
    // Runs in the transaction of the SELECT, so the row lock holds until the claim is stored.
    s.execute("UPDATE mail_outbox SET claimed_by = ?, claimed_until = ? WHERE id = ?",
              {owner, leaseUntil, r[0]});
    mail = OutboxMail{sqlText(r[0]), sqlText(r[1]), sqlText(r[2]), sqlText(r[3])};
  });
  return mail;
}

void Store::mailSent(const std::string& id, std::int64_t now) {
  // The body holds a live reset code; once delivered it has no reason to stay.
  db_.transact(Access::Write, [&](SqlSession& s) {
    // sent_at is what takes the mail out of claimMail() for good. The row is matched by id alone,
    // so a delivery is recorded even if the claim has since passed to another server.
    s.execute(
        "UPDATE mail_outbox SET sent_at = ?, body = '', attempts = attempts + 1, last_error = NULL "
        "WHERE id = ?",
        {now, id});
  });
}

void Store::mailFailed(const std::string& id, const std::string& owner, const std::string& error,
                       std::int64_t retryAt) {
  db_.transact(Access::Write, [&](SqlSession& s) {
    // claimed_until doubles as the retry delay, since claimMail() passes over the row until then.
    // The test on claimed_by makes a late report from a server that lost its claim change nothing.
    s.execute(
        "UPDATE mail_outbox SET attempts = attempts + 1, last_error = ?, claimed_by = NULL, "
        "claimed_until = ? WHERE id = ? AND claimed_by = ?",
        {error, retryAt, id, owner});
  });
}

// The row is dropped; completing the round trip is the answer.
void Store::ping() {
  db_.transact(Access::Read, [](SqlSession& s) { s.query("SELECT 1"); });
}

}  // namespace lumora::backend
