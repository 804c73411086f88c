/*
 * Pays one diamond for a level gained during the day and keeps the button in step with that state.
 * onFrame drives it: when the daily reset is due, ResetDailyProgress makes the current level the
 * new starting point, otherwise UpdateButtonState works out isReadyToClaim. OnMissionCollected
 * relies on that flag, so a press counts only after an update has set it. Progress is loaded in
 * onCreate, before the first frame uses it.
 */
#include "missions/level_up_mission.h"

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "lobby/diamond_counter.h"
#include "missions/daily_reset.h"

namespace lumora {

int LevelUpMission::GetCurrentLevel() const {
  return std::max(1, engine().prefs().getInt("Level", 1));
}

bool LevelUpMission::collectedToday() const {
  return engine().prefs().getString(missionCollectedDateKey) == daily_reset::today(engine());
}

void LevelUpMission::onCreate() {
  PrefStore& prefs = engine().prefs();
  highestLevelCollected = prefs.getInt(highestLevelCollectedKey, 1);
  highestLevelToday = prefs.getInt(highestLevelTodayKey, 1);
  startingLevelToday = prefs.getInt(startingLevelTodayKey, 1);
  lastResetTime = daily_reset::load(engine(), ownResetTimeKey);
}

void LevelUpMission::onFirstFrame() {
  if (levelUpMissionButton) {
    // Existing handlers are dropped first, so one press leads to a single OnMissionCollected call.
    levelUpMissionButton->onPress.removeAll();
    Ref<LevelUpMission> self(this);
    levelUpMissionButton->onPress.add([self] {
      if (self) self->OnMissionCollected();
    });
  }
  // Gives the button its proper state now, or carries out a due reset, without waiting for the
  // next frame.
  onFrame();
}

void LevelUpMission::onFrame() {
  if (daily_reset::due(engine().clock(), lastResetTime))
    ResetDailyProgress();
  else
    UpdateButtonState();
}

void LevelUpMission::UpdateButtonState() {
  const int level = GetCurrentLevel();
  // This runs nearly every frame, so the store is written only when the level has really risen.
  if (level > highestLevelToday) {
    highestLevelToday = level;
    engine().prefs().setInt(highestLevelTodayKey, highestLevelToday);
    engine().prefs().save();
  }
  const bool collected = collectedToday();
  // With a starting level of 4 and a highest rewarded level of 4, reaching 5 makes the reward
  // ready. If 5 was already rewarded before, the last test fails and the player has to reach 6.
  isReadyToClaim =
      !collected && startingLevelToday < level && level > 1 && highestLevelCollected < level;
  if (rewardReadyImage) rewardReadyImage->setShown(isReadyToClaim);
  auto look = [this](bool interactable, Color tint, const char* label) {
    if (levelUpMissionButton) {
      levelUpMissionButton->interactable = interactable;
      if (Image* image = levelUpMissionButton->object().getComponent<Image>()) image->color = tint;
    }
    if (levelUpMissionText) levelUpMissionText->text = label;
  };
  if (collected)
    look(false, completedColor, "Level UP Mission Completed");
  else if (isReadyToClaim)
    look(true, availableColor, "Collect Reward for Level UP");
  else
    look(false, defaultColor, "Reach Level UP");
}

void LevelUpMission::ResetDailyProgress() {
  missionCompletedToday = false;
  lastResetTime = engine().clock().utcNow();
  // Levels gained before the reset stop counting: at level 7, the new day needs level 8.
  // highestLevelCollected is left alone, so a reset cannot make a rewarded level payable again.
  startingLevelToday = highestLevelToday = GetCurrentLevel();
  PrefStore& prefs = engine().prefs();
  daily_reset::store(engine(), ownResetTimeKey, lastResetTime);
  prefs.deleteKey(missionCollectedDateKey);
  prefs.setInt(startingLevelTodayKey, startingLevelToday);
  prefs.setInt(highestLevelTodayKey, highestLevelToday);
  prefs.save();
  log().info("Level-up mission reset for the day " + daily_reset::today(engine()) + ".");
  UpdateButtonState();
}

void LevelUpMission::OnMissionCollected() {
  const int level = GetCurrentLevel();
  // The stored date is checked as well as the flag, which may date from the previous frame.
  if (!isReadyToClaim || collectedToday()) return;
  missionCompletedToday = true;
  highestLevelCollected = level;
  PrefStore& prefs = engine().prefs();
  prefs.setString(missionCollectedDateKey, daily_reset::today(engine()));
  prefs.setInt(highestLevelCollectedKey, level);
  // The claim is saved before the diamond is added, so it is already on record when the payment
  // happens.
  prefs.save();
  isReadyToClaim = false;
  if (levelUpMissionButton) {
    levelUpMissionButton->interactable = false;
    if (Image* image = levelUpMissionButton->object().getComponent<Image>())
      image->color = completedColor;
  }
  if (levelUpMissionText) levelUpMissionText->text = "Level UP Mission Completed";
  DiamondCounter::Instance(engine()).AddDiamonds(1);
  if (rewardReadyImage) rewardReadyImage->setShown(false);
}

void LevelUpMission::save() {
  PrefStore& prefs = engine().prefs();
  prefs.setInt(highestLevelCollectedKey, highestLevelCollected);
  prefs.setInt(highestLevelTodayKey, highestLevelToday);
  prefs.setInt(startingLevelTodayKey, startingLevelToday);
  daily_reset::store(engine(), ownResetTimeKey, lastResetTime);
  prefs.save();
}

void LevelUpMission::onAppPause(bool paused) {
  // A paused app can be ended by the system without a quit call, so progress is written here too.
  if (paused) save();
}

void LevelUpMission::onAppQuit() {
  save();
}

}  // namespace lumora
