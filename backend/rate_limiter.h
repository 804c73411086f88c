#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "backend/database.h"
#include "engine/clock.h"

namespace lumora::backend {

// Counts events per key over a sliding window. The events live in the
// database, so every server behind one database counts the same attempts:
// a guesser gains nothing by spreading tries over the servers, and a restart
// forgives nothing. Keys are stored as hashes; they are e-mail and network
// addresses.
class RateLimiter {
 public:
  // scope: which limit this is ("login_account", ...), kept apart in one table.
  RateLimiter(Database& db, std::string scope, int limit, std::chrono::seconds window,
              const Clock& clock)
      : db_(db), scope_(std::move(scope)), limit_(limit), window_(window), clock_(clock) {}

  // Whether another event would still be within the limit.
  bool allows(const std::string& key);
  void record(const std::string& key);
  void forget(const std::string& key);

 private:
  std::int64_t windowStart(std::int64_t now) const;

  Database& db_;
  std::string scope_;
  int limit_;
  std::chrono::seconds window_;
  const Clock& clock_;
  std::atomic<unsigned> recordsSinceSweep_{0};
};

}  // namespace lumora::backend
