/*
 * Counts answered requests in memory and turns the counts into Prometheus text, per-route totals
 * and a last-minute summary. record() is the one writer of the request figures: it reduces the
 * path to a fixed route name, picks a latency bucket and, under the mutex, updates the running
 * totals and a ring of one-second slots. exposition() and routeTotals() read the totals, recent()
 * reads the ring. gatherFigures() runs before exposition() and supplies the pool, session and
 * queue figures that do not live here.
 */
#include "server/metrics.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "backend/console_store.h"
#include "backend/time_text.h"

namespace lumora::server {
namespace {

// Empty segments are dropped, so "/v1//time/" gives "v1" and "time". The parts are views into the
// caller's text, which must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    if (slash != 0) parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// Escapes backslash, double quote and newline, the three characters the Prometheus text format
// does not allow bare inside a label value.
std::string label(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// With no precision given, fmt writes the shortest text that reads back as the same double, so
// bucket bounds come out as written, 0.0025 for example.
std::string number(double value) {
  return fmt::format("{}", value);
}

// The upper bound of the bucket that holds the q-quantile, interpolated
// within it; in seconds.
double quantile(const std::array<std::int64_t, Metrics::kBuckets.size() + 1>& counts,
                std::int64_t total, double q) {
  if (total == 0) return 0;
  // The rank is a position among the sorted latencies. With 10 requests and q 0.5 it is 5; if 4
  // lie in earlier buckets and 4 in the one from 0.01 to 0.025, the result is 0.01 + 0.015 * (5 -
  // 4) / 4 = 0.01375.
  double rank = q * static_cast<double>(total);
  double seen = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;
    if (seen + static_cast<double>(counts[i]) >= rank) {
      // The +Inf bucket has no upper bound to interpolate towards, so the result is capped at the
      // last finite bound, 10 seconds.
      if (i == Metrics::kBuckets.size()) return Metrics::kBuckets.back();
      double low = i == 0 ? 0 : Metrics::kBuckets[i - 1];
      double high = Metrics::kBuckets[i];
      return low + (high - low) * (rank - seen) / static_cast<double>(counts[i]);
    }
    seen += static_cast<double>(counts[i]);
  }
  return Metrics::kBuckets.back();
}

}  // namespace

std::string Metrics::routeOf(const std::string& path) {
  static const char* const kFixed[] = {"/v1/accounts/register",
                                       "/v1/accounts/login",
                                       "/v1/accounts/recovery",
                                       "/v1/accounts/recovery/confirm",
                                       "/v1/accounts/logout",
                                       "/v1/me/display-name",
                                       "/v1/me/statistics",
                                       "/v1/me/data",
                                       "/v1/time",
                                       "/api/Time/current/zone",
                                       "/v1/push/devices",
                                       "/v1/push/messages",
                                       "/v1/push/send",
                                       "/v1/health",
                                       "/metrics"};
  std::vector<std::string_view> p = segments(path);
  std::string joined;
  // Rebuilding the path from its segments makes spellings with doubled or trailing slashes count
  // as the same route.
  for (std::string_view part : p) joined += "/" + std::string(part);
  for (const char* fixed : kFixed) {
    if (joined == fixed) return fixed;
  }
  // The size is tested first in each condition, which keeps the indexing in range for short paths.
  // The id or key is replaced by a placeholder in the returned name.
  if (p.size() == 3 && p[0] == "v1" && p[1] == "leaderboards") return "/v1/leaderboards/{name}";
  if (p.size() == 5 && p[0] == "v1" && p[1] == "me" && p[2] == "data" && p[4] == "append")
    return "/v1/me/data/{key}/append";
  if (p.size() == 4 && p[0] == "v1" && p[1] == "players" && p[3] == "data")
    return "/v1/players/{id}/data";
  if (!p.empty() && p[0] == "console") return "/console";
  // Unknown paths share one name, so requests for made-up addresses add no new map entries beyond
  // their status codes.
  return "other";
}

// lower_bound finds the first bound not below the value, so bounds are inclusive, as the "le"
// label demands: 0.001 gives index 1, 0.0011 gives 2. Anything over 10 gives 14, the +Inf bucket.
std::size_t Metrics::bucketOf(double seconds) {
  auto it = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds);
  return static_cast<std::size_t>(it - kBuckets.begin());
}

