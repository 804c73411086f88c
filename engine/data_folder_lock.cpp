#include "engine/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace lumora {

std::optional<DataFolderLock> DataFolderLock::acquire(const std::string& dir, std::string& error) {
  std::string path = (std::filesystem::path(dir) / kFileName).string();
  // Close-on-exec: a program the game starts must not keep the folder held.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = fmt::format("cannot make the lock file {}: {}", path, std::strerror(errno));
    return std::nullopt;
  }
  // flock rather than fcntl: its lock belongs to this open file, so it also
  // holds against a second lock taken in the same process.
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int reason = errno;
    ::close(fd);
    if (reason == EWOULDBLOCK)
      error = fmt::format("the data folder {} is in use by another running game", dir);
    else
      error = fmt::format("cannot lock {}: {}", path, std::strerror(reason));
    return std::nullopt;
  }
  return DataFolderLock(fd);
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataFolderLock::~DataFolderLock() {
  // Closing the file releases the lock; the file itself stays, since
  // removing it could race with another process that has just opened it.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace lumora
