#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/shell_run.h"
#include "tests/support/temp_dir.h"

namespace {

struct GameRun {
  int code = -1;
  std::string output;
  // The run's data folder, removed with the run; what a test reads from it
  // (screenshots, the store) stays while the run is in scope.
  std::unique_ptr<lumora::testing::TempDir> data;
};

GameRun lumora(const std::string& args, const std::string& environment = "") {
  // ctest runs these in parallel: each run gets its own data folder.
  GameRun run;
  run.data = std::make_unique<lumora::testing::TempDir>("lumora-e2e");
  lumora::testing::ShellRun shell = lumora::testing::runShell(
      environment + LUMORA_BINARY + " --data-dir " + run.data->str() + " " + args + " 2>&1");
  run.code = shell.code;
  run.output = std::move(shell.output);
  return run;
}

TEST(Autoplay, PlaysThroughTheKitScreensWithoutAnErrorAndEndsWithASummary) {
  // From the kit's intro: the way through the game's lobby depends on when
  // the backend answers, so it would make this run differ from one machine to
  // the next.
  GameRun run = lumora("--headless --autoplay --scene Intro --seconds 60 --seed 3");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
  for (const char* line :
       {"Lumora started in scene 24 'Intro'", "Autoplay: on the screen kit intro",
        "Autoplay: on the screen kit lobby", "Autoplay: on the screen kit machine",
        "Autoplay: spin", "Autoplay summary: "})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  // "Autoplay summary: A actions, S spins, ..."
  auto at = run.output.find(" actions, ");
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_GT(std::stol(run.output.substr(at + 10)), 0) << "the machine was never spun";
}

long long number(std::string text) {
  std::erase(text, ',');
  return std::stoll(text);
}

TEST(Autoplay, FromAFreshStartItsLoggedCoinChangesAddUpToTheStoredBalance) {
  GameRun run = lumora("--headless --autoplay --seconds 180 --seed 7", "TZ=Europe/Berlin ");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
  for (const char* line : {"Autoplay: claim the daily reward", "| screen ", "| themed machine ",
                           "[info] Autoplay balance chain: PlayerDiamonds: "})
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
  // Every logged change of "Credit", from the start, gives what is stored at
  // the end.
  std::smatch m;
  const std::regex chain(
      R"(\[info\] Autoplay balance chain: Credit: ([0-9,]+) at the start .* stored ([0-9,]+): adds up)");
  ASSERT_TRUE(std::regex_search(run.output, m, chain)) << run.output;
  long long balance = number(m[1]);
  const long long stored = number(m[2]);
  const std::regex change(R"(Autoplay: Credit ([+-])([0-9,]+) on [^\n]*, now ([0-9,]+))");
  int changes = 0;
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), change), end; it != end;
       ++it, ++changes) {
    balance += ((*it)[1] == "+" ? 1 : -1) * number((*it)[2]);
    EXPECT_EQ(balance, number((*it)[3])) << (*it)[0];
  }
  EXPECT_GE(changes, 2) << "the bot hardly played";
  EXPECT_EQ(balance, stored);
}

TEST(Autoplay, WithoutADisplayPlainLumoraLetsTheBotPlayHeadlessAndSavesAScreenshot) {
  GameRun run = lumora("", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Autoplay summary: "), std::string::npos) << run.output;
  auto at = run.output.find("Final screenshot: ");
  ASSERT_NE(at, std::string::npos) << run.output;
  std::string path = run.output.substr(at + 18, run.output.find('\n', at) - at - 18);
  EXPECT_GT(std::filesystem::file_size(path), 10000u) << path;
}

TEST(Autoplay, PlaysAlongsideAScriptThatDumpsAndShootsTheScreen) {
  lumora::testing::TempDir files("lumora-e2e-files");
  const std::string dump = files.file("ui.json"), shot = files.file("shot.png");
  const std::string script = files.file("look.txt");
  std::ofstream(script) << "at 4 dump " << dump << "\nat 7 shot " << shot << "\n";
  GameRun run = lumora("--headless --autoplay --seconds 9 --seed 3 --script " + script);
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Autoplay summary: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("script:2: shot"), std::string::npos) << run.output;
  std::ifstream in(dump);
  std::stringstream text;
  text << in.rdbuf();
  auto ui = nlohmann::json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(ui.is_object()) << text.str();
  // By four seconds the start-up screen has led to the lobby.
  EXPECT_EQ(ui["scene"]["name"], "Game_Lobby") << ui["scene"];
  EXPECT_GT(ui["objects"].size(), 10u);
  EXPECT_GT(std::filesystem::file_size(shot), 10000u);
}

}  // namespace
