#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/clock.h"

namespace lumora::backend {

// Counts events per key over a sliding window. Kept in memory: a restart
// forgives, which is acceptable for throttling guesses.
class RateLimiter {
 public:
  RateLimiter(int limit, std::chrono::seconds window, const Clock& clock)
      : limit_(limit), window_(window), clock_(clock) {}

  // Whether another event would still be within the limit.
  bool allows(const std::string& key);
  void record(const std::string& key);
  void forget(const std::string& key);

 private:
  void prune(std::deque<SystemTime>& events, SystemTime now) const;

  int limit_;
  std::chrono::seconds window_;
  const Clock& clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<SystemTime>> events_;
  std::size_t recordsSinceSweep_ = 0;
};

}  // namespace lumora::backend
