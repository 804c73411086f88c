#include "backend/migrations.h"

#include <chrono>

#include <fmt/format.h>

namespace lumora::backend {
namespace {

struct Migration {
  int version;
  std::vector<const char*> statements;
};

// Times are microseconds since 1970 (UTC); periods are "YYYY-MM". Text and
// BIGINT only, so both engines read the same schema.
const std::vector<Migration>& migrations() {
  static const std::vector<Migration> steps = {
      {1,
       {
           R"(CREATE TABLE players (
                id TEXT PRIMARY KEY,
                email TEXT NOT NULL,
                email_key TEXT NOT NULL UNIQUE,
                username TEXT NOT NULL UNIQUE,
                display_name TEXT NOT NULL,
                country TEXT NOT NULL,
                password_hash TEXT NOT NULL,
                created_at BIGINT NOT NULL))",
           R"(CREATE TABLE sessions (
                token_hash TEXT PRIMARY KEY,
                player_id TEXT NOT NULL REFERENCES players(id),
                created_at BIGINT NOT NULL,
                expires_at BIGINT NOT NULL))",
           "CREATE INDEX sessions_by_player ON sessions (player_id)",
           R"(CREATE TABLE recovery_tokens (
                token_hash TEXT PRIMARY KEY,
                player_id TEXT NOT NULL REFERENCES players(id),
                created_at BIGINT NOT NULL,
                expires_at BIGINT NOT NULL,
                used_at BIGINT))",
           "CREATE INDEX recovery_by_player ON recovery_tokens (player_id)",
           R"(CREATE TABLE mail_outbox (
                id TEXT PRIMARY KEY,
                recipient TEXT NOT NULL,
                subject TEXT NOT NULL,
                body TEXT NOT NULL,
                created_at BIGINT NOT NULL,
                sent_at BIGINT,
                attempts BIGINT NOT NULL DEFAULT 0,
                last_error TEXT))",
           "CREATE INDEX outbox_pending ON mail_outbox (sent_at, created_at)",
           R"(CREATE TABLE statistics (
                name TEXT NOT NULL,
                period TEXT NOT NULL,
                player_id TEXT NOT NULL REFERENCES players(id),
                value BIGINT NOT NULL,
                reached_at BIGINT NOT NULL,
                PRIMARY KEY (name, period, player_id)))",
           // The leaderboard order: highest first, then who got there first.
           R"(CREATE INDEX statistics_rank
                ON statistics (name, period, value DESC, reached_at, player_id))",
           "CREATE INDEX statistics_by_player ON statistics (player_id, period)",
           R"(CREATE TABLE user_data (
                player_id TEXT NOT NULL REFERENCES players(id),
                data_key TEXT NOT NULL,
                value TEXT NOT NULL,
                public BIGINT NOT NULL,
                updated_at BIGINT NOT NULL,
                PRIMARY KEY (player_id, data_key)))",
           R"(CREATE TABLE data_appends (
                player_id TEXT NOT NULL REFERENCES players(id),
                data_key TEXT NOT NULL,
                client_id TEXT NOT NULL,
                PRIMARY KEY (player_id, data_key, client_id)))",
       }},
      {2,
       {
           // Device tokens are kept as hashes; a player is known when the
           // device registered while signed in.
           R"(CREATE TABLE push_devices (
                token_hash TEXT PRIMARY KEY,
                player_id TEXT,
                created_at BIGINT NOT NULL))",
           "CREATE INDEX push_devices_by_player ON push_devices (player_id)",
           R"(CREATE TABLE push_messages (
                id BIGINT PRIMARY KEY,
                token_hash TEXT NOT NULL,
                title TEXT,
                body TEXT,
                data TEXT NOT NULL,
                created_at BIGINT NOT NULL,
                expires_at BIGINT NOT NULL))",
           "CREATE INDEX push_messages_by_device ON push_messages (token_hash, id)",
           "CREATE INDEX push_messages_expiry ON push_messages (expires_at)",
       }},
      {3,
       {
           // What used to live in one server's memory, so that any number of
           // servers can share one database: throttling events (keys kept as
           // hashes), the claim a server holds on an outbox mail while it
           // sends it, and counters that must never run backwards.
           R"(CREATE TABLE rate_events (
                scope TEXT NOT NULL,
                subject TEXT NOT NULL,
                at BIGINT NOT NULL))",
           "CREATE INDEX rate_events_by_subject ON rate_events (scope, subject, at)",
           "CREATE INDEX rate_events_by_time ON rate_events (scope, at)",
           "ALTER TABLE mail_outbox ADD COLUMN claimed_by TEXT",
           "ALTER TABLE mail_outbox ADD COLUMN claimed_until BIGINT",
           R"(CREATE TABLE id_sequences (
                name TEXT PRIMARY KEY,
                last_value BIGINT NOT NULL))",
           R"(INSERT INTO id_sequences (name, last_value)
                SELECT 'push_messages', COALESCE(MAX(id), 0) FROM push_messages)",
       }},
      {4,
       {
           // Set while an operator has disabled the account: its logins and
           // sessions are refused.
           "ALTER TABLE players ADD COLUMN disabled_at BIGINT",
           // Who signed in or registered today, for the operators' figures.
           "CREATE INDEX sessions_by_start ON sessions (created_at)",
           R"(CREATE TABLE console_users (
                name TEXT PRIMARY KEY,
                role TEXT NOT NULL,
                password_hash TEXT NOT NULL,
                created_at BIGINT NOT NULL))",
           // Cookies are kept as hashes, like the players' session tokens.
           R"(CREATE TABLE console_sessions (
                token_hash TEXT PRIMARY KEY,
                user_name TEXT NOT NULL REFERENCES console_users(name),
                created_at BIGINT NOT NULL,
                expires_at BIGINT NOT NULL))",
           "CREATE INDEX console_sessions_by_user ON console_sessions (user_name)",
           // Before and after are JSON texts; either may be NULL.
           R"(CREATE TABLE console_audit (
                id TEXT PRIMARY KEY,
                at BIGINT NOT NULL,
                actor TEXT NOT NULL,
                action TEXT NOT NULL,
                target TEXT NOT NULL,
                before_value TEXT,
                after_value TEXT))",
           "CREATE INDEX console_audit_by_time ON console_audit (at, id)",
       }},
  };
  return steps;
}

