// Several servers on one database, each with its own connections, as
// separate lumora-server processes would be: limits count across them, an
// outbox mail goes out once, and migrations started together do not race.
// On a SQLite file, and on PostgreSQL when a cluster was started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/crypto.h"
#include "backend/database.h"
#include "backend/mail_sender.h"
#include "backend/migrations.h"
#include "backend/service.h"
#include "backend/time_text.h"
#include "engine/log.h"
#include "tests/server/fake_smtp.h"
#include "tests/server/service_harness.h"

namespace lumora::testing {
namespace {

using nlohmann::json;

// The engine each test below is run against; SetUp turns it into a database address.
enum class Engine { Sqlite, Postgres };

// The result becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

// GoogleTest finds this by argument-dependent lookup and prints the engine's name in failures
// instead of its raw value.
void PrintTo(Engine engine, std::ostream* out) {
  *out << (engine == Engine::Sqlite ? "Sqlite" : "Postgres");
}

// Gives each test an empty database that can be opened several times. Servers are told apart by
// their own Database objects; what they share is the location, so whatever they know of each other
// has passed through the database.
class SharedDatabase : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::Sqlite) {
      location_ = dir_.file("shared.db");
      return;
    }
    std::string whyNot;
    std::optional<std::string> url = postgresUrl(whyNot);
    // A skip in SetUp also keeps the test body from running, so the body can rely on location_
    // being set.
    if (!url) GTEST_SKIP() << "PostgreSQL tests skipped: " << whyNot;
    // A schema of its own keeps this test apart from the others on the cluster.
    std::string schema = "c_" + backend::randomHex(8);
    backend::openDatabase(*url, 1)->transact(backend::Access::Write, [&](backend::SqlSession& s) {
      s.execute("CREATE SCHEMA " + schema);
    });
    // The schema travels in the address, so each connection opened from it starts with the right
    // search path. The %3D is an encoded equals sign inside the option's value, and an address
    // that already has a query gets & instead of a second question mark.
    location_ = *url + (url->find('?') == std::string::npos ? "?" : "&") +
                "options=-csearch_path%3D" + schema;
  }

  // One server's own view of the database.
  std::unique_ptr<backend::Database> open(int pool = 2) {
    return backend::openDatabase(location_, pool);
  }

  // For the first server of a test. Those that follow use open alone and find the schema in place.
  std::unique_ptr<backend::Database> openMigrated() {
    auto db = open();
    backend::migrate(*db);
    return db;
  }

  TempDir dir_;
  std::string location_;
};

