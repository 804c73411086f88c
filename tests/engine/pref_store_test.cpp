#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/pref_store.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;

class PrefStoreTest : public ::testing::Test {
 protected:
  PrefStoreTest() {
    dir = fs::temp_directory_path() /
          ("lumora-prefs-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    log.setThreshold(LogLevel::Off);
  }
  ~PrefStoreTest() override { fs::remove_all(dir); }
  std::string file() const { return (dir / "prefs.db").string(); }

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
  PrefStore store(file(), log);
  EXPECT_TRUE(capture.contains(LogLevel::Error, "could not be read"));
  EXPECT_TRUE(store.persistent());
  EXPECT_FALSE(store.hasKey("Credit"));
  store.setInt("Credit", 5);
  EXPECT_TRUE(store.save());

  int aside = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find("prefs.db.unreadable-") == 0) ++aside;
  EXPECT_EQ(aside, 1);
  PrefStore reopened(file(), log);
  EXPECT_EQ(reopened.getInt("Credit"), 5);
}

TEST_F(PrefStoreTest, EmptyPathKeepsTheStoreInMemory) {
  PrefStore store("", log);
  store.setInt("x", 1);
  EXPECT_TRUE(store.save());
  EXPECT_FALSE(store.persistent());
}

}  // namespace
}  // namespace lumora
