#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The bot through the lobby's settings and the classic menu, as the program
// plays them.
TEST(AutoplayMenus, TheBotPlaysTheSettingsAndTheClassicMenuWithoutAnError) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("lumora-menus-autoplay-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string command = std::string(LUMORA_BINARY) + " --headless --autoplay --seconds 90" +
                              " --seed 5 --data-dir " + dir.string() + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) output += buf.data();
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_EQ(output.find("[error]"), std::string::npos) << output;
  for (const char* line :
       {"Autoplay: on the screen lobby settings", "Autoplay: switch the music",
        "Autoplay: close the settings", "Autoplay: on the screen menu intro",
        "Autoplay: on the screen menu machines", "Autoplay: back from the machines",
        "Autoplay: go back to the lobby", "Scene 13 \"Menu\" live"})
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  for (const char* shot : {"settings.png", "menu.png", "menu_machines.png"})
    EXPECT_TRUE(std::filesystem::exists(dir / "autoplay" / shot)) << shot;
  std::filesystem::remove_all(dir);
}

}  // namespace
