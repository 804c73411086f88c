// Plays the scene walk (scene_walk.txt) with the lumora binary: every scene
// of the build table is reached by taps from a fresh start and left back to
// the lobby. The log says which scenes went live after which tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "scenes/build_table.h"
#include "tests/support/shell_run.h"
#include "tests/support/temp_dir.h"

namespace {

// Rows of all runs share one list. Comparing a row's fileLine with a run's fileLine tells whether
// the row comes after the start of that run.
struct Row {
  int index = -1;
  std::string name;
  bool dev = false;                // a developer scene: it need not lead back
  int fileLine = 0;                // of its 'scene' line
  std::vector<std::string> lives;  // the scenes its lines expect, in order
};

// One scene going live, expected after a step of the run (0: before any).
struct Live {
  std::string scene;
  int afterStep = 0;
  int fileLine = 0;
  int row = -1;
};

// The three step lists grow together, one entry for each driver line. The log counts steps from 1,
// so step k is found at index k - 1.
struct WalkRun {
  std::string name;
  std::string options;
  int fileLine = 0;
  std::vector<std::string> script;  // driver lines; step k is script line k + 1
  std::vector<int> stepFileLine;    // the walk's line of each step
  std::vector<int> stepRow;         // the row each step belongs to (-1: before the first)
  std::vector<Live> lives;
  double length = 0;  // game time of the last step
};

// An empty error means the walk was read to its end. Otherwise it names the first bad line, and
// reading stopped there.
struct Walk {
  std::string options;
  std::vector<WalkRun> runs;
  std::vector<Row> rows;
  std::string error;
};

// Blank input gives an empty string. For " a b " the first and last kept positions are 1 and 3, so
// the length is 3 - 1 + 1 = 3. Carriage returns are cut too, so files with Windows line ends read
// the same.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  const auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The test reads the walk as scripts/gallery does; shots keep their moment
// and take no picture.
Walk readWalk(const std::string& path) {
  Walk walk;
  std::ifstream in(path);
  if (!in) {
    walk.error = "cannot read " + path;
    return walk;
  }
  std::string raw;
  int number = 0;
  double at = 0;
  // Captures the line counter by reference, so a message names the line being read at the time of
  // the failure.
  auto fail = [&](const std::string& why) {
    walk.error = path + ":" + std::to_string(number) + ": " + why;
  };
  while (walk.error.empty() && std::getline(in, raw)) {
    ++number;
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trim(line.substr(space));
    if (word == "options") {
      walk.options = rest;
    } else if (word == "run") {
      const auto cut = rest.find(' ');
      WalkRun run;
      run.name = rest.substr(0, cut);
      run.options = cut == std::string::npos ? "" : rest.substr(cut);
      run.fileLine = number;
      walk.runs.push_back(run);
      // Each run is a new process with its own clock, so its times start again from zero.
      at = 0;
    } else if (word == "scene" || word == "devscene") {
      // Text after a bar is ignored. For example, "4 Some Name | note" gives index 4 and the name
      // "Some Name"; without a bar the whole rest is used.
      const std::string head = trim(rest.substr(0, rest.find('|')));
      const auto cut = head.find(' ');
      // The comma expression records the error first and then returns the walk.
      if (walk.runs.empty() || cut == std::string::npos) return fail("a scene outside a run"), walk;
      Row row;
      row.index = std::stoi(head.substr(0, cut));
      row.name = trim(head.substr(cut));
      row.dev = word == "devscene";
      row.fileLine = number;
      walk.rows.push_back(row);
    } else if (word == "live") {
      if (walk.runs.empty()) return fail("a live outside a run"), walk;
      WalkRun& run = walk.runs.back();
      const int row = int(walk.rows.size()) - 1;
      // A live before the run's first scene belongs to none.
      const bool inRun = row >= 0 && walk.rows[row].fileLine > run.fileLine;
      run.lives.push_back({rest, int(run.script.size()), number, inRun ? row : -1});
      if (inRun) walk.rows[row].lives.push_back(rest);
    } else if (word.size() > 1 && word[0] == '+') {
      if (walk.runs.empty()) return fail("an action outside a run"), walk;
      WalkRun& run = walk.runs.back();
      // The walk gives waits between lines while the driver takes absolute times: +1.5 followed by
      // +2 puts the second action at 3.5. The wait is added before shots are skipped, so later
      // actions keep their time.
      at += std::stod(word.substr(1));
      const std::string action = rest.substr(0, rest.find(' '));
      // Leaving before the pushes below keeps skipped lines out of the numbering, so step numbers
      // in the log still match the lists.
      if (action == "shot" || action == "picture") continue;
      std::ostringstream s;
      s.precision(3);
      s << std::fixed << "at " << at << " " << rest;
      run.script.push_back(s.str());
      run.stepFileLine.push_back(number);
      const int row = walk.rows.empty() ? -1 : int(walk.rows.size()) - 1;
      run.stepRow.push_back(row >= 0 && walk.rows[row].fileLine > run.fileLine ? row : -1);
      run.length = at;
    } else {
      fail("unknown line '" + word + "'");
    }
  }
  return walk;
}

// Read once, on the first call. That call may come while the tests are being registered, before
// any test body can report an error, so a failure is kept in the walk and asserted later.
const Walk& theWalk() {
  static const Walk walk = readWalk(SCENE_WALK_FILE);
  return walk;
}

using lumora::testing::ShellRun;

ShellRun play(const WalkRun& run) {
  // A new directory for each run gives the game empty data to start from. It lives until this
  // function returns, after the game has ended.
  const lumora::testing::TempDir dir("lumora-walk-" + run.name);
  const auto script = dir.path() / "walk.txt";
  {
    // The inner block closes the file, so the script is fully written before the game opens it.
    std::ofstream out(script);
    for (const std::string& line : run.script) out << line << "\n";
  }
  // A limit of unscaled time, so that a game that stops its clock cannot hold the run.
  const std::string command =
      std::string("SDL_AUDIODRIVER=dummy ") + LUMORA_BINARY + " --headless --data-dir " +
      dir.file("data") + " --script " + script.string() + " --seconds " +
      std::to_string(2 * run.length + 30) + " " + theWalk().options + " " + run.options + " 2>&1";
  // A run whose last step is at 40 s gets a limit of 2 * 40 + 30 = 110 s. Error output is merged
  // into the same text, so the caller sees log lines from both streams.
  return lumora::testing::runShell(command);
}

std::string rowName(const Walk& walk, int row) {
  if (row < 0) return "the start";
  const Row& r = walk.rows[static_cast<std::size_t>(row)];
  return "scene " + std::to_string(r.index) + " \"" + r.name + "\"";
}

// Compares the walk with the build table in both directions without starting the game: rows must
// name real scenes, and each scene must have a row.
TEST(SceneWalk, EveryBuiltSceneHasARowThatReachesItAndLeadsBackToTheLobby) {
  const Walk& walk = theWalk();
  ASSERT_EQ(walk.error, "");
  lumora::BuildTable table;
  lumora::registerScenes(table);
  std::set<int> walked;
  for (const Row& row : walk.rows) {
    // A missing entry ends the test here, because the next check reads its name.
    const lumora::BuildTable::Entry* entry = table.find(row.index);
    ASSERT_NE(entry, nullptr) << "line " << row.fileLine << ": no scene " << row.index;
    EXPECT_EQ(entry->name, row.name) << "line " << row.fileLine;
    // The insertion reports false when the index was already there, which exposes a second row for
    // one scene. It comes before the lobby is skipped, so the lobby counts as walked too.
    EXPECT_TRUE(walked.insert(row.index).second) << "line " << row.fileLine << ": a second row";
    // The lobby is reached by the row of "Startup", whose loading screen leads there.
    if (row.name == "Game_Lobby") continue;
    EXPECT_NE(std::find(row.lives.begin(), row.lives.end(), row.name), row.lives.end())
        << "line " << row.fileLine << ": the row never expects " << row.name << " to go live";
    if (!row.dev) {
      EXPECT_TRUE(!row.lives.empty() && row.lives.back() == "Game_Lobby")
          << "line " << row.fileLine << ": the row of " << row.name
          << " does not end back in the lobby";
    }
  }
  for (const auto& entry : table.entries())
    EXPECT_TRUE(walked.count(entry.index))
        << "scene " << entry.index << " \"" << entry.name << "\" has no row in the walk";
}

// The parameter is the name of a run, which is looked up again in the walk.
class SceneWalkRun : public ::testing::TestWithParam<std::string> {};

TEST_P(SceneWalkRun, EveryTapLandsAndTheScenesGoLiveInTheWalksOrder) {
  const Walk& walk = theWalk();
  ASSERT_EQ(walk.error, "");
  const WalkRun* found = nullptr;
  for (const WalkRun& r : walk.runs)
    if (r.name == GetParam()) found = &r;
  ASSERT_NE(found, nullptr);
  const WalkRun& run = *found;
  const ShellRun game = play(run);
  EXPECT_EQ(game.code, 0) << game.output;

  // Which scenes went live after which step; taps that missed; errors.
  static const std::regex liveLine(R"re(^\[info\] Scene (\d+) "([^"]*)" live at)re");
  // The latest step line tells which step the game has reached, and a scene that goes live is
  // credited to that step.
  static const std::regex stepLine(R"(^\[info\] script:(\d+): )");
  static const std::regex missLine(R"(^\[warning\] script(:(\d+))?: (.*))");
  std::vector<Live> seen;
  int step = 0;
  std::istringstream lines(game.output);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, liveLine)) {
      seen.push_back({m[2], step});
    } else if (std::regex_search(line, m, stepLine)) {
      step = std::stoi(m[1]);
    } else if (std::regex_search(line, m, missLine)) {
      // A warning without a step number is reported as belonging to the start. With one, the step
      // leads back to its walk line and its row.
      const int at = m[2].matched ? std::stoi(m[2]) : 0;
      const int fileLine = at > 0 ? run.stepFileLine[static_cast<std::size_t>(at - 1)] : 0;
      ADD_FAILURE() << rowName(walk, at > 0 ? run.stepRow[static_cast<std::size_t>(at - 1)] : -1)
                    << ", walk line " << fileLine << ": " << m[3];
    } else if (line.rfind("[error]", 0) == 0) {
      ADD_FAILURE() << "logged: " << line;
    }
  }

