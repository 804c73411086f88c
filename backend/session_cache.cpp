/*
 * Keeps a mutex-guarded map from token hash to player, filled by remember() after a database
 * look-up and read by find(). Age is measured on the steady clock, while expiry is compared with
 * the time the caller passes in. Stale entries leave when find() meets them or when a full map
 * needs room, so size() may count some.
 */
#include "backend/session_cache.h"

namespace lumora::backend {

std::optional<std::string> SessionCache::find(const std::string& tokenHash, std::int64_t now) {
  if (maxAge_.count() <= 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(tokenHash);
  if (it == entries_.end()) return std::nullopt;
  if (it->second.expiresAt <= now || Steady::now() - it->second.checked >= maxAge_) {
    entries_.erase(it);
    return std::nullopt;
  }
  return it->second.playerId;
}

void SessionCache::remember(const std::string& tokenHash, const std::string& playerId,
                            std::int64_t expiresAt, std::uint64_t generation) {
  if (maxAge_.count() <= 0 || capacity_ == 0) return;
  Steady::time_point at = Steady::now();
  std::lock_guard lock(mutex_);
  // Checked under the lock that forget() bumps it under.
  if (generation != generation_) return;
  if (entries_.size() >= capacity_ && !entries_.contains(tokenHash)) {
    std::erase_if(entries_, [&](const auto& e) { return at - e.second.checked >= maxAge_; });
    // Still full of live entries: start over rather than track an order.
    if (entries_.size() >= capacity_) entries_.clear();
  }
  entries_.insert_or_assign(tokenHash, Entry{playerId, expiresAt, at});
}

// The flag goes back to false when remember() stores a new Entry; if that never happens, the entry
// ages out in find(). With a maximum age of 10 s, a claim can succeed from 5 s on.
bool SessionCache::claimRefresh(const std::string& tokenHash) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(tokenHash);
  if (it == entries_.end() || it->second.refreshing ||
      Steady::now() - it->second.checked < maxAge_ / 2) {
    return false;
  }
  it->second.refreshing = true;
  return true;
}

void SessionCache::forget(const std::string& tokenHash) {
  std::lock_guard lock(mutex_);
  // Bumped even when no entry matches, since a look-up under way may be about to store this
  // session.
  ++generation_;
  entries_.erase(tokenHash);
}

void SessionCache::forgetPlayer(const std::string& playerId) {
  std::lock_guard lock(mutex_);
  ++generation_;
  std::erase_if(entries_, [&](const auto& e) { return e.second.playerId == playerId; });
}

void SessionCache::clear() {
  std::lock_guard lock(mutex_);
  ++generation_;
  entries_.clear();
}

std::size_t SessionCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace lumora::backend
