/*
 * Tests PrefStore against real SQLite files, in a fresh folder for each test. Most tests write
 * through one store, close it or kill its process, then open the file again, since only a second
 * store shows what reached the disk. Others prepare a file the store did not write, such as
 * garbage, odd tables or one locked by another process, and check whether it is used, moved aside
 * or left alone. Log lines are checked with LogCapture, which has to exist before the store opens,
 * because much is reported during opening.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "engine/log.h"
#include "engine/pref_store.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named after the process and the test, so that runs side by side
// do not share a prefs.db. The logger's threshold is Off, but a LogCapture still sees its lines.
class PrefStoreTest : public ::testing::Test {
 protected:
  PrefStoreTest() {
    dir = fs::temp_directory_path() /
          ("lumora-prefs-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    log.setThreshold(LogLevel::Off);
  }
  // Runs after the test body, when the stores, being locals there, are already closed.
  ~PrefStoreTest() override { fs::remove_all(dir); }
  std::string file() const { return (dir / "prefs.db").string(); }
  // Counts the names that begin with the prefix: find() must return 0, and each true adds 1 to n.
  int filesMovedAside() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
      n += entry.path().filename().string().find("prefs.db.unreadable-") == 0;
    return n;
  }

  fs::path dir;
  Logger log;
};

TEST_F(PrefStoreTest, ReadsWritesAndTypes) {
  PrefStore store(file(), log);
  EXPECT_EQ(store.getInt("Credit", 1000), 1000);
  EXPECT_EQ(store.getString("Name"), "");
  store.setInt("Credit", 2500);
  store.setFloat("LevelBar1", 0.25f);
  store.setString("Name", "Ada");
  EXPECT_EQ(store.getInt("Credit"), 2500);
  EXPECT_FLOAT_EQ(store.getFloat("Credit"), 2500.0f);  // an int read as a float
  EXPECT_EQ(store.getInt("Name", -1), -1);             // other mismatches give the default
  EXPECT_FLOAT_EQ(store.getFloat("LevelBar1"), 0.25f);
  EXPECT_TRUE(store.hasKey("Name"));
  store.deleteKey("Name");
  EXPECT_FALSE(store.hasKey("Name"));
  EXPECT_TRUE(store.save());
  store.deleteAll();
  EXPECT_FALSE(store.hasKey("Credit"));
}

// SIGKILL runs no destructors, so the save that comes with closing a store cannot help here.
// Whatever the parent reads back was put there by save() itself.
TEST_F(PrefStoreTest, SaveIsDurableAgainstAKilledProcess) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Logger quiet;
    quiet.setThreshold(LogLevel::Off);
    PrefStore store(file(), quiet);
    store.setInt("Credit", 123456);
    store.setString("lastDate", "2026-12-22");
    store.save();
    store.setInt("Credit", 999);  // written after the save: may be lost
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Makes sure that the signal ended the child; had it reached _exit(1), the test would prove
  // nothing about a kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL);

  PrefStore reopened(file(), log);
  EXPECT_EQ(reopened.getInt("Credit"), 123456);
  EXPECT_EQ(reopened.getString("lastDate"), "2026-12-22");
}

TEST_F(PrefStoreTest, ChangesSurviveAReopenAndDeletionsToo) {
  {
    PrefStore store(file(), log);
    store.setInt("a", 1);
    store.setInt("b", 2);
    store.save();
    // Deleted after the save, so only the save on closing can carry this to the file.
    store.deleteKey("a");
  }  // closing saves
  PrefStore store(file(), log);
  EXPECT_FALSE(store.hasKey("a"));
  EXPECT_EQ(store.getInt("b"), 2);
}

TEST_F(PrefStoreTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
  {
    std::ofstream garbage(file(), std::ios::binary);
    garbage << std::string(8192, '\x5a');
  }
  LogCapture capture(log);
  // The garbage has no SQLite header. The store renames the file, starts a new one in its place
  // and is persistent from then on, as the reopen below confirms.
  PrefStore store(file(), log);
  EXPECT_TRUE(capture.contains(LogLevel::Error, "could not be read"));
  EXPECT_TRUE(store.persistent());
  EXPECT_FALSE(store.hasKey("Credit"));
  store.setInt("Credit", 5);
  EXPECT_TRUE(store.save());

  EXPECT_EQ(filesMovedAside(), 1);
  PrefStore reopened(file(), log);
  EXPECT_EQ(reopened.getInt("Credit"), 5);
}

// Holds prefs.db in another process the way a second writer in exclusive
// mode would, until told to let go.
class FileHolder {
 public:
  // Returns once the child has reported whether it got the lock, so holding() is settled from the
  // start. If a pipe cannot be made there is no child, and holding() stays false.
  explicit FileHolder(const std::string& file) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      sqlite3* db = nullptr;
      // Opened after the fork, in the child alone, because an SQLite connection must not be
      // carried across a fork.
      sqlite3_open(file.c_str(), &db);
      int rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                            nullptr);
      char byte = rc == SQLITE_OK ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      (void)!::read(release_[0], &byte, 1);
      ::usleep(300 * 1000);  // lets go a little after being told
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      // In exclusive locking mode a COMMIT keeps the file lock, so it is the close that frees it.
      sqlite3_close(db);
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent's write end is closed by now, so if the child dies early the read returns 0 and
    // does not block.
    holding_ = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  // Tells the child first: it sits in a read until the byte comes, and waitpid would otherwise
  // never return.
  ~FileHolder() {
    letGo();
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool holding() const { return holding_; }
  // Returns at once, while the child keeps the lock for about 300 ms more. Later calls do nothing,
  // as the descriptor is then -1. The byte is needed: the child holds its own copy of the write
  // end, so closing this one would not end its read.
  void letGo() {
    if (release_[1] < 0) return;
    char byte = 'x';
    (void)!::write(release_[1], &byte, 1);
    ::close(release_[1]);
    release_[1] = -1;
  }

 private:
  pid_t pid_ = -1;
  // The child reads from the first, the parent writes to the second.
  int release_[2] = {-1, -1};
  bool holding_ = false;
};

TEST_F(PrefStoreTest, AFileLockedByAnotherProgramIsWaitedForAndNeverMovedAside) {
  {
    // Puts 77 in the file, saved on closing, so that the last check can tell it from the 1 set
    // while locked.
    PrefStore store(file(), log);
    store.setInt("Credit", 77);
  }
  {
    FileHolder holder(file());
    ASSERT_TRUE(holder.holding());
    LogCapture capture(log);
    // Opened while the child holds the file, this store gives up waiting and goes on in memory: it
    // accepts a set, but save() reports failure.
    PrefStore store(file(), log);
    EXPECT_TRUE(store.locked());
    EXPECT_FALSE(store.persistent());
    EXPECT_NE(store.problem().find("prefs.db is locked by another program"), std::string::npos)
        << store.problem();
    EXPECT_EQ(capture.count(LogLevel::Error), 0) << "the owner reports it";
    EXPECT_EQ(filesMovedAside(), 0);
    store.setInt("Credit", 1);
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(capture.contains(LogLevel::Error, "changes are not saved"));

    // Let go while the next store is waiting: it opens the file after all.
    holder.letGo();
    auto start = std::chrono::steady_clock::now();
    PrefStore waited(file(), log);
    // The child lets go about 300 ms after being told, so a store that opened much sooner cannot
    // have waited for it. The limit of 200 leaves room for the time lost before start was read.
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_FALSE(waited.locked());
    EXPECT_TRUE(waited.persistent());
    EXPECT_EQ(waited.getInt("Credit"), 77);
  }
  // Checked again after both stores have closed, as closing must not move the file either.
  EXPECT_EQ(filesMovedAside(), 0);
}

// Rows and values that this store never writes itself but a file may hold:
// each is read exactly, skipped with a warning or refused with a reason,
// never wrapped, truncated or left unexplained.
TEST_F(PrefStoreTest, OddFilesAndValuesAreHandledOneByOne) {
  // The length is given because a plain C string would end at the NUL and leave just "a".
  const std::string nulKey("a\0b", 3);
  struct Case {
    const char* name;
    const char* sql;  // run on a fresh file before the store opens it
    // For rows that SQL text cannot express; null where sql is enough.
    std::function<void(sqlite3*)> setup;
    bool movedAside;
    const char* logged;  // a line the store writes on opening, if any
    std::function<void(PrefStore&)> check;
  };
  const Case cases[] = {
      {"a row without a key",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY, value);"
       "INSERT INTO prefs VALUES (NULL, 5), ('Credit', 10)",
       nullptr, false, "skipped a row of table prefs that has no key",
       [](PrefStore& s) { EXPECT_EQ(s.getInt("Credit"), 10); }},
      {"a table of other columns", "CREATE TABLE prefs (name TEXT, value, extra)", nullptr, true,
       "its table prefs has the wrong shape: columns (name, value, extra)",
       [](PrefStore& s) { EXPECT_TRUE(s.persistent()); }},
      {"a key that is not the primary key", "CREATE TABLE prefs (key TEXT, value)", nullptr, true,
       "wrong shape", nullptr},
      {"a view in place of the table", "CREATE VIEW prefs AS SELECT 1 AS key, 2 AS value", nullptr,
       true, "it holds a view named prefs, not a table", nullptr},
      {"an integer beyond 32 bits",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
       "INSERT INTO prefs VALUES ('Credit', 5000000000), ('Low', -2147483649)",
       nullptr, false, "key 'Credit' holds 5000000000, beyond a 32-bit int",
       [](PrefStore& s) {
         // 5000000000 is above the int limit of 2147483647 and -2147483649 is one below the lowest
         // int. Both give the caller's default; wrapping to 32 bits would have turned the first
         // into 705032704. Read as a float, the same row still works.
         EXPECT_EQ(s.getInt("Credit", -1), -1);
         EXPECT_EQ(s.getInt("Low", 7), 7);
         EXPECT_FLOAT_EQ(s.getFloat("Credit"), 5e9f);
         EXPECT_TRUE(s.hasKey("Credit"));
       }},
      {"a real beyond a float",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
       "INSERT INTO prefs VALUES ('Big', 1e300), ('Inf', 9e999)",
       nullptr, false, "key 'Big' holds 1e+300, beyond a float",
       [](PrefStore& s) {
         // 1e300 is beyond the float limit of about 3.4e38 and gives the default. SQLite reads
         // 9e999 as infinity, which a float can hold, so that one is returned.
         EXPECT_EQ(s.getFloat("Big", -1), -1);
         EXPECT_EQ(s.getFloat("Inf"), std::numeric_limits<float>::infinity());
       }},
      {"a value left NULL, as a NaN was once stored",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
       "INSERT INTO prefs VALUES ('LevelBar1', NULL)",
       nullptr, false, "skipped key 'LevelBar1' of table prefs: it holds no value",
       [](PrefStore& s) {
         // The skipped row counts as absent, so the default applies whatever type is asked for.
         EXPECT_FALSE(s.hasKey("LevelBar1"));
         EXPECT_EQ(s.getString("LevelBar1", "none"), "none");
       }},
      {"a key with a NUL byte",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
       "INSERT INTO prefs VALUES ('a', 1)",
       [&](sqlite3* db) {
         sqlite3_stmt* st = nullptr;
         sqlite3_prepare_v2(db, "INSERT INTO prefs VALUES (?1, 2)", -1, &st, nullptr);
         // Bound with its length of 3, so the NUL and the b after it reach the table. Cut at the
         // NUL, this key would clash with the row 'a' already there.
         sqlite3_bind_text(st, 1, nulKey.data(), 3, SQLITE_TRANSIENT);
         sqlite3_step(st);
         sqlite3_finalize(st);
       },
       false, "skipped key 'a\\0b' of table prefs: keys cannot hold a NUL byte",
       [](PrefStore& s) { EXPECT_EQ(s.getInt("a"), 1) << "not overwritten by the longer key"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also removes the file moved aside by the case before, so that the count below is 0 or 1 for
    // this case alone.
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
      if (c.setup) c.setup(db);
      // Closed before the store opens the file, so that this connection cannot get in its way.
      sqlite3_close(db);
    }
    LogCapture capture(log);
    PrefStore store(file(), log);
    EXPECT_EQ(filesMovedAside(), c.movedAside ? 1 : 0);
    if (c.logged) {
      bool found = false;
      // Searches lines of any level, as a skipped row and a file moved aside need not be logged
      // alike.
      for (const auto& line : capture.lines())
        found = found || line.text.find(c.logged) != std::string::npos;
      EXPECT_TRUE(found) << "no line with: " << c.logged;
    }
    if (c.check) c.check(store);
  }
}

TEST_F(PrefStoreTest, WhatTheFileCannotHoldIsRefusedAndTheRestIsKeptExactly) {
  const std::string nulKey("a\0b", 3);
  const std::string nulValue("x\0y", 3);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID;"
                     "INSERT INTO prefs VALUES ('Credit', 5000000000)",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  {
    LogCapture capture(log);
    PrefStore store(file(), log);
    store.setFloat("LevelBar1", 0.5f);
    // The refused write must leave the earlier 0.5 in place, both in this store and in the file.
    store.setFloat("LevelBar1", std::nanf(""));
    store.setInt(nulKey, 3);
    // The ban on NUL bytes is for keys: a value keeps all three of its bytes, as the reopened
    // store shows.
    store.setString("Name", nulValue);
    store.setFloat("Far", -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(capture.contains(LogLevel::Error,
                                 "refused to write NaN under key 'LevelBar1'; it keeps its value"));
    EXPECT_TRUE(capture.contains(LogLevel::Error,
                                 "refused to write key 'a\\0b': keys cannot hold a NUL byte"));
    EXPECT_FLOAT_EQ(store.getFloat("LevelBar1"), 0.5f);
    EXPECT_FALSE(store.hasKey("a"));
    EXPECT_TRUE(store.save());
  }
  PrefStore reopened(file(), log);
  EXPECT_FLOAT_EQ(reopened.getFloat("LevelBar1"), 0.5f);
  EXPECT_FALSE(reopened.hasKey("a"));
  EXPECT_EQ(reopened.getString("Name"), nulValue);
  EXPECT_EQ(reopened.getFloat("Far"), -std::numeric_limits<float>::infinity());
  // A save of other keys leaves the wide number as it was.
  EXPECT_FLOAT_EQ(reopened.getFloat("Credit"), 5e9f);
  // Still too wide for an int after the save, so the row was neither cut down nor dropped.
  EXPECT_EQ(reopened.getInt("Credit", -1), -1);
}

TEST_F(PrefStoreTest, EmptyPathKeepsTheStoreInMemory) {
  PrefStore store("", log);
  store.setInt("x", 1);
  // A store in memory reports a save as done, unlike a locked one, so it takes persistent() to
  // learn whether anything goes to disk.
  EXPECT_TRUE(store.save());
  EXPECT_FALSE(store.persistent());
}

}  // namespace
}  // namespace lumora
