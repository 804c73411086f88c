/*
 * Keeps rendered pages in a map guarded by a mutex and decides whether a stored page may still be
 * served. An entry counts as fresh while its generation equals the current one and its age is
 * below the maximum. page() tries cached() and falls back to reload(), which runs the load without
 * holding the mutex, so a slow query does not block readers of other pages.
 */
#include "backend/leaderboard_cache.h"

namespace lumora::backend {

LeaderboardCache::Page LeaderboardCache::cached(const std::string& name, const std::string& period,
                                                std::int64_t start, std::int64_t count,
                                                bool* refreshDue) {
  if (maxAge_.count() <= 0) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = pages_.find(Key{name, period, start, count});
  if (it == pages_.end() || it->second.generation != generation_) return nullptr;
  auto age = std::chrono::steady_clock::now() - it->second.loaded;
  if (age >= maxAge_) return nullptr;
  // With a maximum age of 10 s, a page is due from 5 s on. The flag makes one caller refresh it
  // while others go on getting the stored page; reload() clears it by replacing the entry.
  if (refreshDue && age >= maxAge_ / 2 && !it->second.refreshing) {
    it->second.refreshing = true;
    *refreshDue = true;
  }
  return it->second.page;
}

LeaderboardCache::Page LeaderboardCache::page(const std::string& name, const std::string& period,
                                              std::int64_t start, std::int64_t count,
                                              const Load& load) {
  if (maxAge_.count() <= 0) return std::make_shared<const std::string>(load());
  if (Page fresh = cached(name, period, start, count)) return fresh;
  return reload(name, period, start, count, load);
}

LeaderboardCache::Page LeaderboardCache::reload(const std::string& name, const std::string& period,
                                                std::int64_t start, std::int64_t count,
                                                const Load& load) {
  if (maxAge_.count() <= 0) return std::make_shared<const std::string>(load());
  Key key{name, period, start, count};
  // Taken before the query: a change that commits while it runs leaves the
  // page marked as older than that change.
  std::uint64_t generation = generation_;
  // Also taken before the query, so the age counts from when the data was read, not from when
  // rendering ended.
  auto loaded = std::chrono::steady_clock::now();
  Page page = std::make_shared<const std::string>(load());
  std::lock_guard lock(mutex_);
  // Replacing a known key does not grow the map, so only a new key at 64 entries empties it.
  if (pages_.size() >= kCapacity && !pages_.contains(key)) pages_.clear();
  Entry& entry = pages_[key];
  // A null page means the entry was just created. A slow load begun at generation 5 must not
  // overwrite one stored at 6, but an equal generation does replace, or an ageing page could not
  // be renewed.
  if (entry.page == nullptr || entry.generation <= generation) entry = {generation, loaded, page};
  return page;
}

}  // namespace lumora::backend