  std::string order;
  for (const Live& s : seen) order += " → " + s.scene;
  // Scenes are compared by position. The loop ends at the first difference, since one missing or
  // extra scene would shift the rest and repeat the failure.
  for (std::size_t i = 0; i < run.lives.size(); ++i) {
    const Live& want = run.lives[i];
    if (i >= seen.size()) {
      ADD_FAILURE() << rowName(walk, want.row) << ", walk line " << want.fileLine << ": \""
                    << want.scene << "\" never went live; the run saw" << order;
      break;
    }
    const Live& got = seen[i];
    // A scene may go live later than its step because loading takes time, but not earlier. If step
    // 4 is wanted, going live after step 6 passes and after step 3 fails.
    if (got.scene != want.scene || got.afterStep < want.afterStep) {
      ADD_FAILURE() << rowName(walk, want.row) << ", walk line " << want.fileLine << ": \""
                    << want.scene << "\" was to go live after step " << want.afterStep << ", but \""
                    << got.scene << "\" went live after step " << got.afterStep << "; the run saw"
                    << order;
      break;
    }
  }
  // Too few scenes were already reported in the loop, so this looks just for extra ones at the
  // end.
  EXPECT_LE(seen.size(), run.lives.size())
      << "scenes the walk does not expect; the run saw" << order;
}

// An unreadable file yields no runs and so no run tests. The build table test still fails with the
// reason.
std::vector<std::string> runNames() {
  std::vector<std::string> names;
  for (const WalkRun& r : theWalk().runs) names.push_back(r.name);
  return names;
}

// Run names become test names, so they have to be unique and made of characters that GoogleTest
// accepts there.
INSTANTIATE_TEST_SUITE_P(Walk, SceneWalkRun, ::testing::ValuesIn(runNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
