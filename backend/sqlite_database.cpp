#include "backend/sqlite_database.h"
#include "backend/connection_pool.h"

#include <sqlite3.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

namespace lumora::backend {
namespace {

class Connection {
 public:
  // cacheKiB 0 keeps SQLite's default page cache.
  Connection(const std::string& path, int cacheKiB) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw DatabaseError(fmt::format("cannot open database file {}: {}", path, reason));
    }
    sqlite3_extended_result_codes(db_, 1);
    // A writer waits for another connection's write transaction instead of
    // failing at once; WAL lets readers run alongside the writer.
    sqlite3_busy_timeout(db_, 10000);
    try {
      exec("PRAGMA journal_mode=WAL");
      exec("PRAGMA synchronous=NORMAL");
      exec("PRAGMA foreign_keys=ON");
      if (cacheKiB > 0) exec(fmt::format("PRAGMA cache_size=-{}", cacheKiB).c_str());
    } catch (const DatabaseError& e) {
      close();
      throw DatabaseError(fmt::format("cannot use database file {}: {}", path, e.what()));
    }
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Called after each commit of this connection with the pages now in the
  // write-ahead log, in place of SQLite's own checkpoint after a commit.
  void watchLog(std::function<void(int)> committed) {
    committed_ = std::move(committed);
    sqlite3_wal_hook(
        db_,
        [](void* self, sqlite3*, const char*, int pages) {
          static_cast<Connection*>(self)->committed_(pages);
          return SQLITE_OK;
        },
        this);
  }

  // Copies what it can of the log into the database file without waiting
  // for readers or the writer; what it cannot copy now waits for the next.
  void checkpoint() {
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }

  void exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errstr(rc);
      sqlite3_free(message);
      throw DatabaseError(text);
    }
  }

  SqlRows run(std::string_view sql, const SqlParams& params, std::int64_t* changes) {
    sqlite3_stmt* stmt = prepare(sql);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (std::size_t i = 0; i < params.size(); ++i) {
      int index = static_cast<int>(i) + 1;
      const SqlValue& value = params[i];
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::int64_t>(value)) {
        rc = sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(value));
      } else if (std::holds_alternative<std::string>(value)) {
        const std::string& text = std::get<std::string>(value);
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
      } else {
        rc = sqlite3_bind_null(stmt, index);
      }
      if (rc != SQLITE_OK) fail(rc);
    }
    SqlRows rows;
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(stmt);
        fail(rc);
      }
      int columns = sqlite3_column_count(stmt);
      SqlRow row;
      row.reserve(columns);
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER:
            row.emplace_back(std::int64_t{sqlite3_column_int64(stmt, c)});
            break;
          case SQLITE_NULL:
            row.emplace_back(std::monostate{});
            break;
          default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row.emplace_back(std::string(text ? text : "", sqlite3_column_bytes(stmt, c)));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    if (changes) *changes = sqlite3_changes64(db_);
    return rows;
  }

 private:
  sqlite3_stmt* prepare(std::string_view sql) {
    std::string key(sql);
    auto found = statements_.find(key);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, key.c_str(), static_cast<int>(key.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    statements_.emplace(std::move(key), stmt);
    return stmt;
  }

  [[noreturn]] void fail(int rc) {
    std::string text = sqlite3_errmsg(db_);
    if ((rc & 0xff) == SQLITE_CONSTRAINT) throw ConstraintViolation(text);
    throw DatabaseError(text);
  }

  void close() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  std::function<void(int)> committed_;
};

class Session final : public SqlSession {
 public:
  explicit Session(Connection& connection) : connection_(connection) {}
  SqlRows query(std::string_view sql, const SqlParams& params) override {
    return connection_.run(sql, params, nullptr);
  }
  std::int64_t execute(std::string_view sql, const SqlParams& params) override {
    std::int64_t changes = 0;
    connection_.run(sql, params, &changes);
    return changes;
  }

