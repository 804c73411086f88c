/*
 * Serves typed preferences from a map in memory and uses a SQLite table as their durable copy.
 * Construction opens the file, checks it and loads every usable row; the outcome decides whether
 * the store runs on the file, retries once with a fresh one, or stays in memory. After that the
 * getters read values_ alone, while each write or delete updates values_ and records the key's
 * latest state in dirty_. save() replays dirty_ in one transaction and forgets it only after the
 * commit, so a failed save can be repeated.
 */
#include "engine/pref_store.h"

#include <sqlite3.h>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "engine/log.h"

namespace lumora {

namespace {

// How long opening waits for another program to let go of the file.
constexpr int kBusyTimeoutMs = 2000;

// Owns one prepared statement for a scope. A failed prepare leaves stmt null, so callers test the
// object and then ask the connection for the error; finalizing null does nothing.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  explicit operator bool() const { return stmt != nullptr; }
};

// A NULL column comes back as an empty string, and a number as its text.
std::string columnBytes(sqlite3_stmt* stmt, int column) {
  // Text first, then its length: a NUL inside a value is kept.
  auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
              : std::string();
}

// Makes a refused key visible in the log: the three bytes a, NUL, b come out as the four
// characters a\0b.
std::string printable(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

bool fitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

// Infinity passes because float has one too. 1e39 fails, being above about 3.4e38, and NaN fails
// because its comparison is false.
bool fitsFloat(double v) {
  return std::isinf(v) || std::fabs(v) <= std::numeric_limits<float>::max();
}

}  // namespace

PrefStore::PrefStore(std::string path, Logger& log) : path_(std::move(path)), log_(log) {
  // This leaves db_ null and problem_ empty, the pair by which save() recognizes a store kept in
  // memory by choice.
  if (path_.empty()) return;
  Outcome outcome = openFile();
  if (outcome == Outcome::Ok) outcome = loadAll();
  if (outcome == Outcome::Ok) return;
  // Loading may have stopped halfway, so the rows read so far are dropped, and the connection is
  // closed before the file is renamed.
  closeFile();
  values_.clear();
  if (outcome == Outcome::Locked) {
    // Renaming a file another program is writing would lose its data too.
    locked_ = true;
    problem_ = fmt::format("{} is locked by another program ({})", path_, lastError_);
    return;
  }
  // One retry on a new file. If that fails as well, the store falls through to memory only, with
  // the reason in problem_.
  if (outcome == Outcome::Unreadable) {
    moveAside();
    outcome = openFile();
    if (outcome == Outcome::Ok) outcome = loadAll();
    if (outcome == Outcome::Ok) return;
    closeFile();
    values_.clear();
  }
  problem_ = fmt::format("cannot use {} ({})", path_, lastError_);
  log_.error(fmt::format("Preferences: {}; left it as it is and this run keeps them in memory only",
                         problem_));
}

PrefStore::~PrefStore() {
  // Saving needs the open connection, so it comes before the close.
  save();
  closeFile();
}

// Sorts a SQLite code into the outcome the constructor acts on. A text already in lastError_ is
// kept, since exec() or the caller recorded it nearer the failure.
PrefStore::Outcome PrefStore::fail(int code) {
  lastCode_ = code;
  if (lastError_.empty()) lastError_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  // Extended codes carry the primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5,
  // SQLITE_BUSY.
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return Outcome::Locked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return Outcome::Unreadable;
    default:
      return Outcome::Failed;
  }
}

// For files SQLite can read but the store cannot use; the given reason replaces any earlier error
// text.
PrefStore::Outcome PrefStore::unreadable(std::string reason) {
  lastError_ = std::move(reason);
  return Outcome::Unreadable;
}

PrefStore::Outcome PrefStore::openFile() {
  lastError_.clear();
  std::error_code ec;
  auto dir = std::filesystem::path(path_).parent_path();
  // The error code is not examined: if the directory cannot be made, the open below fails and
  // reports it.
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  int rc =
      sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    if (db_) lastError_ = sqlite3_errmsg(db_);
    return fail(rc);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // WAL with NORMAL sync: a commit is safe from a killed process and never
  // leaves a half-written store; only a power cut may lose the last commit.
  if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL"))
    return fail(lastCode_);
  return Outcome::Ok;
}

// Clearing db_ makes persistent() false and sends save() down its branch without a file; a second
// call does nothing.
void PrefStore::closeFile() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// On failure leaves the code in lastCode_ and the text in lastError_, which callers pass on
// through fail(). The message belongs to SQLite's allocator, so it is copied before being freed.
bool PrefStore::exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return true;
  lastCode_ = rc;
  lastError_ = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return false;
}

