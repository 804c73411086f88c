/*
 * Builds the missions panel in a test scene and drives the spin, level-up and advert missions
 * through stored preferences, a settable clock and counted frames, then checks labels, buttons,
 * diamonds and reset log lines. SpinMissions supplies the helpers, and the level and advert
 * fixtures derive from it to reach their own part of the same panel. Stored values and the clock
 * must be set before open(), because opening the panel can already trigger a daily reset.
 * Preferences survive restart(), which is how a test plays a second run of the game, while the
 * reset counts start again from zero.
 */
#include <fmt/format.h>

#include "missions/level_up_mission.h"
#include "missions/missions_panels.h"
#include "missions/spin_counter_missions.h"
#include "missions_fixture.h"

namespace lumora::testing {
namespace {

class SpinMissions : public MissionsFixture {
 protected:
  // The panel references are replaced on each call, so anything taken from panel before a restart
  // must be fetched again through the accessors.
  void open() {
    load([this](Scene& s, SceneObject& root) { panel = buildMissionsPanel(s, root); });
    step(2);
  }
  SpinCounterMissions& spins() { return *panel.spins; }
  Button& button(int i) { return *spins().spinMissionButtons[i]; }
  std::string label(int i) { return spins().spinMissionTexts[i]->text; }
  // Raises the shared counter n times and refreshes the panel once afterwards, so the labels jump
  // straight to the final count.
  void spin(int n) {
    for (int i = 0; i < n; ++i) SpinDataManager::Shared(*engine).IncrementSpinCount();
    spins().UpdateSpinCount();
  }
  int resets() const { return countLogs("Spin missions reset for the day"); }
  int levelResets() const { return countLogs("Level-up mission reset for the day"); }
  int adResets() const { return countLogs("Advert missions reset for the day"); }

