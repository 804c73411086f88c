/*
 * Measures the day's shared spin count against a list of goals and pays one diamond for each goal
 * collected. UpdateSpinCount is the centre: it copies the shared count into the open missions,
 * refreshes their buttons, sets the ready marker and saves. Daily resets are checked at load, on
 * each frame and on return from a pause, and they clear the shared count along with the missions.
 * Only one live instance does this work; a duplicate marks itself inert in onCreate and its later
 * callbacks do nothing.
 */
#include "missions/spin_counter_missions.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "lobby/diamond_counter.h"
#include "missions/daily_reset.h"
#include "missions/spin_data_manager.h"

namespace lumora {

namespace {

std::string key(const char* prefix, int i) {
  // The mission's index is part of its stored key, so reordering the goals would attach saved
  // progress to the wrong ones.
  return prefix + std::to_string(i);
}

}  // namespace

void SpinCounterMissions::onCreate() {
  // An owner whose object has been destroyed does not block a new one. A duplicate leaves before
  // it loads anything, so two instances never write the same keys.
  SpinCounterMissions* live = owner_.get();
  if (live && live != this && !live->object().isDestroyed()) {
    inert_ = true;
    return;
  }
  owner_ = this;
  LoadSpinProgress();
  if (ShouldResetProgress()) ResetDailyProgress();
}

bool SpinCounterMissions::ShouldResetProgress() const {
  return daily_reset::due(engine().clock(), lastResetTime);
}

bool SpinCounterMissions::collectedToday(int i) const {
  return engine().prefs().getString(key(missionCollectedDateKey, i)) ==
         daily_reset::today(engine());
}

void SpinCounterMissions::LoadSpinProgress() {
  lastResetTime = daily_reset::load(engine(), ownResetTimeKey);
  // When a new day has begun, the old counts and flags are not read at all; the reset writes fresh
  // ones.
  if (ShouldResetProgress()) {
    ResetDailyProgress();
    return;
  }
  PrefStore& prefs = engine().prefs();
  for (int i = 0; i < kMissions; ++i) {
    currentSpinCounts[i] = prefs.getInt(key(spinCountKey, i), 0);
    missionCompleted[i] = prefs.getInt(key(missionCompletedKey, i), 0) == 1;
    missionCollectedToday[i] = collectedToday(i);
  }
}

void SpinCounterMissions::ResetDailyProgress() {
  lastResetTime = engine().clock().utcNow();
  PrefStore& prefs = engine().prefs();
  for (int i = 0; i < kMissions; ++i) {
    missionCompleted[i] = false;
    missionCollectedToday[i] = false;
    currentSpinCounts[i] = 0;
    prefs.setInt(key(spinCountKey, i), 0);
    prefs.setInt(key(missionCompletedKey, i), 0);
    prefs.setString(key(missionCollectedDateKey, i), "");
    // look indexes the button list without checking its size, and the list may hold fewer entries
    // than there are missions.
    if (i < static_cast<int>(spinMissionButtons.size()) && spinMissionButtons[i])
      look(i, false, defaultColor, nullptr);
  }
  const std::string today = daily_reset::today(engine());
  // Without this, the next UpdateSpinCount would copy the previous day's spins into the missions
  // just cleared.
  if (SpinDataManager::exists()) SpinDataManager::Instance->ResetSpinCount();
  // The counter's own daily clear reads this: a restart later today keeps
  // the spins made since this reset.
  prefs.setString(SpinDataManager::LastResetDateKey, today);
  prefs.setString(lastLoginDateKey, today);
  daily_reset::store(engine(), ownResetTimeKey, lastResetTime);
  prefs.save();
  log().info("Spin missions reset for the day " + today + ".");
}

void SpinCounterMissions::onFirstFrame() {
  if (inert_) return;
  for (int i = 0; i < static_cast<int>(spinMissionButtons.size()) && i < kMissions; ++i) {
    if (!spinMissionButtons[i]) continue;
    spinMissionButtons[i]->onPress.removeAll();
    Ref<SpinCounterMissions> self(this);
    spinMissionButtons[i]->onPress.add([self, i] {
      if (self) self->OnMissionCollected(i);
    });
    UpdateButtonState(i);
  }
  // This starts by clearing anyMissionReady and then recounts, so it replaces whatever the loop
  // above left in the flag.
  UpdateSpinCount();
}

void SpinCounterMissions::onFrame() {
  if (inert_) return;
  if (ShouldResetProgress()) {
    ResetDailyProgress();
    // The panel shows the new day at once rather than after the next collection.
    UpdateSpinCount();
  }
}

void SpinCounterMissions::look(int i, bool interactable, Color tint, const char* label) {
  // The caller must make sure that i is within the button list; only an unset entry is handled
  // here. A null label leaves the present text alone, which keeps a progress line such as "7/20
  // Spins".
  Button* b = spinMissionButtons[i].get();
  if (!b) return;
  b->interactable = interactable;
  if (Image* image = b->object().getComponent<Image>()) image->color = tint;
  if (label && i < static_cast<int>(spinMissionTexts.size()) && spinMissionTexts[i])
    spinMissionTexts[i]->text = label;
}

void SpinCounterMissions::UpdateButtonState(int i) {
  // Read again from the store, so a collection date from an earlier day no longer counts.
  missionCollectedToday[i] = collectedToday(i);
  if (missionCompleted[i] || missionCollectedToday[i]) {
    look(i, false, completedColor, "Completed");
    return;
  }
  if (i < static_cast<int>(spinMissionTexts.size()) && spinMissionTexts[i])
    spinMissionTexts[i]->text =
        fmt::format("{0}/{1} Spins", currentSpinCounts[i], requiredSpinCounts[i]);
  if (currentSpinCounts[i] < requiredSpinCounts[i]) {
    look(i, false, defaultColor, nullptr);
  } else {
    look(i, true, defaultColor, nullptr);
    // This method only raises the flag. UpdateSpinCount lowers it before going through the
    // missions, so one ready mission is enough to show the marker.
    anyMissionReady = true;
    log().info(fmt::format("Mission {0} is ready! anyMissionReady = True", i));
  }
}

void SpinCounterMissions::UpdateSpinCount() {
  if (inert_) return;
  const int n = SpinDataManager::Shared(engine()).SpinCount;
  anyMissionReady = false;
  const int buttons = std::min<int>(kMissions, static_cast<int>(spinMissionButtons.size()));
  for (int i = 0; i < kMissions; ++i) {
    // Collected missions keep their last count and cannot light the marker again.
    if (missionCompleted[i] || missionCollectedToday[i]) continue;
    // The count stops at the goal: with a goal of 20, 35 spins are shown and stored as 20, while
    // the shared count stays at 35 for the larger goals.
    currentSpinCounts[i] = std::min(requiredSpinCounts[i], n);
    if (i < buttons) UpdateButtonState(i);
  }
  if (!rewardReadyImage) {
    log().error("Reward ready image is not assigned!");
  } else {
    log().info(
        fmt::format("Setting reward ready image to: {0}", anyMissionReady ? "True" : "False"));
    rewardReadyImage->setShown(anyMissionReady);
  }
  SaveSpinProgress();
}

void SpinCounterMissions::OnMissionCollected(int index) {
  if (inert_ || index < 0 || index >= kMissions ||
      index >= static_cast<int>(spinMissionButtons.size()))
    return;
  Button* b = spinMissionButtons[index].get();
  // The button's interactable state is what ties payment to the goal, since UpdateButtonState
  // enables it only once the count is reached. The two flags stop a second payment.
  if (!b || !b->interactable || missionCompleted[index] || missionCollectedToday[index]) return;
  missionCompleted[index] = true;
  missionCollectedToday[index] = true;
  PrefStore& prefs = engine().prefs();
  prefs.setString(key(missionCollectedDateKey, index), daily_reset::today(engine()));
  prefs.setInt(key(missionCompletedKey, index), 1);
  // The collection is saved before the diamond is added, so it is on record by the time of the
  // payment.
  prefs.save();
  look(index, false, completedColor, "Completed");
  DiamondCounter::Instance(engine()).AddDiamonds(1);
  // Recounts what is left, so the marker goes out if this was the last reward waiting.
  UpdateSpinCount();
}

void SpinCounterMissions::SaveSpinProgress() {
  if (inert_) return;
  PrefStore& prefs = engine().prefs();
  // The reset time is saved with the counts, so the next load can tell whether they belong to a
  // day that has passed.
  daily_reset::store(engine(), ownResetTimeKey, lastResetTime);
  for (int i = 0; i < kMissions; ++i) {
    prefs.setInt(key(spinCountKey, i), currentSpinCounts[i]);
    prefs.setInt(key(missionCompletedKey, i), missionCompleted[i] ? 1 : 0);
  }
  prefs.setString(lastLoginDateKey, daily_reset::today(engine()));
  prefs.save();
}

void SpinCounterMissions::onAppPause(bool paused) {
  if (inert_) return;
  // Progress is saved on the way out because a paused app may be ended without a quit call. On
  // return the day may have changed in the meantime.
  if (paused)
    SaveSpinProgress();
  else if (ShouldResetProgress())
    ResetDailyProgress();
}

void SpinCounterMissions::onAppQuit() {
  // No inert check is needed here, as SaveSpinProgress makes it itself.
  SaveSpinProgress();
}

}  // namespace lumora
