// Pieces of the backend that the service tests do not reach through the API:
// the settings file, the schema versions, what reaches logs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/database.h"
#include "backend/migrations.h"
#include "backend/settings.h"
#include "backend/time_text.h"
#include "tests/server/test_support.h"

namespace lumora::backend {
namespace {

using nlohmann::json;

TEST(Settings, ReadsOverTheDefaults) {
  ServiceSettings s = parseSettings(json::parse(R"({
    "titleId": "t1", "statistics": {"CoinsRanking": "last", "Wins": "max"},
    "passwordHash": {"opsLimit": 3, "memLimitKiB": 16}, "sessionHours": 2,
    "mail": {"smtpUrl": "smtp://mail:25", "from": "game@example.com"}})"));
  EXPECT_EQ(s.titleId, "t1");
  // The given map replaces the default one instead of being merged into it: the defaults hold
  // TopSpinners as well, so a merge would give three entries here.
  EXPECT_EQ(s.statistics.size(), 2u);
  EXPECT_EQ(s.statistics.at("Wins"), Aggregation::Max);
  EXPECT_EQ(s.passwordCost.opsLimit, 3u);
  // The file counts in KiB and the setting in bytes, so 16 becomes 16384.
  EXPECT_EQ(s.passwordCost.memLimitBytes, 16u * 1024);
  EXPECT_EQ(s.sessionLifetime, std::chrono::hours(2));
  EXPECT_EQ(s.mail.from, "game@example.com");
  // The recovery lifetime is not in the text above, so it keeps its default of one hour.
  EXPECT_EQ(s.recoveryLifetime, std::chrono::hours(1));

  ServiceSettings defaults = parseSettings(json::object());
  EXPECT_EQ(defaults.statistics.at("CoinsRanking"), Aggregation::Last);
  EXPECT_EQ(defaults.statistics.at("TopSpinners"), Aggregation::Max);
}

// Covers each kind of refusal: a top level that is no object, unknown members at the top and
// nested, zero and negative numbers, a number written as a string, an unknown aggregation and a
// malformed statistic name. A memLimitKiB of 1 is refused although it is positive, so its lower
// bound lies above that.
TEST(Settings, RefusesWhatItCannotUse) {
  const char* bad[] = {
      R"([1])",
      R"({"unknown": 1})",
      R"({"sessionHours": 0})",
      R"({"sessionHours": -4})",
      R"({"sessionHours": "24"})",
      R"({"statistics": {"X": "sum"}})",
      R"({"statistics": {"X": 1}})",
      R"({"statistics": {"bad name": "max"}})",
      R"({"passwordHash": {"opsLimit": 0}})",
      R"({"passwordHash": {"memLimitKiB": 1}})",
      R"({"mail": {"smtp": "x"}})",
  };
  for (const char* text : bad) {
    EXPECT_THROW(parseSettings(json::parse(text)), SettingsError) << text;
  }
}

// The large values sit at the edges of integer types. 4294967297 is 2^32 + 1 and would be cut to 1
// in 32 bits; 18446744073709551615 is 2^64 - 1 and would turn into -1 when signed;
// 18014398509481984 KiB is 2^54, and times 1024 that is 2^64, which wraps to 0. The last two
// cases, zero and a fraction, must be refused with the same kind of message.
TEST(Settings, NumbersOutOfRangeNameTheirField) {
  struct Case {
    const char* text;
    const char* field;
  };
  // Each would overflow or be cut short on its way into a duration or a count.
  const Case cases[] = {
      {R"({"sessionHours": 9223372036854775807})", "'sessionHours'"},
      {R"({"loginFailuresPerAccount": 4294967297})", "'loginFailuresPerAccount'"},
      {R"({"recoveryWindowSeconds": 18446744073709551615})", "'recoveryWindowSeconds'"},
      {R"({"passwordHash": {"memLimitKiB": 18014398509481984}})", "'passwordHash.memLimitKiB'"},
      {R"({"http": {"connectionsPerAddress": 0}})", "'http.connectionsPerAddress'"},
      {R"({"http": {"readTimeoutMs": 1.5}})", "'http.readTimeoutMs'"},
  };
  for (const Case& c : cases) {
    try {
      parseSettings(json::parse(c.text));
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const SettingsError& e) {
      // The message has to carry the full dotted name, so that a nested member such as
      // http.readTimeoutMs can be found in the file, and the permitted range with it.
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("from 1 to"), std::string::npos) << e.what();
    }
  }
}

TEST(Settings, SessionCacheAndPreparedStatementsAreRead) {
  ServiceSettings defaults = parseSettings(json::object());
  EXPECT_EQ(defaults.sessionCacheAge, std::chrono::milliseconds(2000));
  EXPECT_FALSE(defaults.preparedStatements);
  ServiceSettings s =
      parseSettings(json::parse(R"({"sessionCacheMs": 0, "preparedStatements": true})"));
  // Zero is a valid cache age, unlike zero session hours, so the lower bound is not the same for
  // all numbers. The upper end is tested with 60001, and preparedStatements takes a real boolean,
  // not 1.
  EXPECT_EQ(s.sessionCacheAge, std::chrono::milliseconds(0));
  EXPECT_TRUE(s.preparedStatements);
  for (const char* bad : {R"({"sessionCacheMs": -1})", R"({"sessionCacheMs": 60001})",
                          R"({"sessionCacheMs": "2000"})", R"({"preparedStatements": 1})"}) {
    EXPECT_THROW(parseSettings(json::parse(bad)), SettingsError) << bad;
  }
}

TEST(Settings, FileErrorsNameTheFile) {
  testing::TempDir dir;
  struct Case {
    const char* content;
    const char* says;
  };
  const Case cases[] = {
      {R"({"bodyLimitBytes": 99999999999})", "'bodyLimitBytes' must be a whole number"},
      {R"({"titleId": "x",})", "not valid JSON"},
      {nullptr, "nests deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    std::string path = dir.file("settings.json");
    // A null content stands for a text built here: 100 nested arrays inside the outer object, 101
    // levels against a limit of 64. The brackets balance, so the text is valid JSON and depth
    // alone is the ground for refusal.
    std::string content =
        c.content ? c.content
                  : R"({"titleId": )" + std::string(100, '[') + std::string(100, ']') + "}";
    testing::writeFile(path, content);
    try {
      loadSettingsFile(path);
      ADD_FAILURE() << content << " was accepted";
    } catch (const SettingsError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(path)) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(Migrations, RunOnceAndRefuseANewerDatabase) {
  testing::TempDir dir;
  auto db = openDatabase(dir.file("m.db"), 1);
  migrate(*db);
  // The second run finds the versions recorded by the first and must neither fail nor apply them
  // again.
  migrate(*db);
  EXPECT_EQ(schemaVersion(*db), latestSchemaVersion());
  // Recording a version one above the latest makes the database look as if a newer program had
  // written it. migrate must then throw instead of working on a schema it does not know.
  db->transact(Access::Write, [](SqlSession& s) {
    s.execute("INSERT INTO schema_migrations (version, applied_at) VALUES (?, 0)",
              {std::int64_t{latestSchemaVersion() + 1}});
  });
  EXPECT_THROW(migrate(*db), DatabaseError);
}

// Only the part between the user's colon and the @ is replaced. An address without a password and
// a plain file path come back unchanged, so reports still say which database is meant.
TEST(Database, PasswordsInAddressesAreHiddenFromReports) {
  EXPECT_EQ(redactLocation("postgresql://game:hunter2@db:5432/lumora"),
            "postgresql://game:***@db:5432/lumora");
  EXPECT_EQ(redactLocation("postgresql://game@db/lumora"), "postgresql://game@db/lumora");
  EXPECT_EQ(redactLocation("/var/lib/lumora.db"), "/var/lib/lumora.db");
}

// A database in memory lives in its one connection: what is written there
// must be what is read.
TEST(Database, AnInMemorySqliteDatabaseReadsWhatItWrote) {
  auto db = openDatabase(":memory:", 1);
  migrate(*db);
  db->transact(Access::Write, [](SqlSession& s) {
    s.execute("INSERT INTO schema_migrations (version, applied_at) VALUES (9999, 0)");
  });
  // Declared outside the transaction so that the rows can be checked after it has ended.
  SqlRows rows;
  db->transact(Access::Read, [&](SqlSession& s) {
    rows = s.query("SELECT COUNT(*) FROM schema_migrations WHERE version = 9999");
  });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(sqlInt(rows[0][0]), 1);
}

// Commits only append to the write-ahead log; its pages reach the database
// file by a checkpoint, which must go on while the database stays open
// although no commit runs one itself.
TEST(Database, SqliteCopiesItsLogIntoTheFileWhileOpen) {
  testing::TempDir dir;
  std::string path = dir.file("log.db");
  auto db = openDatabase(path, 2);
  db->transact(Access::Write,
               [](SqlSession& s) { s.execute("CREATE TABLE filler (n BIGINT, text TEXT)"); });
  // Measures the main file alone; the write-ahead log is a separate file beside it, so growth here
  // means that pages were copied over.
  auto fileSize = [&] { return std::filesystem::file_size(path); };
  std::uintmax_t before = fileSize();
  // About 2,000 pages of 4 KiB, over several commits.
  for (int commit = 0; commit < 4; ++commit) {
    // The 500 inserts share one transaction, so the log receives them as a single commit.
    db->transact(Access::Write, [&](SqlSession& s) {
      for (int i = 0; i < 500; ++i)
        s.execute("INSERT INTO filler VALUES (?, ?)", {i, std::string(4000, 'x')});
    });
  }
  // Waits at most 500 times 10 ms, about five seconds, and stops early once the file has grown
  // enough. The rows hold 4 x 500 x 4000 = 8,000,000 bytes of text and the threshold is 4,194,304,
  // so about half of the log has to arrive, not all of it.
  for (int i = 0; i < 500 && fileSize() < before + (4u << 20); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(fileSize(), before + (4u << 20));
}

TEST(TimeText, MonthPeriodsTurnAtMidnightUtc) {
  using testing::utc;
  // One second separates this time from the next one, yet they belong to different months and
  // years.
  EXPECT_EQ(monthPeriod(utc(2025, 12, 31, 23, 59, 59)), "2025-12");
  EXPECT_EQ(monthPeriod(utc(2026, 1, 1)), "2026-01");
  EXPECT_EQ(monthPeriod(utc(2024, 2, 29, 12)), "2024-02");
  EXPECT_EQ(parseIsoUtc("2025-03-01T18:04:05.5Z"),
            utc(2025, 3, 1, 18, 4, 5) + std::chrono::milliseconds(500));
  // A space in place of the T and a missing Z are refused with an empty result, not read as some
  // default time.
  EXPECT_FALSE(parseIsoUtc("2025-03-01 18:04").has_value());
  EXPECT_FALSE(parseIsoUtc("soon").has_value());
}

}  // namespace
}  // namespace lumora::backend
