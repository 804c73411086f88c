/*
 * Filters log lines by severity and hands them to one replaceable sink and to the captures that
 * are alive. A line passes a cheap lock-free test first, then is copied and delivered under the
 * logger's mutex, captures before the sink. A capture registers its own address on construction
 * and removes it on destruction, so it must not outlive its logger. The lock order is logger, then
 * capture; the read methods of a capture take only its own mutex.
 */
#include "engine/log.h"

#include <algorithm>
#include <cstdio>

namespace lumora {

// Matches whole lowercase names only: "Info" or "info " is refused, and out then keeps its old
// value.
bool parseLogLevel(std::string_view text, LogLevel& out) {
  static constexpr std::pair<std::string_view, LogLevel> kNames[] = {{"info", LogLevel::Info},
                                                                     {"warning", LogLevel::Warning},
                                                                     {"error", LogLevel::Error},
                                                                     {"off", LogLevel::Off}};
  for (const auto& [name, level] : kNames) {
    if (text == name) {
      out = level;
      return true;
    }
  }
  return false;
}

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Off:
      return "off";
  }
  // Reached only by a value outside the enum.
  return "?";
}

Logger::Logger() {
  sink_ = [](const LogLine& line) {
    std::fprintf(stderr, "[%s] %s\n", std::string(logLevelName(line.level)).c_str(),
                 line.text.c_str());
  };
}

void Logger::write(LogLevel level, std::string_view text) {
  // This test runs without the lock, so the threshold may change before the lock is taken; it is
  // compared again below.
  if (!wants(level)) return;
  LogLine line{level, std::string(text)};
  std::lock_guard lock(mutex_);
  for (Capture* capture : captures_) {
    std::lock_guard captureLock(capture->mutex_);
    capture->lines_.push_back(line);
  }
  // The sink runs with the mutex held, so lines never interleave. It must not log or change the
  // logger itself, because the mutex is not recursive.
  if (level >= threshold_ && threshold_ != LogLevel::Off && sink_) sink_(line);
}

void Logger::setThreshold(LogLevel level) {
  std::lock_guard lock(mutex_);
  threshold_ = level;
}

LogLevel Logger::threshold() const {
  std::lock_guard lock(mutex_);
  return threshold_;
}

void Logger::setSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

Logger::Capture::Capture(Logger& logger) : logger_(logger) {
  std::lock_guard lock(logger_.mutex_);
  logger_.captures_.push_back(this);
  // Mirrors the size of captures_ so that wants() can test for captures without locking.
  ++logger_.captureCount_;
}

Logger::Capture::~Capture() {
  std::lock_guard lock(logger_.mutex_);
  std::erase(logger_.captures_, this);
  --logger_.captureCount_;
}

std::vector<LogLine> Logger::Capture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool Logger::Capture::contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.text.find(text) != std::string::npos; });
}

bool Logger::Capture::contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
    return l.level == level && l.text.find(text) != std::string::npos;
  });
}

int Logger::Capture::count(LogLevel level) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                        [&](const LogLine& l) { return l.level == level; }));
}

void Logger::Capture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace lumora