INSTANTIATE_TEST_SUITE_P(Engines, SharedDatabase,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

backend::ApiResponse call(backend::Service& service, const std::string& path, const json& body) {
  backend::ApiRequest request;
  request.method = "POST";
  request.path = path;
  request.body = body.dump();
  // Requests come from one fixed address, which the test below looks for in the stored rate
  // events.
  request.remoteAddress = "203.0.113.9";
  return service.handle(request);
}

// Both services share one fake clock but have separate connections, so a limit kept in one
// server's memory would be missed by the other and show up as a wrong status.
TEST_P(SharedDatabase, LoginAndRecoveryLimitsCountAcrossServers) {
  FakeClock clock(utc(2025, 3, 14, 10, 0, 0));
  Logger log;
  log.setThreshold(LogLevel::Off);
  backend::ServiceSettings settings = backend::parseSettings(testSettings());
  settings.recoveryMailsPerAccount = 2;
  auto dbA = openMigrated();
  auto dbB = open();
  backend::Service a(*dbA, settings, clock, log);
  backend::Service b(*dbB, settings, clock, log);
  ASSERT_EQ(call(a, "/v1/accounts/register",
                 {{"email", "ida@example.com"}, {"password", "secret1"}, {"username", "ida"}})
                .status,
            201);
  auto login = [&](backend::Service& server, const char* password) {
    return call(server, "/v1/accounts/login",
                {{"email", "ida@example.com"}, {"password", password}})
        .status;
  };

  // Three failures (the test settings' limit), spread over both servers.
  EXPECT_EQ(login(a, "wrong-1"), 401);
  EXPECT_EQ(login(b, "wrong-2"), 401);
  EXPECT_EQ(login(a, "wrong-3"), 401);
  // The right password is refused as well, and by the server that saw just one of the three
  // failures. Sixteen minutes later the failures no longer count and the login succeeds.
  EXPECT_EQ(login(b, "secret1"), 429);
  EXPECT_EQ(login(a, "secret1"), 429);
  clock.set(utc(2025, 3, 14, 10, 16, 0));
  EXPECT_EQ(login(b, "secret1"), 200);

  // Recovery mails: the second server knows the first one's mails.
  json recovery = {{"email", "ida@example.com"}, {"titleId", "lumora"}};
  // Four requests alternate between the servers and are all answered 202, although the limit of
  // two lets only two mails into the outbox. The caller cannot tell from the answer that the limit
  // was reached.
  for (backend::Service* server : {&a, &b, &a, &b}) {
    EXPECT_EQ(call(*server, "/v1/accounts/recovery", recovery).status, 202);
  }
  std::int64_t mails = 0;
  dbA->transact(backend::Access::Read, [&](backend::SqlSession& s) {
    mails = backend::sqlInt(s.query("SELECT COUNT(*) FROM mail_outbox")[0][0]);
  });
  EXPECT_EQ(mails, 2);

  // The addresses the limits count are not kept in the clear.
  dbA->transact(backend::Access::Read, [&](backend::SqlSession& s) {
    for (const backend::SqlRow& row : s.query("SELECT subject FROM rate_events")) {
      std::string subject = backend::sqlText(row[0]);
      EXPECT_EQ(subject.find("example.com"), std::string::npos) << subject;
      EXPECT_EQ(subject.find("203.0.113"), std::string::npos) << subject;
    }
  });
}

TEST_P(SharedDatabase, EachOutboxMailIsSentOnceWhenServersDeliverTogether) {
  auto setup = openMigrated();
  constexpr int kMails = 12;
  setup->transact(backend::Access::Write, [](backend::SqlSession& s) {
    for (int i = 0; i < kMails; ++i) {
      s.execute(
          "INSERT INTO mail_outbox (id, recipient, subject, body, created_at) "
          "VALUES (?, 'p@example.com', 'Hi', 'Hello', ?)",
          {"mail" + std::to_string(i), std::int64_t{i}});
    }
  });
  // Slow enough that a second sender reading the same outbox would find the
  // mail still unsent.
  FakeSmtp smtp(std::chrono::milliseconds(40));
  SystemClock clock;
  Logger log;
  log.setThreshold(LogLevel::Off);
  backend::MailSettings mail;
  mail.smtpUrl = smtp.url();
  mail.from = "game@example.com";

  // Members are built in the order they are declared, and each is made from the one before it: the
  // store from the database, the sender from the store. Changing the order of the declarations
  // would use a member before it exists.
  struct Server {
    Server(std::unique_ptr<backend::Database> opened, const backend::MailSettings& mail,
           const Clock& clock, Logger& log)
        : db(std::move(opened)), store(*db), sender(store, mail, clock, log) {}
    std::unique_ptr<backend::Database> db;
    backend::Store store;
    backend::MailSender sender;
  };
  std::vector<std::unique_ptr<Server>> servers;
  for (int i = 0; i < 3; ++i) servers.push_back(std::make_unique<Server>(open(), mail, clock, log));
  std::atomic<int> sent{0};
  std::vector<std::thread> threads;
  for (auto& server : servers) {
    // The pointer is copied into the thread, so the thread does not depend on the loop's variable.
    threads.emplace_back([&, s = server.get()] {
      for (int round = 0; round < 3; ++round) sent += s->sender.deliverPending();
    });
  }
  for (std::thread& t : threads) t.join();

  std::map<std::string, int> received = smtp.messages();
  // The senders' own counts must add up to twelve, and the mail server must have seen twelve ids
  // once each. Either check alone could miss a mail sent twice or reported twice.
  EXPECT_EQ(sent, kMails);
  EXPECT_EQ(received.size(), static_cast<std::size_t>(kMails));
  for (const auto& [id, times] : received) EXPECT_EQ(times, 1) << id << " was sent " << times;
  setup->transact(backend::Access::Read, [](backend::SqlSession& s) {
    EXPECT_EQ(
        backend::sqlInt(s.query("SELECT COUNT(*) FROM mail_outbox WHERE sent_at IS NULL")[0][0]),
        0);
  });
}

// The numbers are plain times: claimMail takes the server's name, the present and the end of the
// claim. The first claim runs from 1000 to 2000, so 1999 is refused and 2000 is already free.
TEST_P(SharedDatabase, AClaimThatRunsOutPassesToAnotherServer) {
  auto db = openMigrated();
  db->transact(backend::Access::Write, [](backend::SqlSession& s) {
    s.execute(
        "INSERT INTO mail_outbox (id, recipient, subject, body, created_at) "
        "VALUES ('m1', 'p@example.com', 'Hi', 'Hello', 1)");
  });
  backend::Store one(*db);
  auto other = open();
  backend::Store two(*other);
  ASSERT_TRUE(one.claimMail("one", 1000, 2000).has_value());
  EXPECT_FALSE(two.claimMail("two", 1999, 3999).has_value());
  // The first server died while sending: once its claim has run out the
  // mail is another server's.
  std::optional<backend::OutboxMail> again = two.claimMail("two", 2000, 4000);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->id, "m1");
  // A failure reported by a server that lost its claim changes nothing.
  one.mailFailed("m1", "one", "too late", 2500);
  // Had the late report counted, the mail would have been due again at 2500 and this claim at 3000
  // would succeed. The second server's claim, good until 4000, still holds it.
  EXPECT_FALSE(one.claimMail("one", 3000, 5000).has_value());
  two.mailFailed("m1", "two", "refused", 4500);
  // The second claim ended at 4000, so what refuses 4499 is the retry time of 4500 given with the
  // failure. At 4500 itself the mail is due.
  EXPECT_FALSE(one.claimMail("one", 4499, 6000).has_value());
  EXPECT_TRUE(one.claimMail("one", 4500, 6000).has_value());
}

