#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "backend/database.h"

namespace lumora::backend {

// Up to `limit` open connections shared by the request threads: a thread
// takes an idle one, opens a new one while under the limit, or waits.
template <class Connection>
class ConnectionPool {
 public:
  using Opener = std::function<std::unique_ptr<Connection>()>;

  // Opens the first connection at once, so that a bad address fails early.
  ConnectionPool(int limit, Opener open) : limit_(limit), open_(std::move(open)) {
    idle_.push_back(open_());
    count_ = 1;
  }

  std::unique_ptr<Connection> acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
      }
      if (count_ < limit_) {
        ++count_;
        lock.unlock();
        try {
          return open_();
        } catch (...) {
          std::lock_guard again(mutex_);
          --count_;
          throw;
        }
      }
      ++waits_;
      available_.wait(lock);
    }
  }

  // A null connection gives its slot back so that a fresh one can be opened.
  void release(std::unique_ptr<Connection> connection) {
    {
      std::lock_guard lock(mutex_);
      if (connection)
        idle_.push_back(std::move(connection));
      else
        --count_;
    }
    available_.notify_one();
  }

  PoolUse use() const {
    std::lock_guard lock(mutex_);
    return {count_ - static_cast<int>(idle_.size()), count_, limit_, waits_};
  }

 private:
  int limit_;
  Opener open_;
  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int count_ = 0;
  std::int64_t waits_ = 0;
};

}  // namespace lumora::backend
