#include "backend/rate_limiter.h"

namespace lumora::backend {

void RateLimiter::prune(std::deque<SystemTime>& events, SystemTime now) const {
  while (!events.empty() && events.front() <= now - window_) events.pop_front();
}

bool RateLimiter::allows(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = events_.find(key);
  if (found == events_.end()) return true;
  prune(found->second, clock_.utcNow());
  return static_cast<int>(found->second.size()) < limit_;
}

void RateLimiter::record(const std::string& key) {
  std::lock_guard lock(mutex_);
  SystemTime now = clock_.utcNow();
  auto& events = events_[key];
  prune(events, now);
  events.push_back(now);
  // Keys that went quiet are dropped now and then so the map cannot grow without end.
  if (++recordsSinceSweep_ >= 4096) {
    recordsSinceSweep_ = 0;
    for (auto it = events_.begin(); it != events_.end();) {
      prune(it->second, now);
      it = it->second.empty() ? events_.erase(it) : std::next(it);
    }
  }
}

void RateLimiter::forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  events_.erase(key);
}

}  // namespace lumora::backend