  MissionsPanel panel;
};

// One spin count feeds all five goals of 20, 50, 75, 100 and 200. A label stops at its own goal,
// so 35 spins read as 20/20 on the first and 35/50 on the second.
TEST_F(SpinMissions, ThirtyFiveSpinsMeetTheFirstGoalOnly) {
  open();
  spin(35);
  EXPECT_EQ(label(0), "20/20 Spins");
  EXPECT_TRUE(button(0).interactable);
  const char* open[] = {"35/50 Spins", "35/75 Spins", "35/100 Spins", "35/200 Spins"};
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(label(i), open[i - 1]);
    EXPECT_FALSE(button(i).interactable) << i;
  }
  EXPECT_TRUE(spins().rewardReadyImage->shownSelf());
  EXPECT_TRUE(logs->contains("Mission 0 is ready! anyMissionReady = True"));
}

TEST_F(SpinMissions, CollectingTwicePaysOneDiamond) {
  open();
  spin(35);
  const int before = diamonds();
  // Two presses and a direct call try to collect mission 0, and mission 1 is still at 35 of 50.
  // The balance may rise by one diamond in total, so the guard has to sit in the collection itself
  // and not only in the button state.
  button(0).onPress.raise();
  button(0).onPress.raise();
  spins().OnMissionCollected(0);
  spins().OnMissionCollected(1);  // not reached yet
  EXPECT_EQ(diamonds(), before + 1);
  EXPECT_EQ(label(0), "Completed");
  EXPECT_FALSE(button(0).interactable);
  EXPECT_FALSE(spins().rewardReadyImage->shownSelf());
  EXPECT_EQ(prefs().getInt("MissionCompleted_0"), 1);
  EXPECT_EQ(prefs().getString("MissionCollectedDate_0"), "2024-03-07");
}

TEST_F(SpinMissions, ADuplicatePanelIsInert) {
  load([this](Scene& s, SceneObject& root) {
    panel = buildMissionsPanel(s, root);
    SceneObject& second = s.createObject("Second", &root);
    second.addComponent<SpinCounterMissions>();
  });
  step(2);
  spin(25);
  auto all = engine->findComponents<SpinCounterMissions>();
  ASSERT_EQ(all.size(), 2u);
  // The search order of the components is not assumed: the duplicate is whichever one the panel
  // does not refer to.
  SpinCounterMissions* duplicate = all[0] == panel.spins ? all[1] : all[0];
  EXPECT_TRUE(duplicate->inert());
  const int before = diamonds();
  duplicate->OnMissionCollected(0);
  duplicate->UpdateSpinCount();
  EXPECT_EQ(diamonds(), before);
  // The stored count is capped at the goal as the label is: 25 spins leave 20 for mission 0.
  EXPECT_EQ(prefs().getInt("SpinCount_0"), 20);
}

TEST_F(SpinMissions, AFiveSecondFrameAcross0001ResetsOnce) {
  at("2024-03-07T23:50:00+01:00");
  open();
  spin(30);
  button(0).onPress.raise();
  // Two seconds before the reset minute on the new date. The three short frames that follow stay
  // before 00:01, so passing midnight alone must not clear anything.
  at("2024-03-08T00:00:58+01:00");
  step(3);
  EXPECT_EQ(label(0), "Completed");  // yesterday's collection stands until 00:01
  // One frame jumps from about 00:00:58 to 00:01:03, so no frame lands on 00:01:00 itself. The
  // reset must come from having passed the moment, not from matching it.
  step(1, 5.0);
  EXPECT_EQ(resets(), 1);
  EXPECT_EQ(label(0), "0/20 Spins");
  EXPECT_EQ(SpinDataManager::Instance->SpinCount, 0);
  // Another minute in one-second frames runs through the rest of 00:01 and must not reset a second
  // time.
  step(60, 1.0);
  EXPECT_EQ(resets(), 1);
}

// Local midnight moved or repeated by daylight saving: every family resets
// once between the evening before and the early morning.
TEST_F(SpinMissions, DaylightSavingNightsResetOnce) {
  struct Night {
    const char* zone;
    const char* evening;
  };
  // In Havana the March change skips from 00:00 to 01:00, so 00:01 does not exist that night, and
  // the November change goes back from 01:00 to 00:00, so 00:01 comes twice. In Berlin the hour
  // from 02:00 repeats, well after the reset, which must not bring a second one.
  const Night nights[] = {{"America/Havana", "2024-03-09T22:00:00-05:00"},
                          {"America/Havana", "2024-11-02T22:00:00-04:00"},
                          {"Europe/Berlin", "2024-10-26T22:00:00+02:00"}};
  for (const Night& night : nights) {
    SCOPED_TRACE(std::string(night.zone) + " " + night.evening);
    ScopedZone zone(night.zone);
    // The fixed offset is dropped so that local time follows the zone set above, including its
    // change during the night.
    clock->fixedOffset.reset();
    prefs().deleteAll();
    at(night.evening);
    open();
    // Clearing the log after opening leaves just the resets of the stepped hours to be counted.
    logs->clear();
    // 2160 frames of 10 s make 21600 s, which carries 22:00 past the reset minute and the clock
    // change in each of the zones.
    step(6 * 360, 10.0);  // six hours
    EXPECT_EQ(resets(), 1);
    EXPECT_EQ(levelResets(), 1);
    EXPECT_EQ(adResets(), 1);
    restart();
  }
}

TEST_F(SpinMissions, BothFamiliesResetOnANewDayFromTheSharedKey) {
  // Neither family has a reset time under its own key here, so both fall back to this shared one.
  // It lies on the day before the fixture's date, which makes both reset at opening, and the level
  // family then takes the current level 3 as the day's start in place of 1.
  prefs().setString("LastResetTime", "2024-03-06T00:01:00.0000000+01:00");
  prefs().setInt("Level", 3);
  prefs().setInt("StartingLevelToday", 1);
  open();
  EXPECT_EQ(resets(), 1);
  EXPECT_EQ(levelResets(), 1);
  EXPECT_EQ(prefs().getInt("StartingLevelToday"), 3);
}

TEST_F(SpinMissions, ARestartLaterThatDayKeepsTheSpins) {
  at("2024-03-06T23:59:30+01:00");
  open();
  // 120 seconds from 23:59:30 end at 00:01:30, so this run has already done the reset of the 7th
  // before the spins are made. The later run must see that from the stored reset time and keep the
  // 150 spins.
  step(120, 1.0);  // past 00:01 on the 7th
  ASSERT_EQ(resets(), 1);
  spin(150);
  at("2024-03-07T12:00:00+01:00");
  restart();
  open();
  EXPECT_EQ(SpinDataManager::Instance->SpinCount, 150);
  EXPECT_EQ(label(3), "100/100 Spins");
  EXPECT_EQ(label(4), "150/200 Spins");
  EXPECT_EQ(resets(), 0);
}

TEST_F(SpinMissions, AnUnreadableResetTimeCountsAsNow) {
  // Text that cannot be parsed is treated as a reset made just now. Treating it as very old would
  // wipe the day's progress at opening.
  prefs().setString("SpinMissionsLastResetTime", "not a date");
  prefs().setString("LastResetDate", "2024-03-07");
  open();
  EXPECT_EQ(resets(), 0);
}

class LevelMission : public SpinMissions {
 protected:
  LevelUpMission& level() { return *panel.level; }
};

TEST_F(LevelMission, LooksByDayStartLastCollectionAndLevel) {
  struct Row {
    int start, collected, level;
    bool collectedToday;
    const char* label;
    bool ready;
  };
  // The reward is ready when the level is above both the day's start and the highest level already
  // rewarded, and nothing was collected today. With start 2, collected 6 and level 5, the level
  // has risen by three but stays below 6, so nothing is due.
  const Row rows[] = {
      {4, 3, 4, false, "Reach Level UP", false},
      {4, 3, 5, false, "Collect Reward for Level UP", true},
      {1, 1, 1, false, "Reach Level UP", false},  // level 1 never pays
      {5, 5, 5, false, "Reach Level UP", false},
      {5, 5, 6, false, "Collect Reward for Level UP", true},
      {2, 6, 5, false, "Reach Level UP", false},  // already rewarded higher
      {4, 3, 5, true, "Level UP Mission Completed", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(fmt::format("start {} collected {} level {}", r.start, r.collected, r.level));
    // A reset time of today keeps opening from resetting, which would overwrite the row's starting
    // level with its current level.
    prefs().setString("LevelUpMissionLastResetTime", "2024-03-07T00:01:00.0000000+01:00");
    prefs().setInt("StartingLevelToday", r.start);
    prefs().setInt("HighestLevelCollected", r.collected);
    prefs().setInt("Level", r.level);
    // Preferences carry over from row to row, so the date is removed explicitly when a row has no
    // collection today.
    if (r.collectedToday)
      prefs().setString("LevelUpMissionCollectedDate", "2024-03-07");
    else
      prefs().deleteKey("LevelUpMissionCollectedDate");
    open();
    EXPECT_EQ(level().levelUpMissionText->text, r.label);
    EXPECT_EQ(level().levelUpMissionButton->interactable, r.ready);
    EXPECT_EQ(level().rewardReadyImage->shownSelf(), r.ready);
    restart();
  }
}

TEST_F(LevelMission, CollectsOnceAndNeedsANewLevelNextDay) {
  prefs().setString("LevelUpMissionLastResetTime", "2024-03-07T00:01:00.0000000+01:00");
  prefs().setInt("StartingLevelToday", 4);
  prefs().setInt("Level", 5);
  open();
  const int before = diamonds();
  level().levelUpMissionButton->onPress.raise();
  level().OnMissionCollected();
  step();
  EXPECT_EQ(diamonds(), before + 1);
  EXPECT_EQ(level().levelUpMissionText->text, "Level UP Mission Completed");
  // The new day starts from the level reached so far, 5, so the mission asks for a level again.
  // Level 6 then makes it ready on the next frame, without reopening the panel.
  at("2024-03-08T09:00:00+01:00");
  step();
  EXPECT_EQ(level().levelUpMissionText->text, "Reach Level UP");
  prefs().setInt("Level", 6);
  step();
  EXPECT_TRUE(level().isReadyToClaim);
}

class AdsMissions : public SpinMissions {
 protected:
  WatchAdsMission& ads() { return *panel.ads; }
  // Goes through the shared instance and not through the panel, so it also covers the registration
  // that advert code relies on.
  void watch(int n) {
    for (int i = 0; i < n; ++i) WatchAdsMissionInstance::get()->OnAdWatched();
  }
};

// The goals are 3, 6 and 10, whatever the numbers in the member names say, and one watched advert
// counts towards each of them.
TEST_F(AdsMissions, CountsToThreeSixAndTen) {
  open();
  watch(2);
  EXPECT_EQ(ads().missionText_5Ads->text, "2/3 Free coins collected");
  EXPECT_EQ(ads().missionText_10Ads->text, "2/6 Free coins collected");
  EXPECT_EQ(ads().missionText_15Ads->text, "2/10 Free coins collected");
  EXPECT_FALSE(ads().missionButton_5Ads->interactable);
  EXPECT_FALSE(ads().rewardReadyImage->shownSelf());
  watch(1);
  EXPECT_TRUE(ads().missionButton_5Ads->interactable);
  EXPECT_FALSE(ads().missionButton_10Ads->interactable);
  EXPECT_TRUE(ads().rewardReadyImage->shownSelf());
  // Twelve adverts have now been watched, and the counters stop at 3, 6 and 10.
  watch(9);
  EXPECT_EQ(ads().adsWatchedCount_5, 3);
  EXPECT_EQ(ads().adsWatchedCount_10, 6);
  EXPECT_EQ(ads().adsWatchedCount_15, 10);
  const int before = diamonds();
  ads().missionButton_5Ads->onPress.raise();
  ads().ClaimReward_5Ads();
  EXPECT_EQ(diamonds(), before + 1);
  EXPECT_EQ(ads().missionText_5Ads->text, "Coins Mission Completed");
  EXPECT_FALSE(ads().missionButton_5Ads->interactable);
}

TEST_F(AdsMissions, APauseAfterMidnightKeepsTheResetDate) {
  at("2024-03-07T20:00:00+01:00");
  open();
  watch(4);
  at("2024-03-08T00:02:00+01:00");
  step();
  // Pausing at 00:02 must not store the new date, since the counts of the 7th have not been
  // cleared yet. With the date already moved on, the next run would find nothing to reset and keep
  // the four adverts.
  engine->appPause(true);
  EXPECT_EQ(prefs().getString("LastLoginDateAds"), "2024-03-07");
  restart();
  open();
  EXPECT_EQ(ads().adsWatchedCount_5, 0);
  EXPECT_EQ(adResets(), 1);
  // The 00:03 minute of the same date does not clear again.
  watch(1);
  // 90 seconds from 00:02 run past 00:03. The reset made at opening already covers this date, so
  // the advert watched since then stays counted.
  step(90, 1.0);
  EXPECT_EQ(ads().adsWatchedCount_5, 1);
}

}  // namespace
}  // namespace lumora::testing
