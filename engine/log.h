#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Off = 3 };

// Parses "info", "warning", "error" or "off"; false for anything else.
bool parseLogLevel(std::string_view text, LogLevel& out);
std::string_view logLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

// The engine's log. Lines at or above the threshold go to the sink (stderr by
// default); captures see every line regardless of the threshold so that tests
// can assert on exact texts. Safe to call from worker threads.
class Logger {
 public:
  using Sink = std::function<void(const LogLine&)>;

  Logger();

  void info(std::string_view text) { write(LogLevel::Info, text); }
  void warning(std::string_view text) { write(LogLevel::Warning, text); }
  void error(std::string_view text) { write(LogLevel::Error, text); }
  void write(LogLevel level, std::string_view text);
  // Whether a line at this level reaches the sink or a capture, so that a
  // busy caller can skip formatting lines nobody would see.
  bool wants(LogLevel level) const {
    LogLevel threshold = threshold_.load(std::memory_order_relaxed);
    return captureCount_.load(std::memory_order_relaxed) > 0 ||
           (level >= threshold && threshold != LogLevel::Off);
  }

  void setThreshold(LogLevel level);
  LogLevel threshold() const;
  void setSink(Sink sink);

  class Capture;

 private:
  friend class Capture;
  mutable std::mutex mutex_;
  std::atomic<LogLevel> threshold_{LogLevel::Info};
  Sink sink_;
  std::vector<Capture*> captures_;
  std::atomic<int> captureCount_{0};
};

// Records every line written while it lives.
class Logger::Capture {
 public:
  explicit Capture(Logger& logger);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<LogLine> lines() const;
  bool contains(std::string_view text) const;
  bool contains(LogLevel level, std::string_view text) const;
  int count(LogLevel level) const;
  void clear();

 private:
  friend class Logger;
  Logger& logger_;
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

using LogCapture = Logger::Capture;

}  // namespace lumora
