#include "engine/pref_store.h"

#include <sqlite3.h>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <chrono>
#include <filesystem>

#include "engine/log.h"

namespace lumora {

namespace {

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  explicit operator bool() const { return stmt != nullptr; }
};

}  // namespace

PrefStore::PrefStore(std::string path, Logger& log) : path_(std::move(path)), log_(log) {
  if (path_.empty()) return;
  if (openFile() && loadAll()) return;
  closeFile();
  moveAside();
  values_.clear();
  if (!openFile() || !loadAll()) {
    log_.error(
        fmt::format("Preferences: cannot use {}; this run keeps them in memory only", path_));
    closeFile();
  }
}

PrefStore::~PrefStore() {
  save();
  closeFile();
}

bool PrefStore::openFile() {
  std::error_code ec;
  auto dir = std::filesystem::path(path_).parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // WAL with NORMAL sync: a commit is safe from a killed process and never
  // leaves a half-written store; only a power cut may lose the last commit.
  return exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
         exec(
             "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value) "
             "WITHOUT ROWID");
}

void PrefStore::closeFile() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool PrefStore::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  lastError_ = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

bool PrefStore::loadAll() {
  {
    Statement check(db_, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.stmt) != SQLITE_ROW) return false;
    auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0));
    if (!result || std::string_view(result) != "ok") {
      lastError_ = result ? result : "integrity check failed";
      return false;
    }
  }
  Statement select(db_, "SELECT key, value FROM prefs");
  if (!select) {
    lastError_ = sqlite3_errmsg(db_);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 0)));
    switch (sqlite3_column_type(select.stmt, 1)) {
      case SQLITE_INTEGER:
        values_[key] = static_cast<std::int32_t>(sqlite3_column_int64(select.stmt, 1));
        break;
      case SQLITE_FLOAT:
        values_[key] = static_cast<float>(sqlite3_column_double(select.stmt, 1));
        break;
      default: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.stmt, 1));
        values_[key] = std::string(text ? text : "");
      }
    }
  }
  if (rc != SQLITE_DONE) {
    lastError_ = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

void PrefStore::moveAside() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path_, ec)) return;
  auto stamp = fmt::format("{:%Y%m%dT%H%M%S}", fmt::gmtime(std::time(nullptr)));
  std::string aside = path_ + ".unreadable-" + stamp;
  fs::rename(path_, aside, ec);
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    fs::rename(path_ + suffix, aside + suffix, ignored);
  }
  log_.error(
      fmt::format("Preferences: {} could not be read ({}); moved it to {} and started "
                  "with empty preferences",
                  path_, lastError_, aside));
}

int PrefStore::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return fallback;
  if (auto* i = std::get_if<std::int32_t>(&it->second)) return *i;
  return fallback;
}

float PrefStore::getFloat(std::string_view key, float fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return fallback;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  if (auto* i = std::get_if<std::int32_t>(&it->second)) return static_cast<float>(*i);
  return fallback;
}

std::string PrefStore::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return std::string(fallback);
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::string(fallback);
}

void PrefStore::setInt(std::string_view key, int value) {
  markDirty(key, Value(static_cast<std::int32_t>(value)));
}
void PrefStore::setFloat(std::string_view key, float value) {
  markDirty(key, Value(value));
}
void PrefStore::setString(std::string_view key, std::string_view value) {
  markDirty(key, Value(std::string(value)));
}

bool PrefStore::hasKey(std::string_view key) const {
  return values_.count(std::string(key)) != 0;
}

void PrefStore::deleteKey(std::string_view key) {
  markDirty(key, std::nullopt);
}

void PrefStore::deleteAll() {
  values_.clear();
  dirty_.clear();
  clearAll_ = true;
}

void PrefStore::markDirty(std::string_view key, std::optional<Value> value) {
  std::string k(key);
  if (value)
    values_[k] = *value;
  else
    values_.erase(k);
  dirty_[std::move(k)] = std::move(value);
}

bool PrefStore::save() {
  if (!db_ || (dirty_.empty() && !clearAll_)) return true;
  bool ok = exec("BEGIN IMMEDIATE");
  if (ok && clearAll_) ok = exec("DELETE FROM prefs");
  if (ok) {
    Statement upsert(db_,
                     "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    Statement remove(db_, "DELETE FROM prefs WHERE key = ?1");
    ok = upsert && remove;
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
      sqlite3_stmt* s = it->second ? upsert.stmt : remove.stmt;
      sqlite3_reset(s);
      sqlite3_bind_text(s, 1, it->first.data(), static_cast<int>(it->first.size()),
                        SQLITE_TRANSIENT);
      if (it->second) {
        std::visit(
            [&](const auto& v) {
              using V = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<V, std::int32_t>)
                sqlite3_bind_int(s, 2, v);
              else if constexpr (std::is_same_v<V, float>)
                sqlite3_bind_double(s, 2, v);
              else
                sqlite3_bind_text(s, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            },
            *it->second);
      }
      ok = sqlite3_step(s) == SQLITE_DONE;
      if (!ok) lastError_ = sqlite3_errmsg(db_);
    }
  }
  if (ok) ok = exec("COMMIT");
  if (!ok) {
    std::string reason = lastError_;
    exec("ROLLBACK");
    log_.error(fmt::format("Preferences: saving {} failed: {}", path_, reason));
    return false;
  }
  dirty_.clear();
  clearAll_ = false;
  return true;
}

}  // namespace lumora
