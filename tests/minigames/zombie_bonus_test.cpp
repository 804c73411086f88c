/*
 * Plays the zombie bonus, three small reels with a few free spins, and compares its payments with
 * wins worked out separately from the strips. A spin's length is the static
 * SpriteMovingMini::RandomValue, which the tests read or set before they press the button, so the
 * symbols it stops on are known in advance. Other tests skip the reels, write tags into the
 * detectors and call PatternCheck directly. The last one checks, with the full scene table, that
 * two slot machines lead into the bonuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "minigames/zombie/zombie_mini_manager.h"
#include "scenes/bonus_scenes.h"
#include "scenes/build_table.h"
#include "themed/detector.h"
#include "themed/sprite_moving.h"
#include "themed/zombie_game_manager.h"

namespace lumora::testing {
namespace {

// The pay-row tag of each mini reel after a spin of r steps, worked out
// from the strips by hand: the reel starts from its rest place after its
// first step, so r - 2 long steps and 33 short ones count, and every stop
// leaves the strip a whole number of symbols down.
const char* const kStrips[3][10] = {{"1", "3", "2", "5", "4", "1", "2", "3", "4", "5"},
                                    {"2", "5", "1", "4", "3", "3", "1", "5", "2", "4"},
                                    {"3", "1", "4", "2", "5", "2", "4", "1", "5", "3"}};
// Counts in short steps: a long step is six of them, and a strip of ten symbols is 60. For r = 62
// that is 60 * 6 + 33 = 393, which leaves 33 after whole strips and so symbol 5. The strips show
// 1, 3 and 2 there, and the win is 6000.
int expectedWin(int r) {
  const int quarterSteps = (r - 2) * 6 + 33;
  const int symbol = (quarterSteps % 60) / 6;
  int sum = 0;
  for (const auto& strip : kStrips) sum += std::stoi(strip[symbol]);
  return sum * 1000;
}

class ZombieBonusTest : public ::testing::Test {
 protected:
  ZombieBonusTest() : engine(options()), logs(engine.log()) {
    // Empty scenes to return to. Their indices matter, because the manager holds its way back as
    // an index.
    engine.buildTable().add(1, "Game_Lobby", [](Scene&) {});
    engine.buildTable().add(2, "BellNZurudud", [](Scene&) {});
    engine.buildTable().add(6, "Zombie", [](Scene&) {});
    engine.buildTable().add(kZombieBonusIndex, kZombieBonusName, buildZombieBonus);
    engine.buildTable().add(kZombieBonus2Index, kZombieBonus2Name, buildZombieBonus2);
    // Statics that outlive a scene: a known balance to measure the wins against, and a value other
    // than 0 so that its reset can be seen.
    ZombieGameManager::amount = 1000;
    ZombieGameManager::miniloadvalue = 0.5f;
  }
  ~ZombieBonusTest() override { ZombieGameManager::amount = 0; }
  static EngineOptions options() {
    EngineOptions o;
    o.seed = 11;
    o.logLevel = LogLevel::Off;
    return o;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
  }
  ZombieMiniManager& start(const char* scene) {
    EXPECT_TRUE(engine.loadSceneNow(scene));
    step();
    return *engine.findComponent<ZombieMiniManager>();
  }
  bool buttonShown(ZombieMiniManager& m) { return m.bttns && m.bttns->shownInHierarchy(); }
  void press() { engine.findObject("SpinButton")->getComponent<Button>()->onPress.raise(); }
  // Plays every free spin, at most 40 s each; returns the step count of each.
  std::vector<int> playAll(const std::string& until) {
    std::vector<int> steps;
    for (int f = 0; f < 60 * 40 * 7 && engine.activeSceneName() != until; ++f) {
      // Looked up every frame, since the last spin ends in another scene, which has no such
      // manager.
      auto* m = engine.findComponent<ZombieMiniManager>();
      if (m && buttonShown(*m) && m->freespins > 0) {
        // Read before the press, because this is the step count the coming spin uses.
        steps.push_back(SpriteMovingMini::RandomValue);
        press();
      }
      step();
    }
    return steps;
  }

  Engine engine;
  LogCapture logs;
};

TEST_F(ZombieBonusTest, EverySpinPaysItsThreeSymbolsAndTheLastPaysTheMenuBalances) {
  engine.prefs().setInt("NewAllGold", 500);
  engine.prefs().setInt("Gems", 7);
  ZombieMiniManager& m = start(kZombieBonusName);
  EXPECT_EQ(ZombieGameManager::miniloadvalue, 0);
  // Copied, because m is gone once the bonus has left for the next scene.
  const int spins = m.freespins;
  ASSERT_GE(spins, 3);
  ASSERT_LE(spins, 6);
  EXPECT_EQ(engine.findObject("SpinsText")->getComponent<TextLabel>()->text, std::to_string(spins));

  std::vector<int> steps = playAll("Zombie");
  ASSERT_EQ(engine.activeSceneName(), "Zombie");
  ASSERT_EQ(static_cast<int>(steps.size()), spins);
  int total = 0;
  for (int r : steps) {
    EXPECT_GE(r, 60);
    EXPECT_LT(r, 80);
    total += expectedWin(r);
  }
  EXPECT_EQ(engine.prefs().getInt("NewAllGold"), 500 + total);
  const int gems = engine.prefs().getInt("Gems") - 7;
  EXPECT_GE(gems, 2 * spins);
  EXPECT_LE(gems, 4 * spins);
  // The machine's balance took each spin's win once.
  EXPECT_EQ(ZombieGameManager::amount, 1000 + total);
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

// PatternCheck reads the tags as they stand, so no reel has to turn. A tag that is no number
// counts 0: 0 + 2 + 2 gives 4000. lastWin() is replaced each time, while coins adds up to 34000.
TEST_F(ZombieBonusTest, TheWinIsTheSymbolSumTimesAThousand) {
  ZombieMiniManager& m = start(kZombieBonusName);
  struct Case {
    const char *a, *b, *c;
    int win;
  } cases[] = {{"3", "4", "5", 12000},
               {"1", "1", "1", 3000},
               {"5", "5", "5", 15000},
               {"...", "2", "2", 4000}};
  for (const Case& c : cases) {
    m.detector[0]->BlockName = c.a;
    m.detector[1]->BlockName = c.b;
    m.detector[2]->BlockName = c.c;
    m.PatternCheck();
    EXPECT_EQ(m.lastWin(), c.win) << c.a << c.b << c.c;
    EXPECT_EQ(m.Winamounttext->text, "Win \n" + std::to_string(c.win));
  }
  EXPECT_EQ(m.coins, 12000 + 3000 + 15000 + 4000);
  EXPECT_TRUE(logs.contains("ZombieMiniManager: the symbol \"...\" is no number; it pays 0."));
}

TEST_F(ZombieBonusTest, TheTableVariantPaysThreeSpinsFromTheTable) {
  ZombieMiniManager& m = start(kZombieBonusName);
  // With 0 here the payment comes from the prize table instead of the symbols; three spins of 500
  // to 20000 give 1500 to 60000.
  m.scenename = 0;
  m.freespins = 3;
  engine.prefs().setInt("NewAllGold", 0);
  engine.prefs().setInt("Gems", 0);
  playAll("Zombie");
  ASSERT_EQ(engine.activeSceneName(), "Zombie");
  const int coins = engine.prefs().getInt("NewAllGold");
  EXPECT_GE(coins, 1500);
  EXPECT_LE(coins, 60000);
  EXPECT_GE(engine.prefs().getInt("Gems"), 6);
  EXPECT_LE(engine.prefs().getInt("Gems"), 12);
}

TEST_F(ZombieBonusTest, NothingPaysBeforeTheFirstSpinAndTheButtonReturnsFourSecondsAfterAStop) {
  ZombieMiniManager& m = start(kZombieBonusName);
  step(120);
  EXPECT_EQ(m.coins, 0);
  EXPECT_EQ(m.Winamounttext->text, "");
  EXPECT_FALSE(m.lines->shownInHierarchy());
  ASSERT_TRUE(buttonShown(m));

  press();
  int f = 0;
  for (; f < 600 && !m.sp[2]->IsStopped; ++f) step();
  ASSERT_LT(f, 600);
  // 230 frames after the stop, or 3.83 s, the button is still hidden; 20 more make 4.17 s.
  step(4 * 60 - 10);
  EXPECT_FALSE(buttonShown(m));
  step(20);
  EXPECT_TRUE(buttonShown(m));
  EXPECT_GT(m.coins, 0);
}

TEST_F(ZombieBonusTest, ReelsComeToRestOnASymbolWhereverTheirStripWraps) {
  ZombieMiniManager& m = start(kZombieBonusName);
  // Six spins leave some over after the three played here, so the bonus does not end and take m
  // with it.
  m.freespins = 6;
  // 62 and 72 end their long steps exactly one strip down.
  for (int r : {62, 72, 65}) {
    for (int f = 0; f < 8 * 60 && !buttonShown(m); ++f) step();
    ASSERT_TRUE(buttonShown(m));
    // Overrides the drawn step count, so it has to be in place before the press.
    SpriteMovingMini::RandomValue = r;
    press();
    for (int f = 0; f < 60 && m.Winamounttext->text.empty(); ++f) step();
    for (int f = 0; f < 10 * 60 && m.Winamounttext->text.empty(); ++f) step();
    for (const auto& reel : m.sp) {
      // A symbol is 1.5 high, so at rest the offset must be a whole multiple of that.
      const float y = reel->transform().localPosition().y;
      EXPECT_NEAR(y / 1.5f, std::round(y / 1.5f), 1e-4) << r;
    }
    EXPECT_EQ(m.lastWin(), expectedWin(r)) << r;
  }
}

TEST_F(ZombieBonusTest, ASpinThatWinsNothingStillBringsTheButtonBack) {
  ZombieMiniManager& m = start(kZombieBonusName);
  press();
  for (auto& d : m.detector) d->BlockName = "...";
  // Drops the calls the spin has scheduled, so that the result below comes from this one direct
  // check.
  m.cancelCalls();
  m.PatternCheck();
  EXPECT_EQ(m.coins, 0);
  for (int f = 0; f < 5 * 60 && !buttonShown(m); ++f) step();
  EXPECT_TRUE(buttonShown(m));
  EXPECT_EQ(m.gems, 0);
}

TEST_F(ZombieBonusTest, TheNeonChaseLightsTheMiddleSymbolOrKeepsTheLitOne) {
  ZombieMiniManager& m = start(kZombieBonus2Name);
  ASSERT_EQ(m.backscene, 2);
  auto lit = [&m] {
    int n = -1, count = 0;
    for (int k = 0; k < 5; ++k)
      if (m.NeonImages[k]->shownSelf()) n = k, ++count;
    return count == 1 ? n : -count;
  };
  m.NeonActive();
  step(6);
  EXPECT_NE(lit(), 0) << "the chase moves on";
  // Tags 1 and 3 light the image of that index, and 5 lights image 0. None belongs to 8, so the
  // one lit by the case before stays, which ties that row to its place after the "3".
  struct Case {
    const char* tag;
    int lit;
  } cases[] = {{"5", 0}, {"3", 3}, {"8", 3}, {"1", 1}};
  for (const Case& c : cases) {
    m.D->BlockName = c.tag;
    m.PatternCheck();
    EXPECT_EQ(lit(), c.lit) << c.tag;
    // A chase still pending would move the light off the result.
    EXPECT_FALSE(m.isCallPending("NeonActive"));
  }
}

TEST_F(ZombieBonusTest, WithoutTheNeonChaseTheLightsNeverChange) {
  ZombieMiniManager& m = start(kZombieBonusName);
  press();
  for (int f = 0; f < 300; ++f) {
    step();
    for (int k = 0; k < 5; ++k) ASSERT_EQ(m.NeonImages[k]->shownSelf(), k == 0) << f;
  }
}

// Needs its own engine with the full scene table, as the fixture has empty scenes under these two
// names.
TEST(ZombieBonusRoutes, TheZombieBarAndTheBellWheelLeadIntoTheBonuses) {
  EngineOptions o;
  o.logLevel = LogLevel::Off;
  Engine engine(o);
  registerScenes(engine.buildTable());
  ASSERT_TRUE(engine.loadSceneNow("Zombie"));
  engine.frame(1.0 / 60);
  EXPECT_EQ(engine.findComponent<ZombieGameManager>()->minigamescene, kZombieBonusIndex);
  ASSERT_TRUE(engine.loadSceneNow("BellNZurudud"));
  engine.frame(1.0 / 60);
  SceneObject* canvas = engine.findObject("Canvas");
  ASSERT_NE(canvas, nullptr);
  SceneObject* mini = canvas->findChild("WheelPanel/MiniGameButton");
  ASSERT_NE(mini, nullptr);
  mini->getComponent<Button>()->onPress.raise();
  engine.frame(1.0 / 60);
  EXPECT_EQ(engine.activeSceneName(), kZombieBonus2Name);
}

}  // namespace
}  // namespace lumora::testing
