#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Each mini-game scene played alone by the bot for two minutes of game time.
TEST(MinigameAutoplay, EachSceneIsPlayedAloneWithoutAnErrorAndCountsItsRounds) {
  struct Case {
    const char* scene;
    const char* game;
  } cases[] = {{"Balloon", "balloon: "},
               {"MainMenu", "runner: "},
               {"Game", "runner: "},
               {"MemoryMatch", "memory match: "}};
  for (const Case& c : cases) {
    auto dataDir = std::filesystem::temp_directory_path() /
                   ("lumora-minigames-" + std::to_string(::getpid()) + "-" + c.scene);
    std::filesystem::remove_all(dataDir);
    std::string command = std::string(LUMORA_BINARY) + " --headless --autoplay --seconds 120 " +
                          "--seed 4 --scene " + c.scene + " --data-dir " + dataDir.string() +
                          " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe)) output += buf.data();
    const int status = ::pclose(pipe);
    std::filesystem::remove_all(dataDir);
    EXPECT_EQ(status, 0) << c.scene << "\n" << output;
    EXPECT_EQ(output.find("[error]"), std::string::npos) << c.scene << "\n" << output;
    const auto at = output.find(c.game);
    ASSERT_NE(at, std::string::npos) << c.scene << "\n" << output;
    EXPECT_GT(std::stol(output.substr(at + std::string(c.game).size())), 0) << c.scene;
  }
}

}  // namespace
