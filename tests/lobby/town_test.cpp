/*
 * Runs a town with four buildings through buying, production per second and coins for time away. A
 * test that needs an earlier state stores Credit and Panels before the scene is built, since the
 * town resumes from them, and sets the static newSession, which decides whether the visit counts
 * as the first of a run and brings a gift. Time then passes in stepped frames, in the town or in
 * another scene, and results are read from the town's fields, its labels and the store.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "lobby/town_manager.h"
#include "lobby_fixture.h"

namespace lumora::testing {
namespace {

class TownTest : public LobbyFixture {
 protected:
  void townScene() {
    load([this](Scene& s) {
      SceneObject& root = s.createObject("Town");
      auto& t = root.addComponent<TownManager>();
      auto text = [&](const std::string& name, SceneObject* parent = nullptr) {
        return Ref<TextLabel>(
            s.createObject(name, parent ? parent : &root).addComponent<TextLabel>());
      };
      // One panel more than there are buildings: the extra one, Panel4, shows when the balance is
      // short or when every building is owned.
      for (int i = 0; i <= TownManager::kBuildings; ++i)
        t.panels[i] = &s.createObject("Panel" + std::to_string(i), &root);
      for (int i = 0; i < TownManager::kBuildings; ++i) {
        t.Shops[i] = &s.createObject("Shop" + std::to_string(i), &root);
        SceneObject& vfx = s.createObject("VFX" + std::to_string(i), &root);
        vfx.setShown(false);
        t.VFX[i] = &vfx;
        t.coinsPerSecondTexts[i] = text("Rate" + std::to_string(i));
      }
      // The fraction in 2.7 tells the roundings apart: payments drop it and give 2, while the
      // total label rounds to 3.
      t.coinGenerationRates = {2.7f, 10, 100, 1000};
      t.coinstxt = text("Coins");
      t.totalCoinsPerSecondText = text("Total");
      SceneObject& away = s.createObject("Away", &root);
      away.setShown(false);
      t.awayPanel = &away;
      t.awayCoinsText = text("AwayCoins", &away);
      t.collectButton = &s.createObject("Collect", &away).addComponent<Button>();
      town = &t;
    });
    step();
  }
  bool shown(const std::string& name) { return engine.findObject(name) != nullptr; }
  TownManager* town = nullptr;
};

TEST_F(TownTest, AFreshTownHasAThousandCoinsAndAFreeFirstBuildingThatPaysEverySecond) {
  townScene();
  EXPECT_EQ(town->c, 1000);
  EXPECT_EQ(town->coinstxt->text, "1000");
  EXPECT_TRUE(shown("Panel0"));
  EXPECT_FALSE(shown("Shop0"));
  EXPECT_FALSE(shown("Away"));

  town->Purchase(0);
  EXPECT_FALSE(shown("Panel0"));
  EXPECT_TRUE(shown("Panel1"));
  EXPECT_TRUE(shown("VFX0"));
  EXPECT_EQ(durableInt("Panels"), 1);
  EXPECT_EQ(durableInt("Credit"), 1000);
  EXPECT_EQ(town->totalCoinsPerSecondText->text, "3 / sec");
  seconds(0.9);
  EXPECT_FALSE(shown("Shop0"));
  seconds(0.2);
  EXPECT_TRUE(shown("Shop0"));
  // A rate of 2.7 pays 2 a second, labelled "+2", one payment per second.
  seconds(10);
  EXPECT_EQ(town->c, 1020);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1020);
  EXPECT_EQ(town->coinsPerSecondTexts[0]->text, "+2");
}

TEST_F(TownTest, OnlyTheNextBuildingCanBeBoughtAndAShortBalanceShowsTheLastPanel) {
  engine.prefs().setInt("Credit", 999999);
  engine.prefs().setInt("Panels", 1);
  townScene();
  // Set in memory alone: the store still holds 999999, so the purchase for 1000000 further down
  // passes only if the town spends c. No frame runs in between, so production cannot change c.
  town->c = 5000000;
  town->Purchase(2);  // not next in order, though it could be paid
  town->Purchase(7);
  EXPECT_TRUE(shown("Panel1"));
  EXPECT_EQ(engine.prefs().getInt("Panels"), 1);
  EXPECT_EQ(town->c, 5000000);
  town->c = 999999;
  town->Purchase(1);
  EXPECT_EQ(town->c, 999999);
  EXPECT_FALSE(shown("Panel1"));
  EXPECT_TRUE(shown("Panel4"));
  EXPECT_EQ(engine.prefs().getInt("Panels"), 1);

  town->c = 1000000;
  town->Purchase(1);
  EXPECT_EQ(durableInt("Credit"), 0);
  EXPECT_EQ(durableInt("Panels"), 2);
}

TEST_F(TownTest, AStoredCountOutsideTheRangeIsClampedWithAWarningAndSumsSaturate) {
  engine.prefs().setInt("Panels", 9);
  engine.prefs().setInt("Credit", INT_MAX - 100);
  TownManager::newSession = 1;
  townScene();
  EXPECT_TRUE(logs.contains(LogLevel::Warning, "Panels 9"));
  EXPECT_EQ(town->whichpanel, 4);
  EXPECT_TRUE(shown("Panel4"));
  // Four buildings make 1112 a second, far above the 100 left below INT_MAX, so the first payments
  // already reach the top.
  seconds(2.05);
  EXPECT_EQ(town->c, INT_MAX);
  EXPECT_EQ(engine.prefs().getInt("Credit"), INT_MAX);
}

TEST_F(TownTest, TheFirstVisitOfARunOffersAGiftThatDependsOnTheBuildingsOwned) {
  struct Case {
    int owned, min, max;
  };
  for (const Case& k : {Case{1, 1000, 1500}, Case{2, 5000, 7000}, Case{3, 10000, 12000}}) {
    SCOPED_TRACE(k.owned);
    TownManager::newSession = 0;
    engine.prefs().deleteAll();
    engine.prefs().setInt("Panels", k.owned);
    engine.prefs().setInt("Credit", 0);
    engine.random().seed(7);
    townScene();
    EXPECT_TRUE(shown("Away"));
    const float offer = town->coinGeneratedWhileAway;
    EXPECT_GE(offer, k.min);
    EXPECT_LT(offer, k.max);
    EXPECT_EQ(TownManager::newSession, 1);
    // The same seed offers the same gift (later buildings add the moments
    // between the two visits).
    TownManager::newSession = 0;
    engine.random().seed(7);
    townScene();
    const float again = town->coinGeneratedWhileAway;
    EXPECT_NEAR(again, offer, 5);

    town->collectButton->press();
    // The second press must pay nothing: from a balance of 0 the result is one offer, with its
    // fraction dropped.
    town->collectButton->press();
    EXPECT_EQ(town->c, static_cast<int>(again));
    EXPECT_EQ(durableInt("Credit"), static_cast<int>(again));
    EXPECT_FALSE(shown("Away"));
  }
}

TEST_F(TownTest, AwayCoinsPayTheTimeAwayOnceAndAtMostADay) {
  TownManager::newSession = 1;
  engine.prefs().setInt("Panels", 2);
  engine.prefs().setInt("Credit", 0);
  townScene();
  EXPECT_FALSE(shown("Away"));  // nothing settled before: nothing owed

  // Five minutes in the town: paid by production, not again as away coins.
  seconds(300, 0.25);
  const int earned = town->c;
  // The two buildings pay 2 + 10 a second; 299 instead of 300 leaves room for one payment not yet
  // due.
  EXPECT_GE(earned, 299 * 12);
  load([](Scene&) {});
  townScene();
  // 25 is just under two seconds at 2.7 + 10; had the five minutes been owed again, the offer
  // would be near 3810.
  EXPECT_LT(town->coinGeneratedWhileAway, 25.0f);

  // 90,000 s elsewhere in one long frame: a day's worth per building.
  load([](Scene&) {});
  engine.frame(90000);
  townScene();
  // 86400 × 12.7 is 1097280, shown as 1M. The uncapped 90000 s would give 1143000, well outside
  // the tolerance.
  EXPECT_NEAR(town->coinGeneratedWhileAway, 86400.0f * (2.7f + 10), 1000);
  EXPECT_TRUE(shown("Away"));
  EXPECT_EQ(town->awayCoinsText->text, "1M");
}

// Millions are cut, not rounded, so 2500000 gives 2M, and a balance below one million keeps its
// digits.
TEST(TownFormat, ShortFormsOfBalances) {
  EXPECT_EQ(TownManager::FormatCoins(12345678), "12M");
  EXPECT_EQ(TownManager::FormatCoins(2500000), "2M");
  EXPECT_EQ(TownManager::FormatCoins(999999), "999999");
  EXPECT_EQ(TownManager::FormatCoins(0), "0");
}

}  // namespace
}  // namespace lumora::testing
