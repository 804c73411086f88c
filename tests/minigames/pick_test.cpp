/*
 * Plays two card scenes and a pinata scene frame by frame in an engine with a fixed seed, and
 * checks what they pay into the stored gold and gems and which scene follows. Cards are turned by
 * calling OnClick with a chosen number, so the cases don't depend on a shuffle. The time left and
 * the streak are statics of ZizurMini that outlive a scene. The last test uses the full scene
 * table to check which panel level a symbol count opens and where its button leads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "minigames/pick/monkey_mini_detect.h"
#include "minigames/pick/pinata_script.h"
#include "minigames/pick/prize_chain.h"
#include "minigames/pick/zizur_mini.h"
#include "scenes/bonus_scenes.h"
#include "scenes/build_table.h"
#include "themed/detector.h"
#include "themed/slot_game_manager.h"

namespace lumora::testing {
namespace {

class PickTest : public ::testing::Test {
 protected:
  PickTest() : engine(options()), logs(engine.log()) {
    for (auto [index, name] :
         {std::pair{0, "Startup"}, {1, "Game_Lobby"}, {2, "BellNZurudud"}, {3, "Vuruv"}})
      engine.buildTable().add(index, name, [](Scene&) {});
    engine.buildTable().add(kPinataIndex, kPinataName, buildPinata);
    engine.buildTable().add(kZizurMiniIndex, kZizurMiniName, buildZizurMini);
    engine.buildTable().add(kCardBonusIndex, kCardBonusName, buildCardBonus);
    ZizurMini::resetAll();
    engine.prefs().setInt("NewAllGold", 1000);
    engine.prefs().setInt("Gems", 10);
  }
  // The statics outlive this engine, so a streak or a part-used timer would carry over into the
  // next test.
  ~PickTest() override { ZizurMini::resetAll(); }
  static EngineOptions options() {
    EngineOptions o;
    o.seed = 5;
    o.logLevel = LogLevel::Off;
    return o;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
  }
  // Runs one frame after the load, which already takes 1/60 s off the timer. The reference holds
  // until the next scene load; after that, read the statics.
  ZizurMini& cards(const char* scene) {
    EXPECT_TRUE(engine.loadSceneNow(scene));
    step();
    return *engine.findComponent<ZizurMini>();
  }
  // Turns one card per number, each on its own place, a frame apart.
  void turn(std::initializer_list<int> numbers) {
    std::vector<CardFlip*> shown = engine.findComponents<CardFlip>();
    ASSERT_GE(shown.size(), numbers.size());
    std::size_t k = 0;
    for (int no : numbers) {
      shown[k++]->OnClick(no);
      step();
    }
  }
  int gold() { return engine.prefs().getInt("NewAllGold"); }
  int gems() { return engine.prefs().getInt("Gems"); }

  Engine engine;
  LogCapture logs;
};

// A win needs a 1 and a 2 in direct succession, in either order: 3, 1, 2 wins, while in 1, 3, 2
// the 3 breaks the pair. A doubled half spoils the try too, so 2, 2, 1 pays nothing.
TEST_F(PickTest, OnlyTheTwoHalvesOneAfterTheOtherWin) {
  struct Case {
    std::initializer_list<int> cards;
    bool wins;
  } cases[] = {{{1, 2}, true},     {{2, 1}, true},    {{1, 1}, false},
               {{1, 3, 2}, false}, {{3, 1, 2}, true}, {{2, 2, 1}, false}};
  for (const Case& c : cases) {
    ZizurMini::resetAll();
    ZizurMini& z = cards(kZizurMiniName);
    turn(c.cards);
    // 70 frames are about 1.2 s: enough for the win to be counted, but short of the 3.5 s after
    // which the scene reloads and z would dangle.
    step(70);
    EXPECT_EQ(z.winScheduled(), c.wins) << ::testing::PrintToString(std::vector<int>(c.cards));
    EXPECT_EQ(z.coins, c.wins ? 20000 : 0);
  }
}

TEST_F(PickTest, APairPaysTwentyThousandAndDiamondsThenTheCardsComeBackWithTheTimeLeft) {
  ZizurMini& z = cards(kZizurMiniName);
  turn({1, 2});
  step(60);
  EXPECT_EQ(z.Winamounttext->text, "Win \n20000");
  EXPECT_EQ(gold(), 1000);
  // Paid when `again` runs 3.5 s after the win is shown.
  step(3 * 60);
  EXPECT_EQ(gold(), 1000);
  // 3.5 s are 210 frames. The check above comes at 180, and these 40 make 220.
  step(40);
  EXPECT_EQ(gold(), 21000);
  EXPECT_GE(gems(), 12);
  EXPECT_LE(gems(), 14);
  step();
  EXPECT_EQ(engine.activeSceneName(), kZizurMiniName);
  // The time stood still from the win on, and the new visit goes on from it.
  const float left = ZizurMini::timer;
  // 284 frames, or 4.7 s, have run since the first load, yet less than half a second is gone.
  EXPECT_LT(left, 30);
  EXPECT_GT(left, 29.5f);
  step(60);
  EXPECT_NEAR(ZizurMini::timer, left - 1, 0.05f);
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(PickTest, AVillainTurnsEveryCardBackAfterASecond) {
  cards(kZizurMiniName);
  turn({1, 4});
  step(20);
  std::vector<CardFlip*> shown = engine.findComponents<CardFlip>();
  EXPECT_TRUE(shown[0]->faceUp());
  EXPECT_TRUE(shown[1]->faceUp());
  step(45);
  for (CardFlip* c : shown) EXPECT_FALSE(c->faceUp());
  EXPECT_EQ(ZizurMini::streak, 0);
}

TEST_F(PickTest, TheSpecialCardTwiceMakesOneWinPaidOnceInTheSecondVariant) {
  ZizurMini& z = cards(kCardBonusName);
  EXPECT_FLOAT_EQ(ZizurMini::timer, 15 - 1.0f / 60);
  turn({5, 5});
  step(70);
  EXPECT_EQ(z.coins, 100000);
  // Called by hand instead of waiting, and twice: the 100000 may be added to the 1000 just once.
  z.again();
  z.again();
  EXPECT_EQ(gold(), 101000);
  step();
  EXPECT_EQ(engine.activeSceneName(), "Startup");
}

TEST_F(PickTest, ATimeOutPaysNothingAndTheNextVisitHasTheFullTime) {
  cards(kZizurMiniName);
  ZizurMini::timer = 0.3f;
  turn({1});
  for (int f = 0; f < 120 && engine.activeSceneName() == kZizurMiniName; ++f) step();
  EXPECT_EQ(engine.activeSceneName(), "BellNZurudud");
  EXPECT_EQ(gold(), 1000);

  cards(kZizurMiniName);
  // After the first frame 29.98 s are left and the label reads 30; 60 frames later 28.98 reads 29.
  // Cutting the fraction off would show 29 and 28.
  EXPECT_EQ(engine.findObject("TimerText")->getComponent<TextLabel>()->text, "30");
  step(60);
  EXPECT_EQ(engine.findObject("TimerText")->getComponent<TextLabel>()->text, "29");

  cards(kCardBonusName);
  ZizurMini::timer = 0.1f;
  step(30);
  EXPECT_EQ(engine.activeSceneName(), "Vuruv");
}

TEST_F(PickTest, AWinScheduledJustBeforeTheTimeRunsOutIsStillPaid) {
  cards(kZizurMiniName);
  // 0.2 s are 12 frames, far less than the 3.5 s a win waits for its payment, so the clock would
  // end the visit first if the win did not hold it.
  ZizurMini::timer = 0.2f;
  turn({2, 1});
  for (int f = 0; f < 6 * 60 && gold() == 1000; ++f) step();
  EXPECT_EQ(gold(), 21000);
  step();
  EXPECT_EQ(engine.activeSceneName(), kZizurMiniName);
}

TEST_F(PickTest, ThreePinataTapsPayTheirPrizesAndGoBackThroughTheStart) {
  ASSERT_TRUE(engine.loadSceneNow(kPinataName));
  step();
  pinatascript& p = *engine.findComponent<pinatascript>();
  EXPECT_GE(p.spins, 3);
  EXPECT_LE(p.spins, 6);
  // Replaces the random count, so that the third tap is the last one.
  p.spins = 3;
  Button* tap = engine.findObject("TapButton")->getComponent<Button>();
  int total = 0;
  for (int t = 0; t < 3; ++t) {
    for (int f = 0; f < 5 * 60 && !p.bttn->shownInHierarchy(); ++f) step();
    tap->onPress.raise();
    // A second tap while the prize shows pays nothing more.
    p.Tap();
    total += p.lastPrize();
    EXPECT_NE(std::find(kPrizeTable.begin(), kPrizeTable.end(), p.lastPrize()), kPrizeTable.end());
    EXPECT_EQ(p.coins, total);
    step();
  }
  for (int f = 0; f < 5 * 60 && engine.activeSceneName() == kPinataName; ++f) step();
  EXPECT_EQ(engine.activeSceneName(), "Startup");
  // The total is kept in a local because p is gone with its scene. Three prizes of 500 to 20000
  // give these bounds, and 10 gems plus two to four a tap give 16 to 22.
  EXPECT_GE(total, 1500);
  EXPECT_LE(total, 60000);
  EXPECT_EQ(gold(), 1000 + total);
  EXPECT_GE(gems(), 16);
  EXPECT_LE(gems(), 22);
}

// The symbol "8" opens level 0 at three, 1 at four and 2 from five on; "7" opens level 1 at three
// and 2 at four. They are counted apart, so two of each open nothing.
TEST(BonusSymbolPanel, TheCountOfEachSymbolOpensItsLevel) {
  EngineOptions o;
  o.logLevel = LogLevel::Off;
  Engine engine(o);
  LogCapture logs(engine.log());
  registerScenes(engine.buildTable());
  ASSERT_TRUE(engine.loadSceneNow("Monkey"));
  engine.frame(1.0 / 60);
  SceneObject* lines = engine.findComponent<SlotGameManager>()->Lines.get();
  monkeyminidetect* m = lines->getComponentInChildren<monkeyminidetect>(true);
  ASSERT_NE(m, nullptr);
  struct Case {
    int first, second;
    int level;  // -1: no panel
  } cases[] = {{2, 0, -1}, {3, 0, 0}, {4, 0, 1}, {5, 0, 2}, {7, 0, 2},
               {0, 2, -1}, {0, 3, 1}, {0, 4, 2}, {2, 2, -1}};
  for (const Case& c : cases) {
    // Closes what the case before opened, which would otherwise pass for this one's result.
    m->minipanel->setShown(false);
    for (std::size_t k = 0; k < 3; ++k) m->minipanel->child(k)->setShown(false);
    for (int k = 0; k < 15; ++k)
      m->Ds[k]->BlockName = k < c.first ? "8" : k < c.first + c.second ? "7" : "1";
    m->checkstreak();
    m->checkstreak2();
    int open = -1;
    for (std::size_t k = 0; k < 3; ++k)
      if (m->minipanel->child(k)->shownSelf()) open = static_cast<int>(k);
    EXPECT_EQ(open, c.level) << c.first << " " << c.second;
    EXPECT_EQ(m->minipanel->shownSelf(), c.level >= 0);
  }
  // A level opened while another is still up replaces it.
  m->minipanel->child(0)->setShown(true);
  for (int k = 0; k < 15; ++k) m->Ds[k]->BlockName = k < 4 ? "8" : "1";
  m->checkstreak();
  EXPECT_FALSE(m->minipanel->child(0)->shownSelf());
  EXPECT_TRUE(m->minipanel->child(1)->shownSelf());
  EXPECT_TRUE(logs.contains("streak 3"));
  EXPECT_TRUE(logs.contains("streak2 4"));

  const char* scenes[3] = {kPinataName, kZizurMiniName, kCardBonusName};
  for (std::size_t l = 0; l < 3; ++l) {
    ASSERT_TRUE(engine.loadSceneNow("Monkey"));
    engine.frame(1.0 / 60);
    SceneObject* canvas = engine.findObject("Canvas");
    SceneObject* play = canvas->findChild("MiniPanel/Level" + std::to_string(l) + "/PlayButton");
    ASSERT_NE(play, nullptr);
    play->getComponent<Button>()->onPress.raise();
    engine.frame(1.0 / 60);
    EXPECT_EQ(engine.activeSceneName(), scenes[l]);
  }
}

}  // namespace
}  // namespace lumora::testing
