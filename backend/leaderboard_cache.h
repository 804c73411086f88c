#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace lumora::backend {

// Leaderboard pages as last answered, so that a popular page (the top 100,
// say) costs one query and one rendering per change of the statistics rather
// than one per read. A
// page is read again once this process has written a statistic or a display
// name since, or once it is older than the maximum age, which bounds how long
// changes made elsewhere (another server, an operator) go unseen.
class LeaderboardCache {
 public:
  using Page = std::shared_ptr<const std::string>;
  // Reads and renders the page.
  using Load = std::function<std::string()>;

  // A zero maximum age keeps nothing.
  explicit LeaderboardCache(std::chrono::milliseconds maxAge) : maxAge_(maxAge) {}

  Page page(const std::string& name, const std::string& period, std::int64_t start,
            std::int64_t count, const Load& load);
  // The page when it may be served as it is; null otherwise. refreshDue,
  // when given, is set once for a page past half its age: its caller should
  // reload() it, so that readers need not wait for it once it is too old.
  Page cached(const std::string& name, const std::string& period, std::int64_t start,
              std::int64_t count, bool* refreshDue = nullptr);
  // Reads and renders the page afresh and keeps it.
  Page reload(const std::string& name, const std::string& period, std::int64_t start,
              std::int64_t count, const Load& load);
  // Something a page shows may have changed. Any thread.
  void changed() { ++generation_; }

 private:
  struct Entry {
    std::uint64_t generation;
    std::chrono::steady_clock::time_point loaded;
    Page page;
    bool refreshing = false;
  };
  using Key = std::tuple<std::string, std::string, std::int64_t, std::int64_t>;
  // Pages kept at most; past that the oldest reads start afresh.
  static constexpr std::size_t kCapacity = 64;

  std::chrono::milliseconds maxAge_;
  std::atomic<std::uint64_t> generation_{0};
  std::mutex mutex_;
  std::map<Key, Entry> pages_;
};

}  // namespace lumora::backend
