// Group commit of statistic updates: updates share transactions, every
// acknowledged one is stored, a failed commit fails all its waiters, and
// stopping commits what is queued. Run on SQLite, and on PostgreSQL in the
// PostgreSQL suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/crypto.h"
#include "backend/database.h"
#include "backend/migrations.h"
#include "backend/settings.h"
#include "backend/statistics_batcher.h"
#include "backend/store.h"
#include "tests/server/test_support.h"

namespace lumora::backend {
namespace {

using namespace std::chrono_literals;

// Writes and stored() must use the same period, or every look-up would report a missing record.
constexpr const char* kPeriod = "2025-03";

// Counts write transactions and can make every one fail at its commit.
class CountingDatabase final : public Database {
 public:
  explicit CountingDatabase(std::unique_ptr<Database> inner) : inner_(std::move(inner)) {}
  Dialect dialect() const override { return inner_->dialect(); }
  std::string describe() const override { return inner_->describe(); }
  void transact(Access access, const std::function<void(SqlSession&)>& work) override {
    // Counted on entry, whatever the outcome, so a transaction that fails later is included.
    // StatisticsBatcher::commits() leaves those out, which is why the tests compare the two.
    if (access == Access::Write) ++writes;
    inner_->transact(access, [&](SqlSession& s) {
      work(s);
      // Thrown after the work has run but still inside the inner transaction, so the inner
      // database sees a failure and rolls everything back. Reads are not affected.
      if (access == Access::Write && failing) throw DatabaseError("disk I/O error");
    });
  }

  // Both are atomic because transactions can run on other threads than the one that sets or checks
  // them.
  std::atomic<int> writes{0};
  std::atomic<bool> failing{false};

 private:
  std::unique_ptr<Database> inner_;
};

enum class Kind { Sqlite, Postgres };
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Kind.
void PrintTo(Kind kind, std::ostream* out) {
  *out << (kind == Kind::Sqlite ? "SQLite" : "PostgreSQL");
}

class StatisticsBatchTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    std::string location = dir_.file("batch.db");
    if (GetParam() == Kind::Postgres) {
      std::string why;
      std::optional<std::string> url = testing::postgresUrl(why);
      // Returns from SetUp at once and leaves db_ null; GoogleTest then does not run the test
      // body.
      if (!url) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
      // A random schema for each test keeps tests that share one server from seeing each other's
      // tables.
      std::string schema = "b_" + randomHex(8);
      // Uses a connection of its own, because the schema must exist before the pool below opens
      // with it as its search path.
      openDatabase(*url, 1)->transact(Access::Write,
                                      [&](SqlSession& s) { s.execute("CREATE SCHEMA " + schema); });
      // The option joins an existing query with & or starts one with ?. %3D is an encoded equals
      // sign, needed because the option's value itself contains one.
      location = *url + (url->find('?') == std::string::npos ? "?" : "&") +
                 "options=-csearch_path%3D" + schema;
    }
    // PostgreSQL with its statements prepared, as the benchmark runs it.
    db_ = std::make_unique<CountingDatabase>(openDatabase(location, 8, true));
    migrate(*db_);
    // Statistics can only be stored for players that exist, so the rows come first. The refusal
    // tests rely on "nobody" not being among them.
    db_->transact(Access::Write, [](SqlSession& s) {
      for (int i = 0; i < kPlayers; ++i) {
        s.execute(
            "INSERT INTO players (id, email, email_key, username, display_name, country, "
            "password_hash, created_at) VALUES (?, ?, ?, ?, ?, 'US', 'x', 0)",
            {player(i), player(i), player(i), player(i), player(i)});
      }
    });
    // Migration and the inserts above were counted too; from here on the count belongs to the
    // test.
    db_->writes = 0;
  }

  static std::string player(int i) { return fmt::format("P{:03}", i); }

  // A missing record reads as -1 for both value and stamp. The tests never write negative numbers,
  // so -1 means that nothing was stored.
  StatisticRecord stored(int i, const std::string& name = "CoinsRanking") {
    auto all = Store(*db_).statistics(player(i), kPeriod);
    auto it = all.find(name);
    return it == all.end() ? StatisticRecord{-1, -1} : it->second;
  }

