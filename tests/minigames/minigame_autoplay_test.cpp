#include <gtest/gtest.h>

#include <string>

#include "tests/support/shell_run.h"
#include "tests/support/temp_dir.h"

namespace {

struct Case {
  const char* scene;
  const char* game;  // the summary's tally of it
  int seconds;
};

// Plays the scene alone with the bot and checks that it ended well and
// counted at least one round.
void playAlone(const Case& c) {
  const lumora::testing::TempDir data("lumora-minigames");
  const lumora::testing::ShellRun run = lumora::testing::runShell(
      std::string(LUMORA_BINARY) + " --headless --autoplay --seconds " + std::to_string(c.seconds) +
      " --seed 4 --scene " + c.scene + " --data-dir " + data.str() + " 2>&1");
  const std::string& output = run.output;
  EXPECT_EQ(run.code, 0) << c.scene << "\n" << output;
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
