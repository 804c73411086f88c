/*
 * Runs the built program as a child process through the shell and judges it by exit code, printed
 * text and the files it leaves. A run normally gets a data folder named after the process and the
 * test, which is deleted afterwards, so runs do not see each other's stored state. Refusals are
 * expected to be a single line: code 2 for bad arguments or a store in use, code 1 when no window
 * can open. Scripted runs are checked through the JSON dumps they write.
 */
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
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/scene.h"
#include "scenes/build_table.h"
#include "tests/support/shell_run.h"

namespace {

// stdout and stderr together.
using CommandResult = lumora::testing::ShellRun;

// ctest runs the tests of this file in parallel: each gets its own store.
std::string testDataDir() {
  // The process id separates tests running in parallel, and the test's name separates tests that
  // share one process.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return (std::filesystem::temp_directory_path() /
          ("lumora-cli-test-" + std::to_string(::getpid()) + "-" + test->name()))
      .string();
}

// The environment text goes directly in front of the program's path, so it must end with a space.
// It can hold variable assignments or a wrapping command such as "timeout 60 ". The function
// shares its name with the namespace, but a name before :: is not looked up among functions, so
// lumora::testing still resolves.
CommandResult lumora(const std::string& args, const std::string& environment = "") {
  std::string dataDir = testDataDir();
  // Arguments that name their own data folder get only that one.
  std::string dataDirOption =
      args.find("--data-dir") == std::string::npos ? " --data-dir " + dataDir : "";
  CommandResult run = lumora::testing::runShell(environment + std::string(LUMORA_BINARY) +
                                                dataDirOption + " " + args + " 2>&1");
  std::error_code ignored;
  // Deleted after every run, so a second call in the same test starts with an empty store. The
  // error code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(dataDir, ignored);
  return run;
}

