#include "backend/statistics_batcher.h"

#include <algorithm>

namespace lumora::backend {

StatisticsBatcher::StatisticsBatcher(Database& db, StatisticsBatchSettings settings,
                                     std::function<void()> committed)
    : db_(db), settings_(settings), committed_(std::move(committed)) {
  settings_.maxSize = std::max(1, settings_.maxSize);
  thread_ = std::thread([this] { run(); });
}

StatisticsBatcher::~StatisticsBatcher() {
  stop();
}

void StatisticsBatcher::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  arrived_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::size_t StatisticsBatcher::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void StatisticsBatcher::write(const std::string& playerId, const std::string& period,
                              const std::vector<StatisticUpdate>& updates, std::int64_t stamp) {
  Pending mine{playerId, period, updates, stamp, std::chrono::steady_clock::now(), nullptr, {}};
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    writeAlone(mine);
    if (committed_) committed_();
  } else {
    queue_.push_back(&mine);
    if (queue_.size() == 1 || queue_.size() >= static_cast<std::size_t>(settings_.maxSize)) {
      arrived_.notify_one();
    }
    mine.wake.wait(lock, [&] { return mine.done; });
  }
  if (mine.error) std::rethrow_exception(mine.error);
}

void StatisticsBatcher::run() {
  std::unique_lock lock(mutex_);
  auto full = [this] { return queue_.size() >= static_cast<std::size_t>(settings_.maxSize); };
  for (;;) {
    arrived_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    // A short wait lets more requests join this commit; one that arrived
    // during the previous commit has waited long enough already.
    arrived_.wait_until(lock, queue_.front()->arrived + settings_.window,
                        [&] { return stopping_ || full(); });
    std::size_t take = std::min(queue_.size(), static_cast<std::size_t>(settings_.maxSize));
    std::vector<Pending*> batch(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    lock.unlock();
    commit(batch);
    if (committed_) committed_();
    lock.lock();
    for (Pending* p : batch) {
      p->done = true;
      p->wake.notify_one();
    }
  }
}

void StatisticsBatcher::commit(std::vector<Pending*>& batch) {
  // In stamp order, so that a player's later update is the one kept, as if
  // each had its own transaction in turn.
  std::stable_sort(batch.begin(), batch.end(),
                   [](const Pending* a, const Pending* b) { return a->stamp < b->stamp; });
  try {
    db_.transact(Access::Write, [&](SqlSession& s) {
      for (const Pending* p : batch) {
        Store::writeStatistics(s, p->playerId, p->period, p->updates, p->stamp);
      }
    });
    ++commits_;
  } catch (const ConstraintViolation&) {
    // One player's row refused (a player deleted meanwhile, say) must not
    // fail the others: each is tried again on its own and gets its own answer.
    if (batch.size() == 1) {
      batch[0]->error = std::current_exception();
      return;
    }
    for (Pending* p : batch) writeAlone(*p);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    for (Pending* p : batch) p->error = error;
  }
}

void StatisticsBatcher::writeAlone(Pending& p) {
  try {
    db_.transact(Access::Write, [&](SqlSession& s) {
      Store::writeStatistics(s, p.playerId, p.period, p.updates, p.stamp);
    });
    ++commits_;
  } catch (...) {
    p.error = std::current_exception();
  }
}

}  // namespace lumora::backend
