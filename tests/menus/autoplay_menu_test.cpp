#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/shell_run.h"
#include "tests/support/temp_dir.h"

namespace {

// The bot through the classic menu, as the program plays it. The run starts
// in the menu: the lobby's path depends on when the backend answers.
TEST(AutoplayMenus, TheBotPlaysTheClassicMenuWithoutAnError) {
  const lumora::testing::TempDir data("lumora-menus-autoplay");
  const auto run = lumora::testing::runShell(std::string(LUMORA_BINARY) +
                                             " --headless --autoplay --scene Menu --seconds 60" +
                                             " --seed 1 --data-dir " + data.str() + " 2>&1");
  const std::string& output = run.output;
  EXPECT_EQ(run.code, 0) << output;
  EXPECT_EQ(output.find("[error]"), std::string::npos) << output;
  for (const char* line :
       {"Autoplay: on the screen menu intro", "Autoplay: on the screen menu machines",
        "Autoplay: back from the machines", "Autoplay: go back to the lobby",
        "Scene 13 \"Menu\" live"})
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  for (const char* shot : {"menu.png", "menu_machines.png"})
    EXPECT_TRUE(std::filesystem::exists(data.path() / "autoplay" / shot)) << shot;
}

}  // namespace
