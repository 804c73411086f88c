/*
 * Checks, with two processes, that DataFolderLock gives a folder to one holder at a time. A forked
 * child takes the lock and reports through a pipe; the parent is refused, kills the child, takes
 * the lock itself, moves it to another owner and frees it by leaving that owner's scope.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "engine/data_folder_lock.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;

TEST(DataFolderLock, OneHolderAtATimeAndAKilledHolderLetsGo) {
  fs::path dir = fs::temp_directory_path() / ("lumora-lock-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  // The parent must not try the lock before the child has it, so it blocks on this pipe until the
  // child reports.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto held = DataFolderLock::acquire(dir.string(), error);
    char byte = held ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::pause();  // until killed
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 'y');

  std::string error;
  EXPECT_FALSE(DataFolderLock::acquire(dir.string(), error));
  EXPECT_EQ(error, "the data folder " + dir.string() + " is in use by another running game");

  // A holder that dies without cleaning up leaves no stale lock behind.
  ::kill(child, SIGKILL);
  // kill() can return before the child is gone, so the child is reaped before the next attempt.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  auto mine = DataFolderLock::acquire(dir.string(), error);
  ASSERT_TRUE(mine) << error;

  // The lock holds within one process too, and moves with its owner.
  EXPECT_FALSE(DataFolderLock::acquire(dir.string(), error));
  {
    DataFolderLock moved = std::move(*mine);
    // Destroying the moved-from object must not free the lock, which now belongs to moved.
    mine.reset();
    EXPECT_FALSE(DataFolderLock::acquire(dir.string(), error));
  }
  EXPECT_TRUE(DataFolderLock::acquire(dir.string(), error));

  EXPECT_FALSE(DataFolderLock::acquire((dir / "missing" / "folder").string(), error));
  EXPECT_NE(error.find("cannot make the lock file"), std::string::npos) << error;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lumora
