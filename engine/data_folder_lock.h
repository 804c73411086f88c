#pragma once

#include <optional>
#include <string>

namespace lumora {

// Keeps a second game process off a data folder: two processes writing one
// preference store and one backend database would undo each other's saves.
// An exclusive advisory lock on a file in the folder, held while the object
// lives; the system drops it when the process ends, however it ends.
class DataFolderLock {
 public:
  static constexpr const char* kFileName = "lumora.lock";

  // The lock on dir, or nothing with one line in error: the folder is in use
  // by another running game, or the lock file cannot be made.
  static std::optional<DataFolderLock> acquire(const std::string& dir, std::string& error);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace lumora
