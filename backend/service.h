#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/api_types.h"
#include "backend/database.h"
#include "backend/leaderboard_cache.h"
#include "backend/push_inbox.h"
#include "backend/rate_limiter.h"
#include "backend/session_cache.h"
#include "backend/settings.h"
#include "backend/statistics_batcher.h"
#include "backend/store.h"
#include "engine/clock.h"
#include "engine/log.h"

namespace lumora::backend {

// The game backend: accounts, statistics and monthly leaderboards, user data
// and server time, behind one request/response entry point that the HTTP
// server and the embedded backend share. Safe to call from many threads.
class Service {
 public:
  Service(Database& db, ServiceSettings settings, const Clock& clock, Logger& log);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  ApiResponse handle(const ApiRequest& request);

  // What can be answered without a thread held for the call, given a
  // session this server already trusts; both are safe on an I/O thread and
  // never wait for the database. A leaderboard page in the cache is
  // returned, the body of a 200 answer; anything else gives null and goes to
  // handle().
  std::shared_ptr<const std::string> answerFromMemory(const ApiRequest& request);
  // A statistics update is queued for the next group commit and answered
  // through done once committed (on the writing thread), or at once when it
  // is refused; true then, and done is called exactly once. False: the call
  // goes to handle(). mayAskDatabase: a session not yet trusted is looked up
  // (blocking) instead of giving false.
  bool updateLater(const ApiRequest& request, std::function<void(ApiResponse)> done,
                   bool mayAskDatabase = false);

  const ServiceSettings& settings() const { return settings_; }
  Store& store() { return store_; }
  PushInbox& push() { return push_; }
  StatisticsBatcher& statisticsBatcher() { return statisticsBatcher_; }
  // A player's sessions were ended or the account disabled outside the
  // service (by an operator): none of them may be trusted from memory.
  void forgetSessionsOf(const std::string& playerId) { sessions_.forgetPlayer(playerId); }

 private:
  ApiResponse route(const ApiRequest& request);

  ApiResponse registerAccount(const ApiRequest& request);
  ApiResponse login(const ApiRequest& request);
  ApiResponse requestRecovery(const ApiRequest& request);
  ApiResponse confirmRecovery(const ApiRequest& request);
  ApiResponse logout(const ApiRequest& request);
  ApiResponse setDisplayName(const ApiRequest& request);
  ApiResponse updateStatistics(const ApiRequest& request);
  std::vector<StatisticUpdate> statisticUpdatesOf(const ApiRequest& request) const;
  ApiResponse readStatistics(const ApiRequest& request);
  ApiResponse leaderboard(const ApiRequest& request, const std::string& name);
  // The page of this month's board a request asks for; throws for a bad query.
  struct PageQuery {
    std::string period;
    std::int64_t start;
    std::int64_t count;
  };
  PageQuery pageQuery(const ApiRequest& request) const;
  ApiResponse readOwnData(const ApiRequest& request);
  ApiResponse readPlayerData(const ApiRequest& request, const std::string& playerId);
  ApiResponse writeData(const ApiRequest& request);
  ApiResponse appendData(const ApiRequest& request, const std::string& key);
  ApiResponse time();
  ApiResponse timeZone(const ApiRequest& request);
  ApiResponse health();
  ApiResponse registerPushDevice(const ApiRequest& request);

  std::string authenticate(const ApiRequest& request);
  // The session's player when this server trusts it from memory.
  std::optional<std::string> trustedPlayer(const ApiRequest& request);
  ApiResponse failure(const std::string& method, const std::string& path, std::exception_ptr error);
  std::string tokenHashOf(const ApiRequest& request);
  Aggregation ruleOf(const std::string& statistic) const;
  std::int64_t now() const;
  // Strictly increasing microsecond stamps, so that ties in value rank by
  // arrival even when the clock stands still.
  std::int64_t stamp();

  std::string renderLeaderboard(const std::string& name, const std::string& period,
                                std::int64_t start, std::int64_t count);
  // Runs a refresh of a trusted session or a cached page ahead of its age,
  // on a thread of its own (started on first use): the threads that answer
  // from memory must not wait for the database.
  void inBackground(std::function<void()> job);
  void refreshLoop();

  Store store_;
  ServiceSettings settings_;
  const Clock& clock_;
  Logger& log_;
  RateLimiter accountFailures_;
  RateLimiter addressAttempts_;
  RateLimiter recoveryMails_;
  std::string dummyHash_;
  std::atomic<std::int64_t> lastStamp_{0};
  PushInbox push_;
  LeaderboardCache leaderboards_;
  SessionCache sessions_;
  std::mutex refreshMutex_;
  std::condition_variable refreshDue_;
  std::deque<std::function<void()>> refreshQueue_;
  bool refreshEnding_ = false;
  std::thread refresher_;  // started on first use
  // Last, so that it is stopped (and its queue committed) first.
  StatisticsBatcher statisticsBatcher_;
};

}  // namespace lumora::backend
