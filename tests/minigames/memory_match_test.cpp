/*
 * Plays the memory card panel in an engine of its own, from paying for a game to the rewards, the
 * cooldown and the daily limit. Two times run separately: engine.advance moves the game's delays,
 * while the fake clock alone moves the cooldown and the day. Diamonds, coins, the last play and
 * the plays used live in the preferences, so they carry over when a test opens the panel again.
 * Scene options are read by the builder and must be set before opening.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <climits>
#include <memory>
#include <utility>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"
#include "lobby/diamond_counter.h"
#include "lobby/lobby_manager.h"
#include "minigames/memory/memory_match_game.h"
#include "scenes/memory_match_panel.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

// The real panel in a scene of its own, on a fake clock at 10:00.
class MemoryMatchTest : public ::testing::Test {
 protected:
  MemoryMatchTest() : engine(options()), logs(engine.log()) {
    auto fake = std::make_unique<FakeClock>();
    // The raw pointer is taken before the clock moves into the engine, which owns it from then on.
    clock = fake.get();
    clock->setLocal(2026, 12, 22, 10, 0, 0);
    engine.setClock(std::move(fake));
    engine.addSystem(std::make_unique<UiSystem>(engine));
    engine.buildTable().add(1, "Panel", [this](Scene& s) {
      SceneObject& root = ui::fill(s, nullptr, "Canvas");
      ui::label(s, &root, "DiamondText", {0, 500}, {200, 50}, "", 30);
      if (withLobby) s.createObject("Lobby").addComponent<LobbyManager>();
      MemoryMatchGame& g = addMemoryMatchPanel(s, &root);
      // One button fewer than the 18 the panel needs.
      if (shortOfCards) g.cardButtons.resize(17);
      g.playCost = playCost;
    });
  }
  ~MemoryMatchTest() override { forget(); }
  // The static references point into the last loaded scene. They are dropped before each open so
  // that the new panel does not meet an old instance, and again at the end, while the engine still
  // exists.
  static void forget() {
    MemoryMatchGame::Instance.reset();
    DiamondCounter::_instance.reset();
    LobbyManager::instance.reset();
  }
  static EngineOptions options() {
    EngineOptions o;
    o.seed = 11;
    o.logLevel = LogLevel::Off;
    return o;
  }
  void open() {
    forget();
    ASSERT_TRUE(engine.loadSceneNow("Panel"));
    engine.frame(1.0 / 60);
    engine.frame(1.0 / 60);
  }
  MemoryMatchGame& game() { return *MemoryMatchGame::Instance; }
  std::string text(const char* name) {
    SceneObject* o = engine.findObject(name);
    if (!o) return "(" + std::string(name) + " not shown)";
    return o->getComponent<TextLabel>()->text;
  }
  // The -1 marks a store in which no diamond count has been written yet.
  int diamonds() { return engine.prefs().getInt("PlayerDiamonds", -1); }
  void wait(double s) { engine.advance(s); }
  // Two cards of one pair whose reward type is `type`, and two of different pairs.
  std::pair<int, int> pairOf(int type, int skip = -1) {
    for (int i = 0; i < MemoryMatchGame::kCards; ++i)
      for (int j = i + 1; j < MemoryMatchGame::kCards; ++j)
        if (game().cardValues[i] == game().cardValues[j] && game().cardRewardTypes[i] == type &&
            game().cardValues[i] != skip)
          return {i, j};
    return {-1, -1};
  }
  // Pairs card 0 with the first card of another value, so card 0 has to be face down when this is
  // used.
  std::pair<int, int> mismatch() {
    for (int j = 1; j < MemoryMatchGame::kCards; ++j)
      if (game().cardValues[0] != game().cardValues[j]) return {0, j};
    return {-1, -1};
  }
  void turn(std::pair<int, int> cards) {
    game().OnCardClick(cards.first);
    game().OnCardClick(cards.second);
  }
  // Finds a diamond pair and a coin pair: the bonus ends the play.
  void win() {
    auto d = pairOf(1);
    turn(d);
    // 1.1 s covers the comparison of the two cards, and the rest the time the reward stays on
    // display; cards turned sooner could be ignored.
    wait(1.1 + game().rewardDisplayTime);
    turn(pairOf(2));
    // The second wait holds two displays, the coin reward and then the bonus, plus the pause
    // before the play ends.
    wait(1.1 + 2 * game().rewardDisplayTime + 3.2);
  }
  void lose() {
    turn(mismatch());
    wait(1.1);
    // The same two cards serve again, because a miss turns them back down. The second miss uses
    // the last of the two attempts, and the extra 2.1 s lets the play close.
    turn(mismatch());
    wait(1.1 + 2.1);
  }

  FakeClock* clock = nullptr;
  bool withLobby = false;
  bool shortOfCards = false;
  int playCost = 1;
  Engine engine;
  LogCapture logs;
};

TEST_F(MemoryMatchTest, AFreshInstallAllowsThreePaidPlaysADay) {
  open();
  EXPECT_EQ(text("MemoryTries"), "Games left today: 3/3");
  EXPECT_EQ(game().playButtonText->text, "Play (1 Gem)");
  EXPECT_NE(engine.findObject("MemoryReady"), nullptr);
  for (int play = 1; play <= 3; ++play) {
    // A fresh store has no count yet and starts from 5, so the first play leaves 4.
    const int before = diamonds() < 0 ? 5 : diamonds();
    ASSERT_TRUE(engine.system<UiSystem>()->tap("MemoryPlay"));
    engine.frame(1.0 / 60);
    ASSERT_TRUE(game().gameActive) << play;
    EXPECT_EQ(diamonds(), before - 1);
    EXPECT_EQ(text("MemoryTries"), fmt::format("Games left today: {}/3", 3 - play));
    EXPECT_EQ(text("MemoryResult"), "Find matching pairs!");
    // Winning avoids the cooldown, so the three plays can follow one another and only the daily
    // limit stops the fourth.
    win();
    EXPECT_FALSE(game().gameActive);
  }
  EXPECT_EQ(text("MemoryCooldown"), "Daily limit");
  EXPECT_EQ(engine.findObject("MemoryReady"), nullptr);
  EXPECT_EQ(engine.prefs().getInt("MM_PlaysToday"), 3);
  game().StartGame();
  EXPECT_EQ(text("MemoryResult"), "No games left today!");
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(MemoryMatchTest, TwoMissesLoseThePlayAndStartAnHourOfCooldown) {
  open();
  game().StartGame();
  lose();
  EXPECT_EQ(text("MemoryResult"), "Out of attempts!");
  EXPECT_FALSE(game().gameActive);
  EXPECT_FALSE(engine.findObject("MemoryCards"));
  EXPECT_EQ(text("MemoryAttempts"), "Attempts: 0/2");
  // Gives the panel time to refresh its cooldown text. It still reads a full hour because this
  // wait does not move the fake clock.
  wait(0.6);
  EXPECT_EQ(text("MemoryCooldown"), "Cooldown: 60:00");
  game().StartGame();
  EXPECT_EQ(text("MemoryResult"), "Come back in 60:00");
  clock->advance(30min);
  wait(0.6);
  EXPECT_EQ(text("MemoryCooldown"), "Cooldown: 30:00");
  // Together with the 30 minutes above this makes 59:59, leaving one second. The next second
  // completes the hour, and a play is allowed exactly then.
  clock->advance(29min + 59s);
  game().StartGame();
  EXPECT_EQ(text("MemoryResult"), "Come back in 00:01");
  clock->advance(1s);
  game().StartGame();
  EXPECT_TRUE(game().gameActive);
}

TEST_F(MemoryMatchTest, ADiamondPairAndACoinPairPayTheirRewardsAndTheBonus) {
  // The payout must come out the same with a LobbyManager in the scene as without one.
  for (bool lobby : {false, true}) {
    withLobby = lobby;
    engine.prefs().setString("MM_LastPlay", "");
    engine.prefs().setInt("Credit", 100);
    engine.prefs().setInt("PlayerDiamonds", 3);
    open();
    game().StartGame();
    turn(mismatch());  // a miss first still leaves the bonus to win
    wait(1.1);
    auto d = pairOf(1);
    turn(d);
    wait(1.1);
    EXPECT_EQ(text("MemoryResult"), "+5 Diamonds!");
    EXPECT_NE(engine.findObject("MemoryReward"), nullptr);
    EXPECT_NE(engine.findObject("DiamondShower"), nullptr);
    wait(game().rewardDisplayTime);
    // A matched card stays locked, unlike a missed one, so its pair cannot be paid twice.
    EXPECT_FALSE(game().cardButtons[static_cast<std::size_t>(d.first)]->interactable);
    turn(pairOf(2));
    wait(1.1);
    EXPECT_EQ(text("MemoryResult"), "+1000 Coins!");
    wait(game().rewardDisplayTime + 0.1);
    EXPECT_EQ(text("MemoryResult"), "Bonus! +15 Diamonds & +5000 Coins");
    EXPECT_TRUE(game().wasSuccessful);
    wait(game().rewardDisplayTime + 3.1);
    EXPECT_FALSE(game().gameActive);
    // 3 held, 1 paid to play, then 5 for the pair and 15 for the bonus: 22.
    EXPECT_EQ(diamonds(), 3 - 1 + 20) << lobby;
    // 1000 for the coin pair and 5000 for the bonus.
    EXPECT_EQ(engine.prefs().getInt("Credit"), 100 + 6000) << lobby;
    EXPECT_EQ(text("MemoryCooldown"), "");
    game().StartGame();  // a won play allows the next at once
    EXPECT_TRUE(game().gameActive);
  }
}

TEST_F(MemoryMatchTest, PayoutsStopAtTheIntMaximum) {
  engine.prefs().setInt("Credit", INT_MAX - 300);
  // Paying for the play leaves INT_MAX - 3, so the first reward of 5 already passes the limit and
  // the bonus is added to a full count.
  engine.prefs().setInt("PlayerDiamonds", INT_MAX - 2);
  open();
  game().StartGame();
  win();
  EXPECT_EQ(engine.prefs().getInt("Credit"), INT_MAX);
  EXPECT_EQ(diamonds(), INT_MAX);
}

TEST_F(MemoryMatchTest, CardsTurnedDuringACompareOrAlreadyUpAreIgnored) {
  open();
  game().StartGame();
  auto miss = mismatch();
  game().OnCardClick(miss.first);
  game().OnCardClick(miss.first);  // already face up
  // The repeated click must not count as the second card, or a card would be matched with itself.
  EXPECT_EQ(game().selectedCardCount, 1);
  game().OnCardClick(miss.second);
  // Any card still face down will do; it is clicked while the other two are being compared.
  int third = -1;
  for (int i = 0; i < MemoryMatchGame::kCards && third < 0; ++i)
    if (!game().faceUp(i)) third = i;
  game().OnCardClick(third);
  EXPECT_FALSE(game().faceUp(third));
  EXPECT_EQ(game().secondCardIndex, miss.second);
  wait(1.1);
  EXPECT_FALSE(game().faceUp(miss.first));
  EXPECT_FALSE(game().faceUp(miss.second));
  EXPECT_EQ(game().attemptsRemaining, 1);
  // The ignored click leaves no trace: the card can be turned again after the comparison.
  EXPECT_TRUE(game().cardButtons[static_cast<std::size_t>(third)]->interactable);
}

TEST_F(MemoryMatchTest, ALaterDayRestoresThePlaysAndOddStoredTimesAreHandled) {
  struct Case {
    const char* lastPlay;
    int used;
    const char* tries;
    const char* cooldown;
    bool warned;
  } cases[] = {
      // Minutes before midnight, opened the next morning.
      {"12/21/2026 11:58:00 PM", 3, "Games left today: 3/3", "", false},
      {"12/22/2026 9:30:00 AM", 1, "Games left today: 2/3", "Cooldown: 30:00", false},
      // A clock set back: the wait is at most the cooldown.
      {"12/22/2026 11:30:00 PM", 1, "Games left today: 2/3", "Cooldown: 60:00", true},
      {"not a time", 1, "Games left today: 2/3", "Cooldown: 60:00", true},
  };
  for (const Case& c : cases) {
    engine.prefs().setString("MM_LastPlay", c.lastPlay);
    engine.prefs().setInt("MM_PlaysToday", c.used);
    // The captured log grows over all cases, so only an increase during this one counts.
    const int warnings = logs.count(LogLevel::Warning);
    open();
    EXPECT_EQ(text("MemoryTries"), c.tries) << c.lastPlay;
    EXPECT_EQ(text("MemoryCooldown"), c.cooldown) << c.lastPlay;
    EXPECT_EQ(logs.count(LogLevel::Warning) > warnings, c.warned) << c.lastPlay;
  }
  game().ResetDailyPlays();
  EXPECT_EQ(text("MemoryTries"), "Games left today: 3/3");
  EXPECT_EQ(engine.prefs().getString("MM_LastPlay", "x"), "");
}

TEST_F(MemoryMatchTest, WithoutDiamondsItAsksForGemsUnlessThePlayIsFree) {
  engine.prefs().setInt("PlayerDiamonds", 0);
  open();
  game().StartGame();
  EXPECT_EQ(text("MemoryResult"), "Need more gems!");
  EXPECT_FALSE(game().gameActive);
  // A refused start uses up none of the day's plays.
  EXPECT_EQ(engine.prefs().getInt("MM_PlaysToday"), 0);
  playCost = 0;
  // The builder copies the cost into the panel, so a new cost takes effect only when the scene is
  // loaded again.
  open();
  game().StartGame();
  EXPECT_TRUE(game().gameActive);
  EXPECT_EQ(diamonds(), 0);
  EXPECT_EQ(game().playButtonText->text, "Play (0 Gem)");
}

TEST_F(MemoryMatchTest, APanelShortOfCardsLogsAnErrorAndNeverPlays) {
  shortOfCards = true;
  open();
  EXPECT_TRUE(logs.contains(LogLevel::Error, "MemoryMatchGame: the panel needs 18 card buttons"));
  game().StartGame();
  EXPECT_FALSE(game().gameActive);
  EXPECT_FALSE(game().playButton->interactable);
  // Still no stored count: the refused start took no payment.
  EXPECT_EQ(diamonds(), -1);
}

}  // namespace
}  // namespace lumora::testing