// The route and bucket are worked out before locking to keep the lock short. One lock then covers
// the totals and the ring, so readers never see a request half counted.
void Metrics::record(const std::string& path, int status, double seconds, Steady::time_point at) {
  std::string route = routeOf(path);
  std::size_t bucket = bucketOf(seconds);
  std::int64_t whole =
      std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  std::lock_guard lock(mutex_);
  ++requests_[{route, status}];
  Histogram& h = latency_[route];
  ++h.counts[bucket];
  h.sum += seconds;
  ++h.count;
  // The ring is indexed by the second modulo 60, so second 125 lands in slot 5, which second 65
  // used before. A slot is cleared when a new second claims it, which spares a timer.
  Second& slot = seconds_[static_cast<std::size_t>(whole % kWindowSeconds)];
  if (slot.at != whole) {
    slot = Second{};
    slot.at = whole;
  }
  if (status >= 500)
    ++slot.serverErrors;
  else if (status >= 400)
    ++slot.clientErrors;
  // The slot's latency sum stays untouched because recent() needs only the bucket counts and the
  // total.
  ++slot.latency.counts[bucket];
  ++slot.latency.count;
}

// The source is kept and called later from whichever thread reads the metrics, so whatever it
// captures must live as long as those reads.
void Metrics::setQueuedBatchesSource(std::function<std::int64_t()> source) {
  std::lock_guard lock(mutex_);
  queuedBatches_ = std::move(source);
}

// The source is copied under the lock but called after its release, so one that takes locks of its
// own or calls back into Metrics cannot deadlock on mutex_. Without a source the answer is 0.
std::int64_t Metrics::queuedBatches() const {
  std::function<std::int64_t()> source;
  {
    std::lock_guard lock(mutex_);
    source = queuedBatches_;
  }
  return source ? source() : 0;
}

RecentTraffic Metrics::recent(Steady::time_point now) const {
  std::int64_t whole =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  Histogram sum;
  std::int64_t client = 0, server = 0;
  {
    std::lock_guard lock(mutex_);
    // Slots are cleared only on reuse, so stale ones linger after a quiet spell and have to be
    // filtered by age. At second 200 those from 140 to 199 count; -1 marks a slot never used.
    for (const Second& s : seconds_) {
      // The second under way is left out: it would read low.
      if (s.at < 0 || s.at >= whole || s.at < whole - kWindowSeconds) continue;
      for (std::size_t i = 0; i < kBucketCount; ++i) sum.counts[i] += s.latency.counts[i];
      sum.count += s.latency.count;
      client += s.clientErrors;
      server += s.serverErrors;
    }
  }
  RecentTraffic out;
  out.requests = sum.count;
  out.requestsPerSecond = static_cast<double>(sum.count) / kWindowSeconds;
  out.clientErrorsPerSecond = static_cast<double>(client) / kWindowSeconds;
  out.serverErrorsPerSecond = static_cast<double>(server) / kWindowSeconds;
  // Quantiles are taken from the summed buckets, since per-second quantiles cannot be averaged
  // into a correct one. This runs outside the lock, on local copies.
  out.p50Ms = quantile(sum.counts, sum.count, 0.5) * 1000;
  out.p99Ms = quantile(sum.counts, sum.count, 0.99) * 1000;
  return out;
}

std::vector<RouteTotals> Metrics::routeTotals() const {
  std::lock_guard lock(mutex_);
  std::map<std::string, RouteTotals> byRoute;
  // Folds the statuses of a route into one row: 8 answers of 200 and 2 of 404 become 10 requests
  // with 2 client errors.
  for (const auto& [key, count] : requests_) {
    RouteTotals& t = byRoute[key.first];
    t.route = key.first;
    t.requests += count;
    if (key.second >= 500)
      t.serverErrors += count;
    else if (key.second >= 400)
      t.clientErrors += count;
  }
  std::vector<RouteTotals> out;
  for (auto& [route, t] : byRoute) {
    auto h = latency_.find(route);
    if (h != latency_.end() && h->second.count > 0)
      t.meanMs = h->second.sum / static_cast<double>(h->second.count) * 1000;
    out.push_back(t);
  }
  // Busiest route first; std::sort leaves the order of routes with equal counts unspecified.
  std::sort(out.begin(), out.end(),
            [](const RouteTotals& a, const RouteTotals& b) { return a.requests > b.requests; });
  return out;
}

