#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "backend/database.h"
#include "engine/clock.h"

namespace lumora::server {

// The figures that come from elsewhere when the metrics are read.
struct Figures {
  backend::PoolUse pool;
  std::int64_t liveSessions = 0;
  std::int64_t playersToday = 0;
  std::int64_t queuedBatches = 0;
};

// The last minute at a glance, for the console's dashboard.
struct RecentTraffic {
  double requestsPerSecond = 0;
  double clientErrorsPerSecond = 0;  // 4xx
  double serverErrorsPerSecond = 0;  // 5xx
  double p50Ms = 0;
  double p99Ms = 0;
  std::int64_t requests = 0;
};

struct RouteTotals {
  std::string route;
  std::int64_t requests = 0;
  std::int64_t clientErrors = 0;
  std::int64_t serverErrors = 0;
  double meanMs = 0;
};

// Request counts and latencies by route and status, kept in memory since the
// server started, and written out in the Prometheus text format. Safe to use
// from many threads.
class Metrics {
 public:
  using Steady = std::chrono::steady_clock;

  static constexpr std::array<double, 14> kBuckets = {
      0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

  void record(const std::string& path, int status, double seconds,
              Steady::time_point at = Steady::now());

  // The route a path belongs to: a fixed set of names, so that ids in paths
  // cannot grow the label set without bound.
  static std::string routeOf(const std::string& path);

  // The statistics batcher reports its queue through this.
  void setQueuedBatchesSource(std::function<std::int64_t()> source);
  std::int64_t queuedBatches() const;

  RecentTraffic recent(Steady::time_point now = Steady::now()) const;
  std::vector<RouteTotals> routeTotals() const;
  std::string exposition(const Figures& figures) const;

 private:
  static constexpr std::size_t kBucketCount = kBuckets.size() + 1;  // the last is +Inf
  static constexpr int kWindowSeconds = 60;

  struct Histogram {
    std::array<std::int64_t, kBucketCount> counts{};
    double sum = 0;
    std::int64_t count = 0;
  };
  struct Second {
    std::int64_t at = -1;  // whole seconds of the steady clock
    std::int64_t clientErrors = 0;
    std::int64_t serverErrors = 0;
    Histogram latency;
  };

  static std::size_t bucketOf(double seconds);

  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, std::int64_t> requests_;
  std::map<std::string, Histogram> latency_;
  std::array<Second, kWindowSeconds> seconds_{};
  std::function<std::int64_t()> queuedBatches_;
};

// The figures as they stand: the pool, the sessions in the database, the
// batcher's queue.
Figures gatherFigures(backend::Database& db, const Metrics& metrics, SystemTime now);

}  // namespace lumora::server