PrefStore::Outcome PrefStore::checkShape() {
  std::string type;
  {
    // The lookup covers views and indexes as well as tables. Its block ends the query before the
    // table is created below.
    Statement find(db_, "SELECT type FROM sqlite_master WHERE name = 'prefs'");
    if (!find) return fail(sqlite3_extended_errcode(db_));
    int rc = sqlite3_step(find.stmt);
    if (rc == SQLITE_ROW)
      type = columnBytes(find.stmt, 0);
    else if (rc != SQLITE_DONE)
      return fail(rc);
  }
  if (type.empty()) {
    // The value column has no declared type, so SQLite stores integers, reals and text
    // unconverted; loadAll() relies on this to restore each value's type.
    return exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID")
               ? Outcome::Ok
               : fail(lastCode_);
  }
  if (type != "table")
    return unreadable(fmt::format("it holds a {} named prefs, not a table", type));
  // The saves need exactly these two columns, and key as the primary key.
  Statement info(db_, "PRAGMA table_info(prefs)");
  if (!info) return fail(sqlite3_extended_errcode(db_));
  std::vector<std::string> columns;
  bool keyIsPrimary = false;
  int rc;
  while ((rc = sqlite3_step(info.stmt)) == SQLITE_ROW) {
    columns.push_back(columnBytes(info.stmt, 1));
    // In table_info, field 1 is the column's name and field 5 its 1-based place in the primary
    // key, 0 when it is not part of it.
    if (columns.back() == "key" && sqlite3_column_int(info.stmt, 5) == 1) keyIsPrimary = true;
  }
  if (rc != SQLITE_DONE) return fail(rc);
  // Either order will do, since the statements name their columns.
  bool rightColumns = columns.size() == 2 && ((columns[0] == "key" && columns[1] == "value") ||
                                              (columns[0] == "value" && columns[1] == "key"));
  if (rightColumns && keyIsPrimary) return Outcome::Ok;
  return unreadable(
      fmt::format("its table prefs has the wrong shape: columns ({}), where the store keeps "
                  "(key, value) with key as the primary key",
                  fmt::join(columns, ", ")));
}

PrefStore::Outcome PrefStore::loadAll() {
  {
    // Integrity is checked before checkShape(), which may write to the file by creating the table.
    Statement check(db_, "PRAGMA quick_check");
    if (!check) return fail(sqlite3_extended_errcode(db_));
    int rc = sqlite3_step(check.stmt);
    // The check yields at least one row, so ending without one counts as corruption; SQLITE_DONE
    // itself would be classed as Failed and the file left in place.
    if (rc != SQLITE_ROW) return fail(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
    std::string result = columnBytes(check.stmt, 0);
    if (result != "ok") return unreadable("integrity check: " + result);
  }
  if (Outcome shape = checkShape(); shape != Outcome::Ok) return shape;
  Statement select(db_, "SELECT key, value FROM prefs");
  if (!select) return fail(sqlite3_extended_errcode(db_));
  int rc;
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    // SQLite allows NULL in a text primary key unless the table forbids it, and checkShape() does
    // not test for that.
    if (sqlite3_column_type(select.stmt, 0) == SQLITE_NULL) {
      log_.warning(
          fmt::format("Preferences: {}: skipped a row of table prefs that has no key", path_));
      continue;
    }
    std::string key = columnBytes(select.stmt, 0);
    if (key.find('\0') != std::string::npos) {
      log_.warning(fmt::format(
          "Preferences: {}: skipped key '{}' of table prefs: keys cannot hold a NUL byte", path_,
          printable(key)));
      continue;
    }
    switch (sqlite3_column_type(select.stmt, 1)) {
      case SQLITE_NULL:
        // How the file holds a NaN written by an older build: nothing to read.
        log_.warning(fmt::format(
            "Preferences: {}: skipped key '{}' of table prefs: it holds no value", path_, key));
        break;
      case SQLITE_INTEGER: {
        std::int64_t v = sqlite3_column_int64(select.stmt, 1);
        if (!fitsInt32(v))
          log_.warning(fmt::format(
              "Preferences: {}: key '{}' holds {}, beyond a 32-bit int; it reads as the default "
              "and stays in the file unchanged",
              path_, key, v));
        // Stored even when out of range: for 3000000000 hasKey() is true while getInt() returns
        // its fallback. Loading bypasses dirty_, so a save does not rewrite the row.
        values_[key] = v;
        break;
      }
      case SQLITE_FLOAT: {
        double v = sqlite3_column_double(select.stmt, 1);
        if (!fitsFloat(v))
          log_.warning(fmt::format(
              "Preferences: {}: key '{}' holds {}, beyond a float; it reads as the default and "
              "stays in the file unchanged",
              path_, key, v));
        values_[key] = v;
        break;
      }
      // Text and blobs both become strings.
      default:
        values_[key] = columnBytes(select.stmt, 1);
    }
  }
  if (rc != SQLITE_DONE) {
    lastError_ = sqlite3_errmsg(db_);
    return fail(rc);
  }
  return Outcome::Ok;
}

void PrefStore::moveAside() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path_, ec)) return;
  // The UTC time in the name keeps copies set aside at different seconds apart.
  auto stamp = fmt::format("{:%Y%m%dT%H%M%S}", fmt::gmtime(std::time(nullptr)));
  std::string aside = path_ + ".unreadable-" + stamp;
  fs::rename(path_, aside, ec);
  // The log can hold commits not yet in the main file, so it follows the database under the
  // matching name and does not stay beside the new one. Either file may be absent, hence the
  // ignored errors.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    fs::rename(path_ + suffix, aside + suffix, ignored);
  }
  log_.error(
      fmt::format("Preferences: {} could not be read ({}); moved it to {} and started "
                  "with empty preferences",
                  path_, lastError_, aside));
}

