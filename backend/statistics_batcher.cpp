#include "backend/statistics_batcher.h"

#include <algorithm>
#include <memory>
#include <tuple>

namespace lumora::backend {

StatisticsBatcher::StatisticsBatcher(Database& db, StatisticsBatchSettings settings,
                                     std::function<void()> committed)
    : db_(db), settings_(settings), committed_(std::move(committed)) {
  settings_.maxSize = std::max(1, settings_.maxSize);
  // SQLite writes one transaction at a time; more writers would only queue.
  int writers = db_.dialect() == Dialect::Sqlite ? 1 : std::max(1, settings_.writers);
  for (int i = 0; i < writers; ++i) threads_.emplace_back([this] { run(); });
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
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

std::size_t StatisticsBatcher::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void StatisticsBatcher::write(const std::string& playerId, const std::string& period,
                              const std::vector<StatisticUpdate>& updates, std::int64_t stamp) {
  Pending mine{playerId, period, updates, stamp, std::chrono::steady_clock::now(),
               nullptr,  {},     false,   {}};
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

void StatisticsBatcher::writeLater(std::string playerId, std::string period,
                                   std::vector<StatisticUpdate> updates, std::int64_t stamp,
                                   Committed then) {
  auto mine = std::unique_ptr<Pending>(new Pending{std::move(playerId),
                                                   std::move(period),
                                                   std::move(updates),
                                                   stamp,
                                                   std::chrono::steady_clock::now(),
                                                   nullptr,
                                                   {},
                                                   false,
                                                   std::move(then)});
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    writeAlone(*mine);
    if (committed_) committed_();
    mine->then(mine->error);
    return;
  }
  queue_.push_back(mine.release());
  if (queue_.size() == 1 || queue_.size() >= static_cast<std::size_t>(settings_.maxSize)) {
    arrived_.notify_one();
  }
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
    // Another writer may have taken them meanwhile.
    if (queue_.empty()) continue;
    std::size_t take = std::min(queue_.size(), static_cast<std::size_t>(settings_.maxSize));
    std::vector<Pending*> batch(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(take));
    lock.unlock();
    commit(batch);
    if (committed_) committed_();
    std::erase_if(batch, [](Pending* p) {
      if (!p->then) return false;
      std::unique_ptr<Pending> owned(p);
      owned->then(owned->error);
      return true;
    });
    lock.lock();
    for (Pending* p : batch) {
      p->done = true;
      p->wake.notify_one();
    }
  }
}

void StatisticsBatcher::commit(std::vector<Pending*>& batch) {
  // One statement per row, in key order: concurrent batches then take their
  // row locks in the same order and cannot deadlock. A row's own updates stay
  // in stamp order, so the later update is the one kept, as if each request
  // had its own transaction in turn.
  struct Row {
    const Pending* from;
    const StatisticUpdate* update;
  };
  std::vector<Row> rows;
  for (const Pending* p : batch) {
    for (const StatisticUpdate& u : p->updates) rows.push_back({p, &u});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.from->playerId, a.update->name, a.from->period, a.from->stamp) <
           std::tie(b.from->playerId, b.update->name, b.from->period, b.from->stamp);
  });
  try {
    // A row updated more than once goes into successive rounds, each a few
    // multi-row statements with every row at most once.
    std::vector<std::vector<StatisticRow>> rounds[2];
    std::size_t round = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      bool again = i > 0 && r.from->playerId == rows[i - 1].from->playerId &&
                   r.update->name == rows[i - 1].update->name &&
                   r.from->period == rows[i - 1].from->period;
      round = again ? round + 1 : 0;
      auto& byRule = rounds[r.update->rule == Aggregation::Max ? 1 : 0];
      if (byRule.size() <= round) byRule.resize(round + 1);
      byRule[round].push_back(
          {r.update->name, r.from->period, r.from->playerId, r.update->value, r.from->stamp});
    }
    db_.transact(Access::Write, [&](SqlSession& s) {
      for (int rule = 0; rule < 2; ++rule) {
        for (const auto& rowsOfRound : rounds[rule]) {
          Store::writeStatisticRows(s, rule ? Aggregation::Max : Aggregation::Last, rowsOfRound);
        }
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
