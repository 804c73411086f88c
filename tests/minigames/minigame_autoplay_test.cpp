#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Case {
  const char* scene;
  const char* game;  // the summary's tally of it
  int seconds;
};

// Plays the scene alone with the bot and checks that it ended well and
// counted at least one round.
void playAlone(const Case& c) {
  std::string dirName = c.scene;
  std::erase(dirName, '\'');
  std::replace(dirName.begin(), dirName.end(), ' ', '_');
  auto dataDir = std::filesystem::temp_directory_path() /
                 ("lumora-minigames-" + std::to_string(::getpid()) + "-" + dirName);
  std::filesystem::remove_all(dataDir);
  std::string command = std::string(LUMORA_BINARY) + " --headless --autoplay --seconds " +
                        std::to_string(c.seconds) + " --seed 4 --scene " + c.scene +
                        " --data-dir " + dataDir.string() + " 2>&1";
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

// Each mini-game scene played alone by the bot for two minutes of game time.
TEST(MinigameAutoplay, EachSceneIsPlayedAloneWithoutAnErrorAndCountsItsRounds) {
  for (const Case& c : {Case{"Balloon", "balloon: ", 120}, Case{"MainMenu", "runner: ", 120},
                        Case{"Game", "runner: ", 120}, Case{"MemoryMatch", "memory match: ", 120}})
    playAlone(c);
}

// Each bonus scene for a minute: long enough for a whole bonus, which then
// goes on to where it returns.
TEST(BonusAutoplay, EachBonusSceneIsPlayedAloneWithoutAnErrorAndCountsItsRounds) {
  for (const Case& c :
       {Case{"ZombieBonus", "zombie bonus: ", 60}, Case{"ZombieBonus2", "zombie bonus: ", 60},
        Case{"Pinata", "pinata: ", 60}, Case{"'Zizur Mini'", "card bonus: ", 60},
        Case{"CardBonus", "card bonus: ", 60}})
    playAlone(c);
}

}  // namespace