// A stored real is not converted: a key written by setFloat() gives the fallback here, even for
// 2.0.
int PrefStore::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return fallback;
  if (auto* i = std::get_if<std::int64_t>(&it->second); i && fitsInt32(*i))
    return static_cast<int>(*i);
  return fallback;
}

float PrefStore::getFloat(std::string_view key, float fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return fallback;
  if (auto* f = std::get_if<double>(&it->second))
    return fitsFloat(*f) ? static_cast<float>(*f) : fallback;
  // No range test is needed: the largest 64-bit integer, about 9.2e18, is far below float's limit.
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return static_cast<float>(*i);
  return fallback;
}

std::string PrefStore::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(std::string(key));
  if (it == values_.end()) return std::string(fallback);
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::string(fallback);
}

bool PrefStore::writable(std::string_view key, const char* action) {
  if (key.find('\0') == std::string_view::npos) return true;
  // The file would keep the whole key, but a reader of it as C text would
  // see another, shorter key.
  log_.error(fmt::format("Preferences: refused to {} key '{}': keys cannot hold a NUL byte", action,
                         printable(key)));
  return false;
}

void PrefStore::setInt(std::string_view key, int value) {
  if (writable(key, "write")) markDirty(key, Value(static_cast<std::int64_t>(value)));
}

void PrefStore::setFloat(std::string_view key, float value) {
  if (!writable(key, "write")) return;
  if (std::isnan(value)) {
    // SQLite keeps a NaN as NULL: the key would come back empty.
    log_.error(
        fmt::format("Preferences: refused to write NaN under key '{}'; it keeps its value", key));
    return;
  }
  // Widening to double is exact, so getFloat() narrows back to the same float.
  markDirty(key, Value(static_cast<double>(value)));
}

void PrefStore::setString(std::string_view key, std::string_view value) {
  if (writable(key, "write")) markDirty(key, Value(std::string(value)));
}

bool PrefStore::hasKey(std::string_view key) const {
  return values_.count(std::string(key)) != 0;
}

// Deleting an absent key still records a pending delete and raises changed.
void PrefStore::deleteKey(std::string_view key) {
  if (writable(key, "delete")) markDirty(key, std::nullopt);
}

void PrefStore::deleteAll() {
  values_.clear();
  // Pending writes are moot once the table is emptied. Writes made after this call enter dirty_
  // anew, and save() applies them after its DELETE.
  dirty_.clear();
  clearAll_ = true;
  if (!changed.empty()) changed.raise("");
}

void PrefStore::markDirty(std::string_view key, std::optional<Value> value) {
  std::string k(key);
  if (value)
    values_[k] = *value;
  else
    values_.erase(k);
  // One entry per key, so the last change wins: set 1, set 2, delete leaves a single nullopt,
  // meaning delete. The value is moved only after values_ has its copy, and listeners run last so
  // that getters show them the new state.
  dirty_[k] = std::move(value);
  if (!changed.empty()) changed.raise(k);
}

bool PrefStore::save() {
  if (dirty_.empty() && !clearAll_) return true;
  if (!db_) {
    if (problem_.empty()) return true;  // kept in memory by choice
    if (!unsavedReported_)
      log_.error(fmt::format("Preferences: changes are not saved: {}", problem_));
    unsavedReported_ = true;
    return false;
  }
  // Takes the write lock at the start, so waiting for another writer happens here and not partway
  // through the changes.
  bool ok = exec("BEGIN IMMEDIATE");
  if (ok && clearAll_) ok = exec("DELETE FROM prefs");
  if (ok) {
    Statement upsert(db_,
                     "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    Statement remove(db_, "DELETE FROM prefs WHERE key = ?1");
    ok = upsert && remove;
    if (!ok) lastError_ = sqlite3_errmsg(db_);
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
      sqlite3_stmt* s = it->second ? upsert.stmt : remove.stmt;
      // A statement must be reset after its previous step before it can be bound again.
      sqlite3_reset(s);
      sqlite3_bind_text(s, 1, it->first.data(), static_cast<int>(it->first.size()),
                        SQLITE_TRANSIENT);
      if (it->second) {
        std::visit(
            [&](const auto& v) {
              using V = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<V, std::int64_t>)
                sqlite3_bind_int64(s, 2, v);
              else if constexpr (std::is_same_v<V, double>)
                sqlite3_bind_double(s, 2, v);
              else
                sqlite3_bind_text(s, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            },
            *it->second);
      }
      // A delete that matches no row also ends in SQLITE_DONE, so it counts as success.
      ok = sqlite3_step(s) == SQLITE_DONE;
      if (!ok) lastError_ = sqlite3_errmsg(db_);
    }
  }
  if (ok) ok = exec("COMMIT");
  if (!ok) {
    // Copied first because exec() overwrites lastError_ if the rollback fails, as it does when
    // BEGIN never succeeded.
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
