/*
 * Takes the time from the first word of a file; the constructor insists on one good read, so later
 * failures have a time to fall back on.
 */
#include "server/file_clock.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "backend/time_text.h"

namespace lumora::server {

FileClock::FileClock(std::string path) : path_(std::move(path)) {
  if (!read(last_)) {
    throw std::runtime_error("cannot read a UTC time (YYYY-MM-DDTHH:MM:SSZ) from " + path_);
  }
}

bool FileClock::read(SystemTime& out) const {
  std::ifstream in(path_);
  std::string text;
  if (!(in >> text)) return false;
  auto parsed = backend::parseIsoUtc(text);
  if (!parsed) return false;
  out = *parsed;
  return true;
}

SystemTime FileClock::utcNow() const {
  // Concurrent callers share last_, so the lock covers both its update and its copy.
  std::lock_guard lock(mutex_);
  SystemTime now;
  // A file caught half-written keeps the previous time.
  if (read(now)) last_ = now;
  return last_;
}

}  // namespace lumora::server
