#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct CommandResult {
  int code;
  std::string output;  // stdout and stderr together
};

// ctest runs the tests of this file in parallel: each gets its own store.
std::string testDataDir() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return (std::filesystem::temp_directory_path() /
          ("lumora-cli-test-" + std::to_string(::getpid()) + "-" + test->name()))
      .string();
}

CommandResult lumora(const std::string& args, const std::string& environment = "") {
  std::string dataDir = testDataDir();
  // Arguments that name their own data folder get only that one.
  std::string dataDirOption =
      args.find("--data-dir") == std::string::npos ? " --data-dir " + dataDir : "";
  std::string command =
      environment + std::string(LUMORA_BINARY) + dataDirOption + " " + args + " 2>&1";
  CommandResult run{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) run.output += buf.data();
  int status = ::pclose(pipe);
  std::error_code ignored;
  std::filesystem::remove_all(dataDir, ignored);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

int lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

TEST(LumoraCommandLine, HeadlessRunEndsCleanly) {
  CommandResult run = lumora("--headless --frames 130 --log-level info");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("Lumora stopped after 130 frames"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
}

TEST(LumoraCommandLine, BadOptionsExitTwoWithOneLine) {
  for (const char* args :
       {"--frames 0", "--frames x", "--seconds -2", "--seed -1", "--log-level loud",
        "--scene Nowhere --headless", "--no-such-option",
        "--config /nonexistent/settings.json --headless", "--backend ftp://example --headless",
        "--data-dir '' --headless --frames 1"}) {
    CommandResult run = lumora(args);
    EXPECT_EQ(run.code, 2) << args << ": " << run.output;
    EXPECT_EQ(lines(run.output), 1) << args << ": " << run.output;
    EXPECT_EQ(run.output.rfind("lumora: ", 0), 0u) << run.output;
  }
}

TEST(LumoraCommandLine, AFolderOrStoreInUseElsewhereIsRefusedInOneLine) {
  namespace fs = std::filesystem;
  const fs::path dir = testDataDir();
  struct Case {
    const char* holder;
    const char* message;
  };
  for (Case c : {Case{"another game", "is in use by another running game"},
                 Case{"another program", "prefs.db is locked by another program"}}) {
    SCOPED_TRACE(c.holder);
    fs::create_directories(dir);
    int lockFile = -1;
    sqlite3* db = nullptr;
    if (c.holder == std::string("another game")) {
      // What a running lumora holds on its data folder.
      lockFile = ::open((dir / "lumora.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(::flock(lockFile, LOCK_EX | LOCK_NB), 0);
    } else {
      ASSERT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
    CommandResult run = lumora("--headless --frames 1");
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_EQ(lines(run.output), 1) << run.output;
    EXPECT_EQ(run.output.rfind("lumora: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    if (lockFile >= 0) ::close(lockFile);
    if (db) sqlite3_close(db);
  }
}

TEST(LumoraCommandLine, HelpNamesEveryOption) {
  CommandResult run = lumora("--help");
  EXPECT_EQ(run.code, 0);
  for (const char* option : {"--headless", "--frames", "--seconds", "--scene", "--seed",
                             "--data-dir", "--config", "--backend", "--log-level", "--screenshot"})
    EXPECT_NE(run.output.find(option), std::string::npos) << option;
}

TEST(LumoraCommandLine, HeadlessScreenshotOfTheDemoScene) {
  auto path = std::filesystem::temp_directory_path() / "lumora-cli-demo.png";
  std::filesystem::remove(path);
  CommandResult run =
      lumora("--headless --scene WidgetDemo --frames 5 --screenshot " + path.string());
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_GT(std::filesystem::file_size(path), 10000u);
  std::filesystem::remove(path);

  for (const char* bad : {"--headless --frames 1 --screenshot shot.txt",
                          "--headless --frames 1 --screenshot /nonexistent/dir/shot.png"}) {
    CommandResult refused = lumora(bad);
    EXPECT_EQ(refused.code, 2) << bad << ": " << refused.output;
    EXPECT_EQ(lines(refused.output), 1) << bad << ": " << refused.output;
  }
}

TEST(LumoraCommandLine, WithoutADisplayTheWindowIsRefusedInOneLine) {
  CommandResult run = lumora("--frames 1", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
  EXPECT_EQ(run.code, 1) << run.output;
  EXPECT_EQ(lines(run.output), 1) << run.output;
  EXPECT_NE(run.output.find("--headless"), std::string::npos) << run.output;
}

}  // namespace
