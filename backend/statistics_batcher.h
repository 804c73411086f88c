#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/database.h"
#include "backend/settings.h"
#include "backend/store.h"

namespace lumora::backend {

// Group commit of statistic updates: the updates of many requests are written
// in one transaction, and each caller returns only once the transaction that
// holds its update has committed, or throws what the commit threw. Updates
// that arrive while a transaction commits, or within the window after the
// first one waiting, share the next one. On PostgreSQL several transactions
// may be in flight at once (settings.writers); on SQLite one.
class StatisticsBatcher {
 public:
  // committed, when given, is called after each transaction that may have
  // changed statistics, on the writing thread.
  StatisticsBatcher(Database& db, StatisticsBatchSettings settings,
                    std::function<void()> committed = {});
  // Commits what is queued, then ends the writing thread.
  ~StatisticsBatcher();
  StatisticsBatcher(const StatisticsBatcher&) = delete;
  StatisticsBatcher& operator=(const StatisticsBatcher&) = delete;

  // Blocks until the update is durable. Thread-safe.
  void write(const std::string& playerId, const std::string& period,
             const std::vector<StatisticUpdate>& updates, std::int64_t stamp);

  // Called once the update is durable, with nothing, or with what the commit
  // threw; on the writing thread (or the caller's, once stopped). It must
  // neither block nor throw: the next commit waits for it.
  using Committed = std::function<void(std::exception_ptr)>;
  // Queues the update without waiting for it, so that no thread is held
  // while it waits for company and its commit. Thread-safe.
  void writeLater(std::string playerId, std::string period, std::vector<StatisticUpdate> updates,
                  std::int64_t stamp, Committed then);

  // Commits what is queued and ends the writing thread; later writes commit
  // on their own, in the caller's thread.
  void stop();

  // Transactions committed, and updates waiting for one.
  std::int64_t commits() const { return commits_; }
  std::size_t queued() const;

 private:
  struct Pending {
    std::string playerId;
    std::string period;
    std::vector<StatisticUpdate> updates;
    std::int64_t stamp;
    std::chrono::steady_clock::time_point arrived;
    std::exception_ptr error;
    // Each waiter is woken for its own batch only, under mutex_, so that it
    // cannot go (and take this with it) before the notification is over.
    std::condition_variable wake;
    bool done = false;
    // Set for writeLater(): nobody waits, and the queue owns the entry.
    Committed then;
  };

  void run();
  void commit(std::vector<Pending*>& batch);
  void writeAlone(Pending& p);

  Database& db_;
  StatisticsBatchSettings settings_;
  std::function<void()> committed_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Pending*> queue_;
  bool stopping_ = false;
  std::atomic<std::int64_t> commits_{0};
  std::vector<std::thread> threads_;
};

}  // namespace lumora::backend