// The database is queried here without holding the metrics lock, so a slow query does not hold up
// record().
Figures gatherFigures(backend::Database& db, const Metrics& metrics, SystemTime now) {
  constexpr std::int64_t kDay = 86'400'000'000;
  std::int64_t micros = backend::toMicros(now);
  backend::ConsoleStore store(db);
  Figures f;
  f.pool = db.poolUse();
  f.liveSessions = store.liveSessionCount(micros);
  // The remainder is the time elapsed since midnight UTC, in microseconds. At 01:00 it is
  // 3,600,000,000, and subtracting it gives the start of the day.
  f.playersToday = store.playersSince(micros - micros % kDay);
  f.queuedBatches = metrics.queuedBatches();
  return f;
}

std::string Metrics::exposition(const Figures& f) const {
  std::string out;
  // Despite its name this also writes counters; the type argument decides what is declared.
  auto gauge = [&](const char* name, const char* type, const char* help, double value) {
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n{} {}\n", name, help, name, type, name,
                       number(value));
  };
  // Held until the text is complete, so all request series describe one moment. Calling
  // queuedBatches() from here would lock the same non-recursive mutex again, which is why that
  // figure arrives through the argument.
  std::lock_guard lock(mutex_);
  out +=
      "# HELP lumora_http_requests_total Requests answered, by route and status.\n"
      "# TYPE lumora_http_requests_total counter\n";
  for (const auto& [key, count] : requests_) {
    out += fmt::format("lumora_http_requests_total{{route=\"{}\",status=\"{}\"}} {}\n",
                       label(key.first), key.second, count);
  }
  out +=
      "# HELP lumora_http_request_duration_seconds Time from a request read to its answer "
      "made, by route.\n"
      "# TYPE lumora_http_request_duration_seconds histogram\n";
  for (const auto& [route, h] : latency_) {
    // Buckets are stored separately but Prometheus expects running totals: counts of 3, 2 and 0
    // are written as 3, 5 and 5. The +Inf line therefore equals the _count line.
    std::int64_t cumulative = 0;
    for (std::size_t i = 0; i < kBucketCount; ++i) {
      cumulative += h.counts[i];
      std::string le = i < kBuckets.size() ? number(kBuckets[i]) : "+Inf";
      out +=
          fmt::format("lumora_http_request_duration_seconds_bucket{{route=\"{}\",le=\"{}\"}} {}\n",
                      label(route), le, cumulative);
    }
    out += fmt::format("lumora_http_request_duration_seconds_sum{{route=\"{}\"}} {}\n",
                       label(route), number(h.sum));
    out += fmt::format("lumora_http_request_duration_seconds_count{{route=\"{}\"}} {}\n",
                       label(route), h.count);
  }
  gauge("lumora_db_pool_connections_in_use", "gauge", "Database connections lent out now.",
        f.pool.inUse);
  gauge("lumora_db_pool_connections_open", "gauge", "Database connections open now.", f.pool.open);
  gauge("lumora_db_pool_size", "gauge", "Most database connections the pool opens.", f.pool.limit);
  gauge("lumora_db_pool_waits_total", "counter",
        "Times a call waited for a free database connection.", static_cast<double>(f.pool.waits));
  gauge("lumora_statistic_batches_queued", "gauge",
        "Statistic update batches waiting for their commit.", static_cast<double>(f.queuedBatches));
  gauge("lumora_sessions_live", "gauge", "Player sessions not yet ended or expired.",
        static_cast<double>(f.liveSessions));
  gauge("lumora_players_online_today", "gauge",
        "Players who registered or signed in since 00:00 UTC today.",
        static_cast<double>(f.playersToday));
  return out;
}

}  // namespace lumora::server
