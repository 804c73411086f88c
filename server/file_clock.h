#pragma once

#include <mutex>
#include <string>

#include "engine/clock.h"

namespace lumora::server {

// A clock that reads the current UTC time from a file on every call, so that
// tests can move a running server through a month's end. Only used when the
// operator asks for it with --clock-file.
class FileClock final : public Clock {
 public:
  // Throws std::runtime_error when the file cannot be read now.
  explicit FileClock(std::string path);

  SystemTime utcNow() const override;
  std::chrono::minutes localOffset(SystemTime) const override { return {}; }

 private:
  bool read(SystemTime& out) const;

  std::string path_;
  mutable std::mutex mutex_;
  mutable SystemTime last_;
};

}  // namespace lumora::server