TEST_P(SharedDatabase, ServersStartingTogetherOnAnEmptyDatabaseMigrateItOnce) {
  constexpr int kServers = 6;
  std::vector<std::unique_ptr<backend::Database>> dbs;
  // The connections are opened before the threads start, so that the threads compete over the
  // migration alone.
  for (int i = 0; i < kServers; ++i) dbs.push_back(open(1));
  std::atomic<int> ready{0};
  std::vector<std::string> failures(kServers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kServers; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      // Holds the threads until all six are running, so their migrations overlap. The count of
      // spins is bounded, so a thread that starts late cannot hang the test.
      for (int spin = 0; ready < kServers && spin < 1'000'000; ++spin) std::this_thread::yield();
      try {
        backend::migrate(*dbs[i]);
      } catch (const std::exception& e) {
        // An exception leaving a thread would end the whole program. Each thread writes its own
        // element, so no lock is needed, and the texts are checked after the join.
        failures[i] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kServers; ++i) EXPECT_EQ(failures[i], "") << "server " << i;
  dbs[0]->transact(backend::Access::Read, [](backend::SqlSession& s) {
    backend::SqlRows rows = s.query("SELECT version FROM schema_migrations ORDER BY version");
    // As many rows as the latest version, numbered from 1 without gaps, means that no migration
    // was left out or recorded twice.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(backend::latestSchemaVersion()));
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(backend::sqlInt(rows[i][0]), static_cast<std::int64_t>(i + 1));
  });
}

}  // namespace
}  // namespace lumora::testing
