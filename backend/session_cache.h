#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumora::backend {

// Sessions this server has lately found valid in the database, so that a
// player's next requests skip the look-up. An entry is trusted for at most
// the maximum age, and never past the session's own expiry: that age bounds
// how long a logout or a disabled account on another server goes unseen
// here. This server's own logouts and operator actions forget at once.
class SessionCache {
 public:
  // A zero maximum age keeps nothing.
  explicit SessionCache(std::chrono::milliseconds maxAge, std::size_t capacity = 65536)
      : maxAge_(maxAge), capacity_(capacity) {}

  // The player of the session, when it was found valid within the maximum
  // age and expires after now (microseconds, the service's clock).
  std::optional<std::string> find(const std::string& tokenHash, std::int64_t now);

  // Taken before the database look-up and handed to remember(): a session
  // forgotten while the look-up ran is not kept.
  std::uint64_t generation() const { return generation_; }
  void remember(const std::string& tokenHash, const std::string& playerId, std::int64_t expiresAt,
                std::uint64_t generation);

  // True once for an entry past half its age, so that one caller looks it
  // up again ahead of time and the session's next requests need not wait
  // for that. The entry stays trusted meanwhile, within its age.
  bool claimRefresh(const std::string& tokenHash);

  void forget(const std::string& tokenHash);
  void forgetPlayer(const std::string& playerId);
  void clear();

  std::size_t size() const;

 private:
  using Steady = std::chrono::steady_clock;
  struct Entry {
    std::string playerId;
    std::int64_t expiresAt;
    Steady::time_point checked;
    bool refreshing = false;
  };

  std::chrono::milliseconds maxAge_;
  std::size_t capacity_;
  std::atomic<std::uint64_t> generation_{0};
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace lumora::backend
