/*
 * Runs the game binary headless on a timed script that opens the wheel from the lobby, spins it
 * and dumps the shown interface as JSON. The prize named in the log is then compared with the text
 * on the paid segment and with the coin labels, so the log, the wheel and the balance have to
 * agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/shell_run.h"
#include "tests/support/temp_dir.h"

namespace {

using lumora::testing::ShellRun;

ShellRun lumora(const std::string& args) {
  // Standard error joins the output, so the search for error lines sees both streams.
  return lumora::testing::runShell(std::string(LUMORA_BINARY) + " " + args + " 2>&1");
}

// The text of the dumped object whose path ends with the suffix.
std::string textOf(const nlohmann::json& dump, const std::string& suffix) {
  for (const auto& o : dump["objects"]) {
    const std::string path = o["path"];
    if (path.size() >= suffix.size() && path.ends_with(suffix) && o.contains("text"))
      return o["text"];
  }
  // A marker instead of an empty text, so that a failed comparison shows the object was missing.
  return "<absent>";
}

TEST(WheelInTheLobby, TheLobbyButtonOpensTheWheelWhoseSpinPaysTheSegmentUnderThePointer) {
  const lumora::testing::TempDir files("lumora-wheel");
  const std::filesystem::path& dir = files.path();
  const std::string dump = (dir / "after.json").string(), script = (dir / "spin.txt").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before the game reads it.
  std::ofstream(script) << "at 1.5 tap WelcomeClose\n"
                           "at 2 tap WheelButton\n"
                           "at 2.5 tap SpinButton\n"
                           "at 3 tap WheelClose\n"
                           "at 5 shot "
                        << (dir / "mid_spin.png").string()
                        << "\n"
                           "at 9.5 shot "
                        << (dir / "prize.png").string() << "\nat 14 dump " << dump << "\n";
  ShellRun run =
      lumora("--headless --scene Game_Lobby --seed 4 --data-dir " + (dir / "data").string() +
             " --clock 2026-12-23T10:00:00Z --script " + script);
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
  std::smatch paid;
  ASSERT_TRUE(std::regex_search(
      run.output, paid, std::regex(R"(Fortune wheel prize: (\d+) coins from segment (\d+)\.)")))
      << run.output;

  std::ifstream in(dump);
  std::stringstream text;
  text << in.rdbuf();
  // With false a malformed dump gives a discarded value instead of an exception, and the next
  // check prints it.
  auto ui = nlohmann::json::parse(text.str(), nullptr, false);
  ASSERT_FALSE(ui.is_discarded()) << text.str();
  const std::string value = textOf(ui, "Segment" + paid[2].str() + "/Value");
  // The label groups its digits: 5,000 becomes 5000 to match the log.
  std::string digits;
  for (char c : value)
    if (c != ',') digits += c;
  EXPECT_EQ(digits, paid[1].str()) << "paid another segment than the one it shows";
  // Listed only while shown: the close tapped mid-spin was refused.
  EXPECT_EQ(textOf(ui, "WheelPanel/Panel/Side/CoinBox/CoinsText"), value);
  EXPECT_EQ(textOf(ui, "TopBar/CoinBar/CoinText"), value);
  EXPECT_TRUE(textOf(ui, "SpinTimer/TimerText").starts_with("0:59:")) << text.str();
  EXPECT_GT(std::filesystem::file_size(dir / "mid_spin.png"), 10000u);
  EXPECT_GT(std::filesystem::file_size(dir / "prize.png"), 10000u);
}

}  // namespace
