#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "engine/event.h"

struct sqlite3;

namespace lumora {

class Logger;

// The game's persistent preferences: an int32, float or string per key.
// Writes are visible at once; save() makes everything written so far durable
// in one transaction. Destroying the store saves it.
class PrefStore {
 public:
  // A store kept in the file at path (created when missing). A file that
  // cannot be read (not a database, damaged, or a prefs table of another
  // shape) is moved aside with an error in the log and the store starts
  // empty. A file held by another program past a short wait is left alone:
  // the store keeps nothing, locked() says so and problem() why, and the
  // owner decides what to do (the game refuses to start). Any other failure
  // (a read-only file, a full disk) also leaves the file alone, with an
  // error in the log and the preferences in memory for this run. An empty
  // path keeps the store in memory only.
  PrefStore(std::string path, Logger& log);
  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // A number in the file beyond the type read (an integer outside int32, a
  // real beyond float) reads as the fallback, never as a wrapped value; the
  // file keeps it unchanged until the key is written.
  int getInt(std::string_view key, int fallback = 0) const;
  // An int stored under the key reads as the same number.
  float getFloat(std::string_view key, float fallback = 0) const;
  std::string getString(std::string_view key, std::string_view fallback = "") const;
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);
  // A key with a NUL byte, and NaN (which the file cannot hold), are refused
  // with an error in the log; nothing changes.
  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);
  void deleteAll();
  // False (with an error in the log) when the file could not be written;
  // the changes stay pending and the next save tries again. Also false for
  // a store whose file is not in use (problem() says why), with the error
  // logged once.
  bool save();

  // Raised after each write or delete with its key (empty when everything
  // was deleted): a balance can be followed without asking its writers.
  Event<std::string_view> changed;

  const std::string& path() const { return path_; }
  bool persistent() const { return db_ != nullptr; }
  bool locked() const { return locked_; }
  // Why the file is not in use; empty when it is (or none was asked for).
  const std::string& problem() const { return problem_; }

 private:
  // What the file holds, exactly: setInt and setFloat write narrower values.
  using Value = std::variant<std::int64_t, double, std::string>;
  enum class Outcome { Ok, Unreadable, Locked, Failed };

  Outcome openFile();
  void closeFile();
  Outcome checkShape();
  Outcome loadAll();
  Outcome fail(int code);
  Outcome unreadable(std::string reason);
  void moveAside();
  bool exec(const char* sql);
  bool writable(std::string_view key, const char* action);
  void markDirty(std::string_view key, std::optional<Value> value);

  std::string path_;
  Logger& log_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Value> values_;
  std::map<std::string, std::optional<Value>> dirty_;
  bool clearAll_ = false;
  bool locked_ = false;
  bool unsavedReported_ = false;
  std::string problem_;
  std::string lastError_;
  int lastCode_ = 0;
};

}  // namespace lumora
