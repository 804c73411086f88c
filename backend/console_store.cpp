/*
 * Answers the console's questions about players, sessions, statistics, stored data, mail and push
 * messages, and makes its changes to users and accounts. Each store method runs one transaction
 * and hands its result out through a local variable captured by the lambda, which keeps its
 * initial "nothing found" value when the lambda returns early. The helpers in the unnamed
 * namespace take the open session, so their lookups, counts and audit rows belong to the caller's
 * transaction. Changes to an account first read its present state, since the audit row needs
 * values that the following statements overwrite or delete.
 */
#include "backend/console_store.h"

#include <algorithm>
#include <cctype>

#include "backend/crypto.h"
#include "backend/time_text.h"

namespace lumora::backend {
namespace {

using ojson = nlohmann::ordered_json;

// The order is a contract with toSummary, which reads these columns by index; a new column belongs
// at the end of both.
constexpr const char* kSummaryColumns =
    "id, email, username, display_name, country, created_at, disabled_at";

// Expects a row selected with kSummaryColumns, from r[0] for the id to r[6] for disabled_at.
PlayerSummary toSummary(const SqlRow& r) {
  PlayerSummary p{sqlText(r[0]), sqlText(r[1]), sqlText(r[2]), sqlText(r[3]),
                  sqlText(r[4]), sqlInt(r[5]),  std::nullopt};
  // NULL marks an enabled account, so it has to stay apart from a time of 0; setDisabled tests
  // has_value(), not the number.
  if (!sqlIsNull(r[6])) p.disabledAt = sqlInt(r[6]);
  return p;
}

// Doubles as the existence check of the methods that change, export or delete a player: an empty
// result makes them leave before any write.
std::optional<PlayerSummary> summaryIn(SqlSession& s, const std::string& playerId) {
  SqlRows rows =
      s.query(std::string("SELECT ") + kSummaryColumns + " FROM players WHERE id = ?", {playerId});
  if (rows.empty()) return std::nullopt;
  return toSummary(rows[0]);
}

// The ordered JSON type keeps keys in the order they are assigned, so the export lists them as
// written here. An enabled account still gets a disabledAt key, with null as its value.
ojson summaryJson(const PlayerSummary& p) {
  ojson out;
  out["playerId"] = p.id;
  out["email"] = p.email;
  out["username"] = p.username;
  out["displayName"] = p.displayName;
  out["country"] = p.country;
  out["createdAt"] = isoUtc(fromMicros(p.createdAt));
  out["disabledAt"] = p.disabledAt ? ojson(isoUtc(fromMicros(*p.disabledAt))) : ojson();
  return out;
}

// Keeps "no value" (SQL NULL) apart from an empty text; auditLog turns NULL back into an empty
// optional.
SqlValue optionalText(const std::optional<std::string>& text) {
  return text ? SqlValue(*text) : SqlValue();
}

// Takes the session instead of opening a transaction, so that the record is written together with
// the change it describes. The entry's time comes from the caller, which lets the record carry the
// same time as the change, as in setDisabled.
void auditIn(SqlSession& s, const AuditEntry& e) {
  s.execute(
      "INSERT INTO console_audit (id, at, actor, action, target, before_value, after_value) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {randomHex(12), e.at, e.actor, e.action, e.target, optionalText(e.before),
       optionalText(e.after)});
}

// Expects the number in the first column of the first row. No row or a NULL, as an aggregate such
// as SUM gives over nothing, counts as 0. The || binds tighter than the ?:, so both tests guard
// the read of rows[0][0].
std::int64_t countIn(SqlSession& s, const std::string& sql, const SqlParams& params) {
  SqlRows rows = s.query(sql, params);
  return rows.empty() || sqlIsNull(rows[0][0]) ? 0 : sqlInt(rows[0][0]);
}

// A LIKE pattern that matches the text anywhere, its own wildcards escaped.
std::string containsPattern(const std::string& text) {
  // For example, "A_b%" becomes "%a\_b\%%": the outer signs match any text around it, the escaped
  // ones stand for themselves. An empty text gives "%%", which matches every non-NULL value.
  std::string out = "%";
  for (char c : text) {
    // The backslash is escaped as well, because the queries name it as the ESCAPE character; a
    // bare one would change the meaning of the character after it.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, which bytes of UTF-8 text become where char is signed.
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out + "%";
}

// Works byte by byte, so it suits addresses compared with SQL lower(), not general Unicode text.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// These texts are what addUser stores in the role column and what parseRole compares with, so
// changing one makes the rows already stored unreadable as that role.
const char* roleName(ConsoleRole role) {
  switch (role) {
    case ConsoleRole::Viewer:
      return "viewer";
    case ConsoleRole::Support:
      return "support";
    case ConsoleRole::Admin:
      return "admin";
  }
  // Reached just for a value outside the enum, which then gets the name of the role with the
  // fewest rights.
  return "viewer";
}

// Inverts roleName by trying each role, so the spellings live in one place. The match is exact:
// "admin" parses, "Admin" does not. A new role has to be added to this list too.
std::optional<ConsoleRole> parseRole(const std::string& text) {
  for (ConsoleRole role : {ConsoleRole::Viewer, ConsoleRole::Support, ConsoleRole::Admin}) {
    if (text == roleName(role)) return role;
  }
  return std::nullopt;
}

bool ConsoleStore::addUser(const ConsoleUser& user, const std::string& actor, std::int64_t now) {
  bool added = false;
  try {
    db_.transact(Access::Write, [&](SqlSession& s) {
      // Leaves added false and writes no audit row, so a taken name changes nothing.
      if (!s.query("SELECT 1 FROM console_users WHERE name = ?", {user.name}).empty()) return;
      s.execute(
          "INSERT INTO console_users (name, role, password_hash, created_at) VALUES (?, ?, ?, ?)",
          {user.name, std::string(roleName(user.role)), user.passwordHash, now});
      // There is no earlier state, hence no before value. The after value holds the role, such as
      // {"role":"support"}, and leaves the password hash out of the log.
      auditIn(s, {now, actor, "console-user add", user.name, std::nullopt,
                  ojson{{"role", roleName(user.role)}}.dump()});
      added = true;
    });
  } catch (const ConstraintViolation&) {
    // Added at the same moment by someone else.
    return false;
  }
  return added;
}

// The one lookup here that fills in passwordHash; users() and sessionUser() leave it empty. A
// stored role that does not parse counts as Viewer.
std::optional<ConsoleUser> ConsoleStore::user(const std::string& name) {
  std::optional<ConsoleUser> found;
  db_.transact(Access::Read, [&](SqlSession& s) {
    SqlRows rows =
        s.query("SELECT name, role, password_hash FROM console_users WHERE name = ?", {name});
    if (rows.empty()) return;
    found = ConsoleUser{sqlText(rows[0][0]),
                        parseRole(sqlText(rows[0][1])).value_or(ConsoleRole::Viewer),
                        sqlText(rows[0][2])};
  });
  return found;
}

std::vector<ConsoleUser> ConsoleStore::users() {
  std::vector<ConsoleUser> all;
  db_.transact(Access::Read, [&](SqlSession& s) {
    for (const SqlRow& r : s.query("SELECT name, role FROM console_users ORDER BY name")) {
      all.push_back({sqlText(r[0]), parseRole(sqlText(r[1])).value_or(ConsoleRole::Viewer), ""});
    }
  });
  return all;
}

bool ConsoleStore::removeUser(const std::string& name, const std::string& actor, std::int64_t now) {
  bool removed = false;
  db_.transact(Access::Write, [&](SqlSession& s) {
    // The role is read before the deletes because the audit row records it as the before value;
    // the same query tells whether the user exists.
    SqlRows rows = s.query("SELECT role FROM console_users WHERE name = ?", {name});
    if (rows.empty()) return;
    // Sessions refer to their user by name, so one left behind would work again for a later user
    // of the same name.
    s.execute("DELETE FROM console_sessions WHERE user_name = ?", {name});
    s.execute("DELETE FROM console_users WHERE name = ?", {name});
    auditIn(s, {now, actor, "console-user remove", name,
                ojson{{"role", sqlText(rows[0][0])}}.dump(), std::nullopt});
    removed = true;
  });
  return removed;
}

void ConsoleStore::createSession(const std::string& tokenHash, const std::string& userName,
                                 std::int64_t now, std::int64_t expiry) {
  db_.transact(Access::Write, [&](SqlSession& s) {
    // Each new session clears out the expired ones of all users, which keeps the table small
    // without a separate cleanup. The test is the exact opposite of the one in sessionUser: a
    // session expiring at 1000 is good at 999 and gone at 1000.
    s.execute("DELETE FROM console_sessions WHERE expires_at <= ?", {now});
    s.execute(
        "INSERT INTO console_sessions (token_hash, user_name, created_at, expires_at) "
        "VALUES (?, ?, ?, ?)",
        {tokenHash, userName, now, expiry});
  });
}

std::optional<ConsoleUser> ConsoleStore::sessionUser(const std::string& tokenHash,
                                                     std::int64_t now) {
  std::optional<ConsoleUser> found;
  db_.transact(Access::Read, [&](SqlSession& s) {
    // The join reads the role from console_users at each call, so a changed role or a removed user
    // takes effect on sessions already open.
    SqlRows rows = s.query(
        "SELECT u.name, u.role FROM console_sessions c JOIN console_users u ON u.name = "
        "c.user_name "
        "WHERE c.token_hash = ? AND c.expires_at > ?",
        {tokenHash, now});
    if (rows.empty()) return;
    std::optional<ConsoleRole> role = parseRole(sqlText(rows[0][1]));
    // A role that does not parse gives no user here, while user() falls back to Viewer.
    if (role) found = ConsoleUser{sqlText(rows[0][0]), *role, ""};
  });
  return found;
}

// Deleting an unknown or already ended session matches no row, so a repeated call does no harm.
void ConsoleStore::endSession(const std::string& tokenHash) {
  db_.transact(Access::Write, [&](SqlSession& s) {
    s.execute("DELETE FROM console_sessions WHERE token_hash = ?", {tokenHash});
  });
}

std::vector<PlayerSummary> ConsoleStore::findPlayers(const std::string& query, int limit) {
  std::vector<PlayerSummary> found;
  std::string pattern = containsPattern(query);
  db_.transact(Access::Read, [&](SqlSession& s) {
    // The id is compared whole, in upper case; the other columns match any part against a
    // lower-case pattern. The names are lowered in SQL for that, while email_key is compared as
    // stored. Ordering by id after the time keeps the cut at LIMIT stable when several accounts
    // share a creation time.
    for (const SqlRow& r : s.query(
             std::string("SELECT ") + kSummaryColumns +
                 " FROM players WHERE id = ? OR email_key LIKE ? ESCAPE '\\' "
                 "OR lower(username) LIKE ? ESCAPE '\\' OR lower(display_name) LIKE ? ESCAPE '\\' "
                 "ORDER BY created_at DESC, id LIMIT ?",
             {upper(query), pattern, pattern, pattern, std::int64_t{limit}})) {
      found.push_back(toSummary(r));
    }
  });
  return found;
}

std::optional<PlayerSummary> ConsoleStore::player(const std::string& playerId) {
  std::optional<PlayerSummary> found;
  db_.transact(Access::Read, [&](SqlSession& s) { found = summaryIn(s, playerId); });
  return found;
}

// Expired rows may still be in the table, so they are filtered by time; one that expires exactly
// at now no longer counts. An unknown player gives 0, the same as one who has no session.
std::int64_t ConsoleStore::liveSessions(const std::string& playerId, std::int64_t now) {
  std::int64_t count = 0;
  db_.transact(Access::Read, [&](SqlSession& s) {
    count = countIn(s, "SELECT COUNT(*) FROM sessions WHERE player_id = ? AND expires_at > ?",
                    {playerId, now});
  });
  return count;
}

std::vector<MonthStatistic> ConsoleStore::statistics(const std::string& playerId) {
  std::vector<MonthStatistic> all;
  db_.transact(Access::Read, [&](SqlSession& s) {
    // One row per month and statistic; the second sort key gives the names within a month a fixed
    // order.
    for (const SqlRow& r : s.query("SELECT period, name, value, reached_at FROM statistics "
                                   "WHERE player_id = ? ORDER BY period DESC, name",
                                   {playerId})) {
      all.push_back({sqlText(r[0]), sqlText(r[1]), sqlInt(r[2]), sqlInt(r[3])});
    }
  });
  return all;
}

std::vector<PlayerValue> ConsoleStore::data(const std::string& playerId) {
  std::vector<PlayerValue> all;
  db_.transact(Access::Read, [&](SqlSession& s) {
    for (const SqlRow& r : s.query("SELECT data_key, value, public, updated_at FROM user_data "
                                   "WHERE player_id = ? ORDER BY data_key",
                                   {playerId})) {
      // The public flag is stored as an integer, and any value but 0 means public.
      all.push_back({sqlText(r[0]), sqlText(r[1]), sqlInt(r[2]) != 0, sqlInt(r[3])});
    }
  });
  return all;
}

bool ConsoleStore::setDisabled(const std::string& playerId, bool disabled, const std::string& actor,
                               std::int64_t now) {
  bool found = false;
  db_.transact(Access::Write, [&](SqlSession& s) {
    std::optional<PlayerSummary> before = summaryIn(s, playerId);
    if (!before) return;
    // Set before the next test, so the result says whether the player exists, not whether anything
    // changed.
    found = true;
    // Already in the wanted state: nothing is written or audited. An account disabled at 100 and
    // disabled again at 200 keeps 100 as its time.
    if (before->disabledAt.has_value() == disabled) return;
    std::int64_t ended = 0;
    if (disabled) {
      s.execute("UPDATE players SET disabled_at = ? WHERE id = ?", {now, playerId});
      // Ends the sessions in the same transaction as the disabling. Enabling does not bring them
      // back, so the player has to sign in again.
      ended = s.execute("DELETE FROM sessions WHERE player_id = ?", {playerId});
    } else {
      s.execute("UPDATE players SET disabled_at = NULL WHERE id = ?", {playerId});
    }
    // Disabling an account with three session rows records {"disabled":true,"sessionsEnded":3};
    // enabling records just {"disabled":false}.
    ojson after = {{"disabled", disabled}};
    if (disabled) after["sessionsEnded"] = ended;
    auditIn(s, {now, actor, disabled ? "disable account" : "enable account", playerId,
                ojson{{"disabled", !disabled}}.dump(), after.dump()});
  });
  return found;
}

std::optional<std::int64_t> ConsoleStore::endSessions(const std::string& playerId,
                                                      const std::string& actor, std::int64_t now) {
  std::optional<std::int64_t> ended;
  db_.transact(Access::Write, [&](SqlSession& s) {
    if (!summaryIn(s, playerId)) return;
    // Has no expiry test, unlike liveSessions, so expired rows count too, just as the delete below
    // removes them.
    std::int64_t live = countIn(s, "SELECT COUNT(*) FROM sessions WHERE player_id = ?", {playerId});
    // From here the result holds a number, so a known player without sessions gives 0 and an
    // unknown one gives nothing. The audit row is written in either case where the player exists.
    ended = s.execute("DELETE FROM sessions WHERE player_id = ?", {playerId});
    auditIn(s, {now, actor, "end sessions", playerId, ojson{{"sessions", live}}.dump(),
                ojson{{"sessions", 0}}.dump()});
  });
  return ended;
}

std::optional<ojson> ConsoleStore::exportPlayer(const std::string& playerId,
                                                const std::string& actor, std::int64_t now) {
  std::optional<ojson> out;
  // Needs write access although it mostly reads, because the audit row goes into the same
  // transaction.
  db_.transact(Access::Write, [&](SqlSession& s) {
    std::optional<PlayerSummary> p = summaryIn(s, playerId);
    if (!p) return;
    ojson doc;
    doc["exportedAt"] = isoUtc(fromMicros(now));
    doc["player"] = summaryJson(*p);
    // Starts as an object so that a player without statistics exports {} instead of null. Rows
    // nest by period, then name: two names in one period become two keys under that period.
    ojson stats = ojson::object();
    for (const SqlRow& r :
         s.query("SELECT period, name, value, reached_at FROM statistics WHERE player_id = ? "
                 "ORDER BY period, name",
                 {playerId})) {
      stats[sqlText(r[0])][sqlText(r[1])] = {{"value", sqlInt(r[2])},
                                             {"reachedAt", isoUtc(fromMicros(sqlInt(r[3])))}};
    }
    doc["statistics"] = std::move(stats);
    ojson data = ojson::object();
    for (const SqlRow& r : s.query("SELECT data_key, value, public, updated_at FROM user_data "
                                   "WHERE player_id = ? ORDER BY data_key",
                                   {playerId})) {
      data[sqlText(r[0])] = {{"value", sqlText(r[1])},
                             {"permission", sqlInt(r[2]) ? "public" : "private"},
                             {"lastUpdated", isoUtc(fromMicros(sqlInt(r[3])))}};
    }
    doc["data"] = std::move(data);
    // Tokens are stored as hashes and are no one's data: only their dates.
    ojson sessions = ojson::array();
    for (const SqlRow& r : s.query(
             "SELECT created_at, expires_at FROM sessions WHERE player_id = ? ORDER BY created_at",
             {playerId})) {
      // The array set up above makes an empty result [] instead of null.
      sessions.push_back({{"createdAt", isoUtc(fromMicros(sqlInt(r[0])))},
                          {"expiresAt", isoUtc(fromMicros(sqlInt(r[1])))}});
    }
    doc["sessions"] = std::move(sessions);
    ojson devices = ojson::array();
    for (const SqlRow& r :
         s.query("SELECT created_at FROM push_devices WHERE player_id = ? ORDER BY created_at",
                 {playerId})) {
      devices.push_back({{"registeredAt", isoUtc(fromMicros(sqlInt(r[0])))}});
    }
    doc["pushDevices"] = std::move(devices);
    // A mail's body may hold a live reset code.
    ojson mails = ojson::array();
    // The outbox is searched by address, not by player id, so both sides are lowered to match
    // whatever the case. A mail that is still waiting has a NULL sent_at, exported as null.
    for (const SqlRow& r : s.query("SELECT subject, created_at, sent_at FROM mail_outbox "
                                   "WHERE lower(recipient) = ? ORDER BY created_at",
                                   {lower(p->email)})) {
      mails.push_back(
          {{"subject", sqlText(r[0])},
           {"queuedAt", isoUtc(fromMicros(sqlInt(r[1])))},
           {"sentAt", sqlIsNull(r[2]) ? ojson() : ojson(isoUtc(fromMicros(sqlInt(r[2]))))}});
    }
    doc["mails"] = std::move(mails);
    // Reading changes nothing, so the entry has neither a before nor an after value. The document
    // is handed out after this step: if the audit fails, the caller gets no export.
    auditIn(s, {now, actor, "export account", playerId, std::nullopt, std::nullopt});
    out = std::move(doc);
  });
  return out;
}

bool ConsoleStore::deletePlayer(const std::string& playerId, const std::string& actor,
                                std::int64_t now) {
  bool deleted = false;
  db_.transact(Access::Write, [&](SqlSession& s) {
    // Besides checking that the player exists, this keeps the address for the mail delete and the
    // names for the audit row, both needed when the rows are on their way out.
    std::optional<PlayerSummary> p = summaryIn(s, playerId);
    if (!p) return;
    // Collects the number of rows each delete removed, keyed by kind, for the audit row's after
    // value.
    ojson removed;
    // Children first: the foreign keys hold until the player row goes.
    removed["pushMessages"] = s.execute(
        "DELETE FROM push_messages WHERE token_hash IN "
        "(SELECT token_hash FROM push_devices WHERE player_id = ?)",
        {playerId});
    // Has to follow the delete of the push messages, which finds them through this table; with the
    // devices gone first, its subquery would match nothing.
    removed["pushDevices"] = s.execute("DELETE FROM push_devices WHERE player_id = ?", {playerId});
    removed["sessions"] = s.execute("DELETE FROM sessions WHERE player_id = ?", {playerId});
    removed["statistics"] = s.execute("DELETE FROM statistics WHERE player_id = ?", {playerId});
    removed["data"] = s.execute("DELETE FROM user_data WHERE player_id = ?", {playerId});
    // These rows go as well, but their number is not part of the audit record.
    s.execute("DELETE FROM data_appends WHERE player_id = ?", {playerId});
    removed["recoveryTokens"] =
        s.execute("DELETE FROM recovery_tokens WHERE player_id = ?", {playerId});
    removed["mails"] =
        s.execute("DELETE FROM mail_outbox WHERE lower(recipient) = ?", {lower(p->email)});
    s.execute("DELETE FROM players WHERE id = ?", {playerId});
    // The record of a deletion keeps who it was by name, not their address.
    ojson before = {{"username", p->username}, {"displayName", p->displayName}};
    auditIn(s, {now, actor, "delete account", playerId, before.dump(),
                ojson{{"deleted", removed}}.dump()});
    deleted = true;
  });
  return deleted;
}

// Periods come from the statistics rows of all players, so a month is listed as soon as one player
// has a value in it, and once however many do.
std::vector<std::string> ConsoleStore::boardMonths(const std::string& statistic) {
  std::vector<std::string> months;
  db_.transact(Access::Read, [&](SqlSession& s) {
    for (const SqlRow& r :
         s.query("SELECT DISTINCT period FROM statistics WHERE name = ? ORDER BY period DESC",
                 {statistic})) {
      months.push_back(sqlText(r[0]));
    }
  });
  return months;
}

// LIMIT comes before OFFSET in the query, so count is bound before start: start 20 and count 10
// give rows 21 to 30. The player id settles equal times, which keeps pages from overlapping while
// the data stays the same.
std::vector<StoredHistory> ConsoleStore::histories(const std::string& key, std::int64_t start,
                                                   std::int64_t count) {
  std::vector<StoredHistory> rows;
  db_.transact(Access::Read, [&](SqlSession& s) {
    for (const SqlRow& r :
         s.query("SELECT d.player_id, p.display_name, d.value, d.updated_at FROM user_data d "
                 "JOIN players p ON p.id = d.player_id WHERE d.data_key = ? "
                 "ORDER BY d.updated_at DESC, d.player_id LIMIT ? OFFSET ?",
                 {key, count, start})) {
      rows.push_back({sqlText(r[0]), sqlText(r[1]), sqlText(r[2]), sqlInt(r[3])});
    }
  });
  return rows;
}

// Both start and count refer to whole messages, since the limit applies after the grouping. A
// message in rows 7, 8 and 9 comes back once, with id 7 and devices 3, and with the earliest
// expiry of the three. The same text sent at another time is a separate entry.
std::vector<PushMessageRow> ConsoleStore::pushMessages(std::int64_t start, std::int64_t count) {
  std::vector<PushMessageRow> rows;
  db_.transact(Access::Read, [&](SqlSession& s) {
    // A message sent to many devices is one row per device, all stamped alike.
    for (const SqlRow& r :
         s.query("SELECT MIN(id), title, body, created_at, MIN(expires_at), COUNT(*) "
                 "FROM push_messages GROUP BY created_at, title, body "
                 "ORDER BY created_at DESC LIMIT ? OFFSET ?",
                 {count, start})) {
      PushMessageRow row{sqlInt(r[0]), std::nullopt, std::nullopt,
                         sqlInt(r[3]), sqlInt(r[4]), sqlInt(r[5])};
      // Title and body may each be NULL, which stays an empty optional rather than an empty text.
      if (!sqlIsNull(r[1])) row.title = sqlText(r[1]);
      if (!sqlIsNull(r[2])) row.body = sqlText(r[2]);
      rows.push_back(std::move(row));
    }
  });
  return rows;
}

// For events whose change is not made by this store. Methods here that record their own change
// call auditIn with the session they hold.
void ConsoleStore::audit(const AuditEntry& entry) {
  db_.transact(Access::Write, [&](SqlSession& s) { auditIn(s, entry); });
}

std::vector<AuditEntry> ConsoleStore::auditLog(std::int64_t start, std::int64_t count) {
  std::vector<AuditEntry> rows;
  db_.transact(Access::Read, [&](SqlSession& s) {
    // The id breaks ties between entries of the same time, so that paging stays stable.
    for (const SqlRow& r :
         s.query("SELECT at, actor, action, target, before_value, after_value FROM console_audit "
                 "ORDER BY at DESC, id DESC LIMIT ? OFFSET ?",
                 {count, start})) {
      AuditEntry e{sqlInt(r[0]),  sqlText(r[1]), sqlText(r[2]),
                   sqlText(r[3]), std::nullopt,  std::nullopt};
      if (!sqlIsNull(r[4])) e.before = sqlText(r[4]);
      if (!sqlIsNull(r[5])) e.after = sqlText(r[5]);
      rows.push_back(std::move(e));
    }
  });
  return rows;
}

// Counts sessions, not players: someone signed in on two devices counts twice.
std::int64_t ConsoleStore::liveSessionCount(std::int64_t now) {
  std::int64_t count = 0;
  db_.transact(Access::Read, [&](SqlSession& s) {
    count = countIn(s, "SELECT COUNT(*) FROM sessions WHERE expires_at > ?", {now});
  });
  return count;
}

// Works from the session rows still in the table, so sessions deleted since then do not count.
// DISTINCT makes three sessions of one player count once, and a session created exactly at since
// is included.
std::int64_t ConsoleStore::playersSince(std::int64_t since) {
  std::int64_t count = 0;
  db_.transact(Access::Read, [&](SqlSession& s) {
    count =
        countIn(s, "SELECT COUNT(DISTINCT player_id) FROM sessions WHERE created_at >= ?", {since});
  });
  return count;
}

}  // namespace lumora::backend