  // Waits, a bounded time, until `count` updates are queued.
  static bool queuedReach(const StatisticsBatcher& b, std::size_t count) {
    // Gives up after about 5 seconds. The count is read again for the result, so a timeout returns
    // false instead of hanging the test.
    for (int i = 0; i < 500 && b.queued() < count; ++i) std::this_thread::sleep_for(10ms);
    return b.queued() >= count;
  }

  // Three more than the 61 writers of the first test, so that it can also check players nobody
  // wrote for.
  static constexpr int kPlayers = 64;
  testing::TempDir dir_;
  std::unique_ptr<CountingDatabase> db_;
};

TEST_P(StatisticsBatchTest, ConcurrentUpdatesShareCommitsAndAllAreStored) {
  // 61 = 32 + 16 + 8 + 4 + 1: every size of statement a batch is cut into.
  constexpr int kWriters = 61;
  // A batch is committed when it holds 61 updates or when 200 ms have passed, whichever comes
  // first.
  StatisticsBatcher batcher(*db_, {200ms, kWriters});
  std::vector<std::thread> threads;
  std::atomic<int> acknowledged{0};
  for (int i = 0; i < kWriters; ++i) {
    threads.emplace_back([&, i] {
      // Blocks until the commit that carries this update is in, so each writer needs its own
      // thread for updates to share a batch.
      batcher.write(player(i), kPeriod,
                    {{"CoinsRanking", 1000 + i, Aggregation::Last},
                     {"TopSpinners", 2000 + i, Aggregation::Max}},
                    100 + i);
      ++acknowledged;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(acknowledged, kWriters);
  // One transaction would do if all threads arrived within the first window; up to four allows for
  // threads that start late.
  EXPECT_LE(db_->writes, 4) << kWriters << " updates took " << db_->writes << " transactions";
  EXPECT_EQ(batcher.commits(), db_->writes);
  for (int i = 0; i < kPlayers; ++i) {
    bool written = i < kWriters;
    EXPECT_EQ(stored(i).value, written ? 1000 + i : -1) << player(i);
    EXPECT_EQ(stored(i).reachedAt, written ? 100 + i : -1) << player(i);
    EXPECT_EQ(stored(i, "TopSpinners").value, written ? 2000 + i : -1) << player(i);
  }
}

// Three updates of one player reach the queue latest stamp first; the batch
// must keep what one transaction per update, in stamp order, would keep.
TEST_P(StatisticsBatchTest, OnePlayersUpdatesInABatchApplyInStampOrder) {
  // The long window means that only the third update can set off the commit, which puts all three
  // in one batch.
  StatisticsBatcher batcher(*db_, {10s, 3});
  struct Step {
    std::int64_t stamp;
    std::int64_t last;
    std::int64_t max;
  };
  // In order of arrival. Applied in that order, the Last statistic would end as 5 at stamp 10
  // instead of 7 at 11. For Max, the 9 at 11 only equals the 9 at 10 and the 4 at 12 is lower, so
  // stamp 10 stays.
  const Step steps[] = {{12, 7, 4}, {11, 7, 9}, {10, 5, 9}};
  std::vector<std::thread> threads;
  std::size_t queued = 0;
  for (const Step& step : steps) {
    threads.emplace_back([&, step] {
      batcher.write(player(1), kPeriod,
                    {{"CoinsRanking", step.last, Aggregation::Last},
                     {"TopSpinners", step.max, Aggregation::Max}},
                    step.stamp);
    });
    // Waiting after each of the first two starts fixes the order of arrival. The third is not
    // waited for: it fills the batch, so the queue may be emptied before three could be seen.
    if (++queued < 3) {
      // Not an ASSERT: returning here would destroy threads that are still joinable and end the
      // whole program.
      EXPECT_TRUE(queuedReach(batcher, queued));
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(db_->writes, 1);
  // Last: 5 at 10, 7 at 11, 7 again at 12 keeps 11. Max: 9 first at 10.
  EXPECT_EQ(stored(1).value, 7);
  EXPECT_EQ(stored(1).reachedAt, 11);
  EXPECT_EQ(stored(1, "TopSpinners").value, 9);
  EXPECT_EQ(stored(1, "TopSpinners").reachedAt, 10);
}

TEST_P(StatisticsBatchTest, AFailedCommitFailsEveryWaiterAndStoresNothing) {
  StatisticsBatcher batcher(*db_, {10s, 8});
  // Set before any writer starts, so the batch cannot slip through before the failure is on.
  db_->failing = true;
  std::vector<std::thread> threads;
  std::atomic<int> failed{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      try {
        batcher.write(player(i), kPeriod, {{"CoinsRanking", 50, Aggregation::Last}}, 1 + i);
      } catch (const DatabaseError& e) {
        // The error must reach every waiter with its text intact, not only the one whose update
        // filled the batch.
        if (std::string(e.what()) == "disk I/O error") ++failed;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed, 8);
  // A failed commit is not tried again update by update: the eight waiters share one transaction
  // and its error.
  EXPECT_EQ(db_->writes, 1);
  EXPECT_EQ(batcher.commits(), 0);
  db_->failing = false;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(stored(i).value, -1) << player(i);
}

// A row refused for one player (here: no such player) is that request's
// failure alone; the others in its batch are stored.
TEST_P(StatisticsBatchTest, OneRefusedRowFailsOnlyItsOwnRequest) {
  StatisticsBatcher batcher(*db_, {10s, 4});
  std::vector<std::thread> threads;
  std::atomic<int> ok{0}, refused{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      try {
        // Requests 0, 1 and 3 must succeed although the refused row sits in the same batch of
        // four.
        batcher.write(i == 2 ? std::string("nobody") : player(i), kPeriod,
                      {{"CoinsRanking", 70 + i, Aggregation::Last}}, 1 + i);
        ++ok;
      } catch (const ConstraintViolation&) {
        ++refused;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 3);
  EXPECT_EQ(refused, 1);
  for (int i : {0, 1, 3}) EXPECT_EQ(stored(i).value, 70 + i) << player(i);
}

TEST_P(StatisticsBatchTest, StoppingCommitsTheQueueWithoutWaitingOutTheWindow) {
  auto started = std::chrono::steady_clock::now();
  {
    // Five updates fill neither the batch of 100 nor the 30 second window, so only stop() can
    // commit them in time.
    StatisticsBatcher batcher(*db_, {30s, 100});
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
      threads.emplace_back([&, i] {
        batcher.write(player(i), kPeriod, {{"CoinsRanking", 300 + i, Aggregation::Last}}, 1 + i);
      });
    }
    // All five must be queued before the stop. One arriving later would commit on its own and
    // raise the count checked below.
    EXPECT_TRUE(queuedReach(batcher, 5));
    batcher.stop();
    for (auto& t : threads) t.join();
    EXPECT_EQ(batcher.commits(), 1);
    // After the stop a write commits on its own.
    batcher.write(player(9), kPeriod, {{"CoinsRanking", 9, Aggregation::Last}}, 9);
    EXPECT_EQ(batcher.commits(), 2);
  }
  // Taken after the batcher is destroyed, so its destructor may not wait out the window either.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stored(i).value, 300 + i) << player(i);
  EXPECT_EQ(stored(9).value, 9);
}

// Updates queued without a waiting thread join the same commits as waited
// ones, are answered only once their commit is in, and get their own error.
TEST_P(StatisticsBatchTest, QueuedUpdatesAreAnsweredOnceTheirCommitIsIn) {
  // Six is the four queued updates plus the two waited ones, so nothing is committed until the
  // last of those arrives.
  StatisticsBatcher batcher(*db_, {10s, 6});
  struct Answer {
    // Raised last in the callback, so once it is seen above zero the two fields below are already
    // written.
    std::atomic<int> called{0};
    std::exception_ptr error;
    std::int64_t storedThen = -1;  // what a reader saw when the answer came
  };
  Answer answers[4];
  for (int i = 0; i < 4; ++i) {
    // The callback keeps a reference to its own slot in answers, so the array must live until
    // every answer has come.
    batcher.writeLater(i == 2 ? "nobody" : player(i), kPeriod,
                       {{"CoinsRanking", 500 + i, Aggregation::Last}}, 1 + i,
                       [this, i, &answer = answers[i]](std::exception_ptr error) {
                         answer.error = error;
                         // Reads the database from inside the callback: an answer given before the
                         // commit would find -1 here. A second call would leave this value alone
                         // and only raise the count, which is checked to be exactly 1.
                         if (answer.called == 0) answer.storedThen = stored(i).value;
                         ++answer.called;
                       });
  }
  EXPECT_EQ(batcher.queued(), 4u);
  for (const Answer& a : answers) EXPECT_EQ(a.called, 0);
  // Two waited updates fill the batch.
  std::vector<std::thread> threads;
  for (int i = 4; i < 6; ++i) {
    threads.emplace_back([&, i] {
      batcher.write(player(i), kPeriod, {{"CoinsRanking", 500 + i, Aggregation::Last}}, 1 + i);
    });
  }
  for (auto& t : threads) t.join();
  // The waited writers may return before the callbacks have run, so joining them is not enough.
  // This waits about 2 seconds at most.
  for (int i = 0; i < 200 && !std::all_of(std::begin(answers), std::end(answers),
                                          [](const Answer& a) { return a.called > 0; });
       ++i) {
    std::this_thread::sleep_for(10ms);
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(answers[i].called, 1) << i;
    EXPECT_EQ(answers[i].error != nullptr, i == 2) << i;
    EXPECT_EQ(answers[i].storedThen, i == 2 ? -1 : 500 + i) << i;
  }
  // The refused update gets the precise exception type, as a waiting writer would.
  EXPECT_THROW(std::rethrow_exception(answers[2].error), ConstraintViolation);
  for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(stored(i).value, 500 + i) << player(i);

  // Once stopped, a queued update commits and is answered before the call returns.
  batcher.stop();
  bool answered = false;
  // A plain bool will do, because after the stop the callback has run by the time writeLater
  // returns.
  batcher.writeLater(player(9), kPeriod, {{"CoinsRanking", 9, Aggregation::Last}}, 9,
                     [&](std::exception_ptr error) { answered = !error; });
  EXPECT_TRUE(answered);
  EXPECT_EQ(stored(9).value, 9);
}

#ifdef LUMORA_POSTGRES_SUITE
// The build defines either this instantiation or the SQLite one, never both, so a test program
// runs the fixture on one database.
INSTANTIATE_TEST_SUITE_P(Postgres, StatisticsBatchTest, ::testing::Values(Kind::Postgres),
                         [](const auto&) { return "Postgres"; });
#else
INSTANTIATE_TEST_SUITE_P(Sqlite, StatisticsBatchTest, ::testing::Values(Kind::Sqlite),
                         [](const auto&) { return "Sqlite"; });

// Placed in the SQLite branch because it needs no database and would only be repeated in the
// PostgreSQL suite.
TEST(StatisticsBatchSettings, BatchAndLeaderboardCacheSettingsAreRead) {
  using nlohmann::json;
  ServiceSettings s = parseSettings(
      json::parse(R"({"statisticsBatch": {"windowMicros": 0, "maxSize": 10, "writers": 2}})"));
  // Zero is a valid window, the lowest one; -1 is refused below.
  EXPECT_EQ(s.statisticsBatch.window, 0us);
  EXPECT_EQ(s.statisticsBatch.maxSize, 10);
  EXPECT_EQ(s.statisticsBatch.writers, 2);
  // With no setting given, the window is one millisecond.
  EXPECT_EQ(parseSettings(json::object()).statisticsBatch.window, 1ms);
  EXPECT_EQ(parseSettings(json::parse(R"({"leaderboardCacheMs": 0})")).leaderboardCacheAge, 0ms);
  // In turn: a negative window, one just over a second, a fraction, a batch that could hold
  // nothing, and an unknown key. The last shows that a misspelt name is reported and not silently
  // ignored.
  for (const char* bad :
       {R"({"statisticsBatch": {"windowMicros": -1}})",
        R"({"statisticsBatch": {"windowMicros": 1000001}})",
        R"({"statisticsBatch": {"windowMicros": 0.5}})", R"({"statisticsBatch": {"maxSize": 0}})",
        R"({"statisticsBatch": {"window": 5}})"}) {
    EXPECT_THROW(parseSettings(json::parse(bad)), SettingsError) << bad;
  }
}
#endif

}  // namespace
}  // namespace lumora::backend