 private:
  Connection& connection_;
};

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(std::string path, int poolSize)
      : path_(std::move(path)),
        pool_(poolSize, [this] { return std::make_unique<Connection>(path_, 0); }) {}

  ~SqliteDatabase() override {
    {
      std::lock_guard lock(checkpointMutex_);
      ending_ = true;
    }
    checkpointDue_.notify_one();
    if (checkpointer_.joinable()) checkpointer_.join();
  }

  Dialect dialect() const override { return Dialect::Sqlite; }
  PoolUse poolUse() const override { return pool_.use(); }
  std::string describe() const override { return "SQLite file " + path_; }

  void transact(Access access, const std::function<void(SqlSession&)>& work) override {
    // Each connection to ":memory:" is a database of its own: there, reads
    // and writes share the pool's one connection.
    std::unique_lock<std::mutex> writing;
    if (access == Access::Write && inMemory_) writing = std::unique_lock(writeMutex_);
    if (access == Access::Read || inMemory_) {
      std::unique_ptr<Connection> connection = pool_.acquire();
      struct Return {
        SqliteDatabase& db;
        std::unique_ptr<Connection>& c;
        ~Return() { db.pool_.release(std::move(c)); }
      } giveBack{*this, connection};
      run(*connection, access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN", work);
      return;
    }
    // SQLite has one writer at a time. Writers of this process queue here
    // instead of spinning in SQLite's busy handler, which sleeps for
    // milliseconds between tries. A connection's page cache is dropped
    // whenever another connection has committed since its last transaction,
    // so writes go through one connection of their own: its cache (large,
    // as updates touch random players' rows) stays warm between commits.
    writing = std::unique_lock(writeMutex_);
    if (!writer_) {
      writer_ = std::make_unique<Connection>(path_, kWriterCacheKiB);
      writer_->watchLog([this](int pages) { logGrew(pages); });
    }
    // IMMEDIATE takes the write lock up front, so a read-then-write
    // transaction never fails half-way on a lock upgrade.
    run(*writer_, "BEGIN IMMEDIATE", work);
  }

 private:
  static constexpr int kWriterCacheKiB = 256 * 1024;
  // A checkpoint copies the log back into the database file and flushes
  // it: after a commit, as SQLite does by default, it stalls every update
  // waiting for the next commit. It runs on a thread of its own instead,
  // from this many pages in the log (SQLite's own mark).
  static constexpr int kCheckpointPages = 1000;
  // Should that thread fall this far behind, the writer checkpoints itself,
  // so that the log cannot grow without bound.
  static constexpr int kInlineCheckpointPages = 64 * 1000;

  // On the writer's thread, after a commit.
  void logGrew(int pages) {
    if (pages >= kInlineCheckpointPages) {
      writer_->checkpoint();
      return;
    }
    if (pages < kCheckpointPages) return;
    {
      std::lock_guard lock(checkpointMutex_);
      checkpointWanted_ = true;
      if (!checkpointer_.joinable()) checkpointer_ = std::thread([this] { checkpointLoop(); });
    }
    checkpointDue_.notify_one();
  }

  void checkpointLoop() {
    std::unique_ptr<Connection> own;
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
      checkpointDue_.wait(lock, [this] { return ending_ || checkpointWanted_; });
      if (ending_) return;
      checkpointWanted_ = false;
      lock.unlock();
      try {
        if (!own) own = std::make_unique<Connection>(path_, 0);
        own->checkpoint();
      } catch (const DatabaseError&) {
        // The file could not be opened just now; the next commit asks again,
        // and the writer checkpoints itself should this go on.
        own.reset();
      }
      lock.lock();
    }
  }

  static void run(Connection& connection, const char* begin,
                  const std::function<void(SqlSession&)>& work) {
    connection.exec(begin);
    Session session(connection);
    try {
      work(session);
      connection.exec("COMMIT");
    } catch (...) {
      try {
        connection.exec("ROLLBACK");
      } catch (const DatabaseError&) {
        // The transaction may already be gone (SQLite ends it on some errors).
      }
      throw;
    }
  }

  std::string path_;
  bool inMemory_ = path_ == ":memory:" || path_.find("mode=memory") != std::string::npos;
  std::mutex writeMutex_;
  std::unique_ptr<Connection> writer_;
  ConnectionPool<Connection> pool_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointDue_;
  bool checkpointWanted_ = false;
  bool ending_ = false;
  std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Database> openSqliteDatabase(const std::string& path, int poolSize) {
  return std::make_unique<SqliteDatabase>(path, poolSize < 1 ? 1 : poolSize);
}

}  // namespace lumora::backend