int lines(const std::string& s) {
  // Counts newlines, so a last line without one is not counted, and empty output gives 0.
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// A folder of its own for the files of one test.
class Scratch {
 public:
  Scratch() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("lumora-cli-files-" + std::to_string(::getpid()) + "-" + test->name());
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Without text nothing is written and only the path comes back, for a file that the program
  // itself is to create.
  std::string file(const std::string& name, const std::string& text = {}) const {
    std::string path = (dir_ / name).string();
    if (!text.empty()) std::ofstream(path) << text;
    return path;
  }
  static nlohmann::json json(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a missing or broken file gives a discarded value instead of a throw.
    // objectAt answers that with null, because such a value is not an object.
    return nlohmann::json::parse(text.str(), nullptr, false);
  }

 private:
  std::filesystem::path dir_;
};

// The result points into `dump`, so the dump must stay alive while it is used. Null means that no
// object has exactly this path.
const nlohmann::json* objectAt(const nlohmann::json& dump, const std::string& path) {
  if (!dump.is_object() || !dump.contains("objects")) return nullptr;
  for (const auto& o : dump["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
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
        "--script /nonexistent/script.txt --headless", "--script / --headless",
        "--dump-ui /nonexistent/dir/ui.json --headless", "--clock 2024-10-27T00:00:50 --headless",
        "--clock 2024-10-27T00:00:50Z --clock-file /tmp/clock --headless",
        "--clock-file /nonexistent/clock --headless", "--data-dir '' --headless --frames 1"}) {
    // The rows cover values out of range, unknown names and unreadable paths, as well as a clock
    // time without a zone and two clock sources given together. Each must be refused with code 2,
    // not run with a default.
    CommandResult run = lumora(args);
    EXPECT_EQ(run.code, 2) << args << ": " << run.output;
    EXPECT_EQ(lines(run.output), 1) << args << ": " << run.output;
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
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
    // Made again for each case, because the run at the end of the previous one deleted the folder.
    fs::create_directories(dir);
    int lockFile = -1;
    sqlite3* db = nullptr;
    // Compared as a std::string, since two const char pointers would compare addresses and not
    // text.
    if (c.holder == std::string("another game")) {
      // What a running lumora holds on its data folder.
      lockFile = ::open((dir / "lumora.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      // The lock belongs to this open file, so the child, which opens the file for itself, finds
      // it taken. LOCK_NB makes the call fail at once instead of waiting, and O_CLOEXEC keeps the
      // descriptor from being passed on to the child.
      ASSERT_EQ(::flock(lockFile, LOCK_EX | LOCK_NB), 0);
    } else {
      ASSERT_EQ(sqlite3_open((dir / "prefs.db").c_str(), &db), SQLITE_OK);
      // The transaction is left open on purpose: it holds SQLite's exclusive lock until the
      // connection is closed below.
      ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
    CommandResult run = lumora("--headless --frames 1");
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_EQ(lines(run.output), 1) << run.output;
    EXPECT_EQ(run.output.rfind("lumora: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // Closing comes after the run, since it is what releases the lock.
    if (lockFile >= 0) ::close(lockFile);
    if (db) sqlite3_close(db);
  }
}

TEST(LumoraCommandLine, HelpNamesEveryOption) {
  CommandResult run = lumora("--help");
  EXPECT_EQ(run.code, 0);
  for (const char* option : {"--headless", "--frames", "--seconds", "--scene", "--seed",
                             "--data-dir", "--config", "--backend", "--log-level", "--screenshot",
                             "--autoplay", "--script", "--dump-ui", "--clock", "--clock-file"})
    EXPECT_NE(run.output.find(option), std::string::npos) << option;
}

TEST(LumoraCommandLine, HeadlessScreenshotOfTheDemoScene) {
  Scratch files;
  const std::string path = files.file("demo.png");
  CommandResult run = lumora("--headless --scene WidgetDemo --frames 5 --screenshot " + path);
  EXPECT_EQ(run.code, 0) << run.output;
  ASSERT_TRUE(std::filesystem::exists(path)) << run.output;
  // A rough sign that something was drawn: PNG compresses a picture of one plain colour very
  // strongly.
  EXPECT_GT(std::filesystem::file_size(path), 10000u);

  // The first name has an extension that is not accepted, the second a folder that does not exist.
  for (const char* bad : {"--headless --frames 1 --screenshot shot.txt",
                          "--headless --frames 1 --screenshot /nonexistent/dir/shot.png"}) {
    CommandResult refused = lumora(bad);
    EXPECT_EQ(refused.code, 2) << bad << ": " << refused.output;
    EXPECT_EQ(lines(refused.output), 1) << bad << ": " << refused.output;
  }
}

TEST(LumoraCommandLine, WithoutADisplayTheWindowIsRefusedInOneLine) {
  Scratch files;
  std::string script = files.file("look.txt", "at 1 quit\n");
  // A run that asks for its own limits or outputs is not turned into the bot's.
  for (std::string args :
       {std::string("--frames 1"), "--script " + script, "--dump-ui " + files.file("ui.json")}) {
    // Clears both display variables, and SDL's driver choice as well, since a driver such as dummy
    // would let the window open without a display. The code is 1 here because the arguments
    // themselves are valid.
    CommandResult run = lumora(args, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
    EXPECT_EQ(run.code, 1) << args << ": " << run.output;
    EXPECT_EQ(lines(run.output), 1) << run.output;
    EXPECT_NE(run.output.find("--headless"), std::string::npos) << run.output;
  }
}

TEST(LumoraCommandLine, AnUnknownSceneIsRefusedWithEveryIndexAndName) {
  // The expected list comes from the same registration the program uses, so a newly added scene is
  // checked without a change here.
  lumora::BuildTable table;
  lumora::registerScenes(table);
  // One is looked up as a name and the other as an index; both must give the same kind of refusal.
  for (const char* scene : {"nosuch", "99"}) {
    CommandResult run = lumora(std::string("--headless --scene ") + scene);
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_EQ(lines(run.output), 1) << run.output;
    EXPECT_NE(run.output.find(std::string("no scene '") + scene + "'"), std::string::npos)
        << run.output;
    for (const auto& entry : table.entries()) {
      std::string listed = std::to_string(entry.index) + " " + entry.name;
      EXPECT_NE(run.output.find(listed), std::string::npos) << listed << "\n" << run.output;
    }
  }
}

TEST(LumoraCommandLine, AScriptTapsTheWidgetDemoAndTheDumpShowsIt) {
  Scratch files;
  // The button is tapped once by its full path and once by its bare name, and the count of 2 at
  // the end shows that both ways reach it.
  std::string script = files.file("taps.txt",
                                  "# two taps on Spin\n"
                                  "at 0.5 tap Canvas/Controls/SpinButton\n"
                                  "at 1 tap SpinButton\n");
  std::string dump = files.file("ui.json");
  // Nothing else ends this run: a fault would keep it going.
  CommandResult run = lumora(
      "--headless --scene WidgetDemo --script " + script + " --dump-ui " + dump, "timeout 60 ");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[warning]"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("script:3: tap SpinButton"), std::string::npos) << run.output;
  // Without limits a scripted headless run ends after the frame of its last action.
  EXPECT_NE(run.output.find("Lumora stopped after 60 frames"), std::string::npos) << run.output;
  nlohmann::json ui = Scratch::json(dump);
  EXPECT_EQ(ui["scene"]["name"], "WidgetDemo") << ui;
  const nlohmann::json* count = objectAt(ui, "Canvas/Controls/PressCount");
  ASSERT_TRUE(count) << ui;
  EXPECT_EQ((*count)["text"], "Pressed 2 times");
}

TEST(LumoraCommandLine, AScriptPlaysInAWindowOnTheWallClockToo) {
  Scratch files;
  std::string dump = files.file("ui.json");
  // The dump comes 0.3 s after the tap, so the new count has been drawn by then, and the script's
  // own quit ends the run because no limit is given.
  std::string script =
      files.file("window.txt", "at 0.3 tap SpinButton\nat 0.6 dump " + dump + "\nat 0.7 quit\n");
  // SDL's dummy video driver opens a window that shows nowhere.
  CommandResult run = lumora("--scene WidgetDemo --script " + script,
                             "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 ");
  EXPECT_EQ(run.code, 0) << run.output;
  nlohmann::json ui = Scratch::json(dump);
  const nlohmann::json* count = objectAt(ui, "Canvas/Controls/PressCount");
  ASSERT_TRUE(count) << run.output;
  EXPECT_EQ((*count)["text"], "Pressed 1 times");
}

TEST(LumoraCommandLine, AMalformedScriptStopsTheProgramBeforeItStarts) {
  Scratch files;
  struct Case {
    const char* script;
    const char* line;
  };
  const Case cases[] = {
      {"at 1 tap A\nat soon tap B\n", "script:2: the time 'soon'"},
      {"\n# nothing\nat 1 fly\n", "script:3: unknown action 'fly'"},
      {"at 1 shot /nonexistent/dir/a.png\n", "script:1: shot /nonexistent/dir/a.png: no folder"},
  };
  for (const Case& c : cases) {
    std::string script = files.file("bad.txt", c.script);
    CommandResult run = lumora("--headless --scene WidgetDemo --script " + script);
    EXPECT_EQ(run.code, 2) << c.script << run.output;
    EXPECT_EQ(lines(run.output), 1) << run.output;
    EXPECT_EQ(run.output.rfind(c.line, 0), 0u) << run.output;
  }
}

TEST(LumoraCommandLine, TheClockStartsWhereToldAndRunsWithGameTimeInTheZoneOfTz) {
  Scratch files;
  std::string before = files.file("before.json"), after = files.file("after.json");
  // The clock starts 1.5 s before 02:00 summer time. At 1 s it shows 01:59:59.5. At 2 s, with the
  // stalled hour added, it would be 03:00:00.5, but Berlin sets its clocks back from 03:00 to
  // 02:00 that night, so it reads 02:00:00.5 with the offset +01:00.
  std::string script = files.file("clock.txt", "at 1 dump " + before +
                                                   "\n"
                                                   "at 1.2 stall 3600\n"
                                                   "at 2 dump " +
                                                   after + "\n");
  // The stall moves the clock by an hour but counts as one frame of --seconds.
  CommandResult run = lumora("--headless --scene WidgetDemo --seconds 3 --script " + script +
                                 " --clock 2024-10-27T01:59:58.5+02:00",
                             "TZ=Europe/Berlin ");
  EXPECT_EQ(run.code, 0) << run.output;
  std::string first = Scratch::json(before).value("clock", "");
  std::string second = Scratch::json(after).value("clock", "");
  // The first 20 characters run up to the point before the fraction, whose digits are left out of
  // the comparison. With three of those digits, the zone offset starts at position 23.
  EXPECT_EQ(first.substr(0, 20), "2024-10-27T01:59:59.") << first;
  EXPECT_EQ(first.substr(23), "+02:00") << first;
  EXPECT_EQ(second.substr(0, 20), "2024-10-27T02:00:00.") << second;
  EXPECT_EQ(second.substr(23), "+01:00") << second;
}

}  // namespace
