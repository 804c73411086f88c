/*
 * Runs the whole game once with a quit event already queued, then inspects what it left on disk.
 * The test selects SDL's dummy drivers, empties a folder of its own, pushes SDL_QUIT and calls
 * runGame while standard error is captured. Afterwards it reads the two SQLite files read-only for
 * the saved window keys and their integrity, and takes the folder's lock to show that the game let
 * go of it. The event must be queued first, since runGame returns only when the run is over.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game_runner.h"
#include "app/options.h"
#include "engine/data_folder_lock.h"

namespace {

// Joins the first column of the result rows with commas, so a test compares one string. A file
// that cannot be opened or a statement that cannot be prepared gives an empty string, which then
// fails the comparison. The column must not hold NULL, as a string is built straight from the
// pointer.
std::string query(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        out += (out.empty() ? "" : ",") +
               std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // Finalizing the null statement left by a failed prepare does nothing. It has to come before
    // the close, which refuses while a statement is open.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// The whole program's way out through the window's close button: a window
// on SDL's dummy driver, and the close request waiting in SDL's queue.
TEST(WindowClose, TheCloseButtonEndsTheGameWithTheStoreSavedAndTheFolderFree) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("lumora-window-close-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  lumora::GameOptions options;
  options.dataDir = dir.string();
  options.scene = "WidgetDemo";
  // A close request that went unheard ends the run here instead of never.
  options.frames = 1000;

  // The queue must exist before an event can be pushed. SDL counts the starts of a subsystem, so
  // this one is paired with the SDL_QuitSubSystem after the run.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_Event close{};
  close.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  ::testing::internal::CaptureStderr();
  int code = lumora::runGame(options);
  std::string log = ::testing::internal::GetCapturedStderr();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  EXPECT_EQ(code, 0) << log;
  // One frame shows that the queued request ended the run; the limit set above would have reported
  // 1000.
  EXPECT_NE(log.find("Lumora stopped after 1 frames"), std::string::npos) << log;

  std::string prefs = (dir / "prefs.db").string();
  EXPECT_EQ(query(prefs, "SELECT key FROM prefs WHERE key LIKE 'window.%' ORDER BY key"),
            "window.fullscreen,window.height,window.width,window.x,window.y");
  EXPECT_EQ(query(prefs, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query((dir / "backend.db").string(), "PRAGMA integrity_check"), "ok");
  std::string error;
  // The lock is held by a temporary, so it is released again before the folder is removed.
  EXPECT_TRUE(lumora::DataFolderLock::acquire(dir.string(), error)) << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