// Any fixed number will do, as long as nothing else in the database uses it.
constexpr std::int64_t kMigrationLock = 0x4C756D6F7261;  // "Lumora"

std::int64_t appliedAt() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

int currentVersion(SqlSession& s) {
  SqlRows rows = s.query("SELECT MAX(version) FROM schema_migrations");
  if (rows.empty() || sqlIsNull(rows[0][0])) return 0;
  return static_cast<int>(sqlInt(rows[0][0]));
}

}  // namespace

int latestSchemaVersion() {
  return migrations().back().version;
}

int schemaVersion(Database& db) {
  int version = 0;
  db.transact(Access::Read, [&](SqlSession& s) { version = currentVersion(s); });
  return version;
}

void migrate(Database& db) {
  // Servers starting together on one PostgreSQL database take turns: each
  // transaction below first takes the same advisory lock, which PostgreSQL
  // lets go at its end, so the steps run one at a time and no server sees a
  // half-made schema. Even CREATE TABLE IF NOT EXISTS fails when two run at
  // once. A transaction lock rather than a session lock, so that it also
  // holds behind pgbouncer's transaction pooling. SQLite's write
  // transactions already run one at a time.
  auto serialize = [&db](SqlSession& s) {
    if (db.dialect() == Dialect::Postgres)
      s.query("SELECT pg_advisory_xact_lock(?)", {kMigrationLock});
  };
  db.transact(Access::Write, [&](SqlSession& s) {
    serialize(s);
    s.execute(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        "version BIGINT PRIMARY KEY, applied_at BIGINT NOT NULL)");
  });
  for (const Migration& step : migrations()) {
    db.transact(Access::Write, [&](SqlSession& s) {
      serialize(s);
      int version = currentVersion(s);
      if (version > latestSchemaVersion()) {
        throw DatabaseError(
            fmt::format("the database has schema version {}, newer than this program knows ({})",
                        version, latestSchemaVersion()));
      }
      if (version >= step.version) return;
      for (const char* statement : step.statements) s.execute(statement);
      s.execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                {std::int64_t{step.version}, appliedAt()});
    });
  }
}

}  // namespace lumora::backend
