/*
 * Starts the built program once for each bonus scene, collects its printed output and checks three
 * things: a zero exit status, no error line, and a round count above zero.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Each bonus scene played alone by the bot for a minute of game time: long
// enough for a whole bonus, which then goes on to where it returns.
TEST(BonusAutoplay, EachBonusSceneIsPlayedAloneWithoutAnErrorAndCountsItsRounds) {
  struct Case {
    const char* scene;
    const char* game;
  } cases[] = {{"ZombieBonus", "zombie bonus: "},
               {"ZombieBonus2", "zombie bonus: "},
               {"Pinata", "pinata: "},
               {"'Zizur Mini'", "card bonus: "},
               {"CardBonus", "card bonus: "}};
  for (const Case& c : cases) {
    std::string dirName = c.scene;
    // The directory goes into the command unquoted, so quotes and spaces must go.
    std::erase(dirName, '\'');
    std::replace(dirName.begin(), dirName.end(), ' ', '_');
    // The process id keeps simultaneous test runs apart.
    auto dataDir = std::filesystem::temp_directory_path() /
                   ("lumora-bonus-" + std::to_string(::getpid()) + "-" + dirName);
    std::filesystem::remove_all(dataDir);
    std::string command = std::string(LUMORA_BINARY) + " --headless --autoplay --seconds 60 " +
                          "--seed 4 --scene " + c.scene + " --data-dir " + dataDir.string() +
                          " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe)) output += buf.data();
    // Waits for the program to end before its directory is removed.
    const int status = ::pclose(pipe);
    std::filesystem::remove_all(dataDir);
    EXPECT_EQ(status, 0) << c.scene << "\n" << output;
    EXPECT_EQ(output.find("[error]"), std::string::npos) << c.scene << "\n" << output;
    const auto at = output.find(c.game);
    ASSERT_NE(at, std::string::npos) << c.scene << "\n" << output;
    // Parses the number that follows the first marker.
    EXPECT_GT(std::stol(output.substr(at + std::string(c.game).size())), 0) << c.scene;
  }
}

}  // namespace
