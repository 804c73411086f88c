#pragma once

#include <chrono>

namespace lumora {

using SystemTime = std::chrono::system_clock::time_point;

// Wall-clock dates and times. The game asks the clock, never the system
// directly, so that tests can stand at any moment (23:59:59, a month's end).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual SystemTime utcNow() const = 0;
  // Offset of local time from UTC at the given moment (daylight saving included).
  virtual std::chrono::minutes localOffset(SystemTime at) const = 0;

  std::chrono::minutes localOffset() const { return localOffset(utcNow()); }
  // Local now as a time point whose calendar fields read as local time.
  std::chrono::local_time<std::chrono::system_clock::duration> localNow() const;
  static std::chrono::local_time<std::chrono::system_clock::duration> toLocal(
      SystemTime at, std::chrono::minutes offset);
};

// The machine's clock and time zone (TZ, else /etc/localtime).
class SystemClock final : public Clock {
 public:
  SystemTime utcNow() const override;
  std::chrono::minutes localOffset(SystemTime at) const override;
};

// A clock that stands still until told to move.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(SystemTime start = SystemTime{}, std::chrono::minutes offset = {})
      : now_(start), offset_(offset) {}

  SystemTime utcNow() const override { return now_; }
  std::chrono::minutes localOffset(SystemTime) const override { return offset_; }

  void set(SystemTime t) { now_ = t; }
  void setOffset(std::chrono::minutes offset) { offset_ = offset; }
  // Stand at a local calendar moment, for example 23:59:59 on the last day.
  void setLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  void advance(std::chrono::system_clock::duration d) { now_ += d; }

 private:
  SystemTime now_;
  std::chrono::minutes offset_;
};

}  // namespace lumora
