#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

struct sqlite3;

namespace lumora {

class Logger;

// The game's persistent preferences: an int32, float or string per key.
// Writes are visible at once; save() makes everything written so far durable
// in one transaction. Destroying the store saves it.
class PrefStore {
 public:
  // A store kept in the file at path (created when missing). A file that
  // cannot be read is moved aside with an error in the log and the store
  // starts empty. An empty path keeps the store in memory only.
  PrefStore(std::string path, Logger& log);
  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  int getInt(std::string_view key, int fallback = 0) const;
  // An int stored under the key reads as the same number.
  float getFloat(std::string_view key, float fallback = 0) const;
  std::string getString(std::string_view key, std::string_view fallback = "") const;
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);
  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);
  void deleteAll();
  // False (with an error in the log) when the file could not be written;
  // the changes stay pending and the next save tries again.
  bool save();

  const std::string& path() const { return path_; }
  bool persistent() const { return db_ != nullptr; }

 private:
  using Value = std::variant<std::int32_t, float, std::string>;

  bool openFile();
  void closeFile();
  bool loadAll();
  void moveAside();
  bool exec(const char* sql);
  void markDirty(std::string_view key, std::optional<Value> value);

  std::string path_;
  Logger& log_;
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, Value> values_;
  std::map<std::string, std::optional<Value>> dirty_;
  bool clearAll_ = false;
  std::string lastError_;
};

}  // namespace lumora
