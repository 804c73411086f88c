/*
 * Keeps one spin count both in memory and in the preference store, and zeroes it at creation when
 * the stored date is not today's local date. Increments, resets and direct sets all go through
 * store and then raise OnSpinCountChanged, so a listener that reads the preferences finds the new
 * value there.
 */
#include "missions/spin_data_manager.h"

#include <string>

#include "engine/engine.h"

namespace lumora {

void SpinDataManager::onCreate() {
  if (!Instance || Instance->object().isDestroyed()) {
    Instance = this;
    // The component may sit on a child object, so the topmost ancestor is the one kept.
    SceneObject* root = &object();
    while (root->parent()) root = root->parent();
    engine().keepAcrossScenes(*root);
  } else {
    object().destroy();
  }
  // Runs before the read below, so a new day's zero is what gets loaded.
  dailyCheck();
  SpinCount = engine().prefs().getInt(SpinCountKey, 0);
  log().info("SpinDataManager initialized. Spin count: " + std::to_string(SpinCount));
}

void SpinDataManager::dailyCheck() {
  const std::string today =
      engine().culture().formatDate(engine().clock().localNow(), "yyyy-MM-dd");
  if (engine().prefs().getString(LastResetDateKey, "") == today) return;
  ResetSpinCount();
  engine().prefs().setString(LastResetDateKey, today);
  engine().prefs().save();
  log().info("New day detected. Spin count and missions reset.");
}

void SpinDataManager::store(int count) {
  SpinCount = count;
  engine().prefs().setInt(SpinCountKey, SpinCount);
  engine().prefs().save();
}

void SpinDataManager::IncrementSpinCount() {
  store(SpinCount + 1);
  log().info("Spin count incremented to: " + std::to_string(SpinCount));
  OnSpinCountChanged.raise(SpinCount);
}

void SpinDataManager::ResetSpinCount() {
  store(0);
  log().info("Spin count reset to: " + std::to_string(SpinCount));
  OnSpinCountChanged.raise(SpinCount);
}

void SpinDataManager::SetLeaderboardSpinCount(int spinCount) {
  store(spinCount);
  log().info("Leaderboard spin count set to: " + std::to_string(SpinCount));
  OnSpinCountChanged.raise(SpinCount);
}

}  // namespace lumora
