/*
 * Runs a track of daily reward slots whose progress lives in the preferences. At the start
 * onFirstFrame works out the open slot through GetCurrentDay, keeps it in currentDay, paints the
 * slots and may book the panel to open by itself. ClaimReward pays for that stored slot, records
 * the claim and books panelhide, which brings the main screen back and, the first time, starts a
 * two-page tutorial. Delayed calls are booked by name, so their names must be exposed in the
 * constructor.
 */
#include "missions/daily_reward_system.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace lumora {

namespace {

void show(const Ref<SceneObject>& object, bool shown) {
  if (object) object->setShown(shown);
}

// Marks, in the scene that lives for the whole run, that the track has had
// its automatic opening.
constexpr const char* kOpenedThisRun = "DailyRewardOpenedThisRun";

std::string slotKey(int slot) {
  return DailyRewardSystem::DayClaimedKey + std::to_string(slot);
}

}  // namespace

DailyRewardSystem::DailyRewardSystem() {
  expose("tutorialOff", &DailyRewardSystem::tutorialOff);
  expose("ShowRewardPanel", &DailyRewardSystem::ShowRewardPanel);
  expose("panelhide", &DailyRewardSystem::panelhide);
  expose("openByItself", &DailyRewardSystem::openByItself);
}

bool DailyRewardSystem::claimed(int slot) const {
  return engine().prefs().getInt(slotKey(slot), 0) == 1;
}

// A new slot opens 24 hours after the last claim, not at midnight. With slot 2 claimed 10 hours
// ago this returns 2, and at 30 hours 3. The result stops at the last slot, so once that one is
// claimed the track stays finished.
int DailyRewardSystem::GetCurrentDay() {
  PrefStore& prefs = engine().prefs();
  const int last = prefs.getInt(LastClaimedDayKey, -1);
  if (last == -1 || slots() == 0) return 0;
  const LocalTime now = engine().clock().localNow();
  LocalTime claimedAt = LocalTime::min();
  if (prefs.hasKey("LastClaimedDate")) {
    const std::string text = prefs.getString("LastClaimedDate");
    if (auto parsed = engine().culture().parseDateTime(text, engine().clock().localOffset())) {
      claimedAt = *parsed;
    } else {
      // Written in another culture's form: the claim is too old to matter.
      log().warning("Unreadable LastClaimedDate \"" + text + "\"; the next day is open.");
    }
  }
  if (claimedAt > now) {
    // A clock set back must not lock the track until it catches up.
    log().warning("The last claim lies in the future; counting it as made now.");
    // The stored date is moved too, so the 24 hours run from this moment; otherwise each later
    // call would count the claim as just made until the clock caught up.
    claimedAt = now;
    prefs.setString("LastClaimedDate", engine().culture().generalDateTime(now));
    prefs.save();
  }
  // The minimum stands for a missing or unreadable date and is tested first, so that it never
  // enters the subtraction.
  if (claimedAt != LocalTime::min() && now - claimedAt < std::chrono::hours(24))
    return std::clamp(last, 0, slots() - 1);
  return std::clamp(last + 1, 0, slots() - 1);
}

bool DailyRewardSystem::rewardAvailable() {
  return !claimed(GetCurrentDay());
}

void DailyRewardSystem::tutorialPage(int page) {
  if (!TutorialPanel) return;
  TutorialPanel->setShown(true);
  // Page 1 is child 0 and page 2 is child 1; further children are left as they are.
  const auto& pages = TutorialPanel->children();
  for (std::size_t i = 0; i < pages.size() && i < 2; ++i)
    pages[i]->setShown(static_cast<int>(i) == page - 1);
}

void DailyRewardSystem::onFirstFrame() {
  PrefStore& prefs = engine().prefs();
  // "FirstTime" goes 0, 1, 2: panelhide shows page 1 and sets 1, and the next start shows page 2
  // and sets 2. "firsttime" below is another key, for the automatic opening.
  if (prefs.getInt("FirstTime", 0) == 1) {
    prefs.setInt("FirstTime", 2);
    prefs.save();
    tutorialPage(2);
    callLater("tutorialOff", 5);
  }
  totalCoins = prefs.getInt(TotalCoinsKey, 0);
  currentDay = GetCurrentDay();
  log().info("Current Day: " + std::to_string(currentDay));
  for (int i = 0; i < slots(); ++i) {
    const bool done = claimed(i);
    log().info("Day " + std::to_string(i) + " Claimed: " + (done ? "True" : "False"));
    const Ref<SceneObject> green =
        i < static_cast<int>(greenObjects.size()) ? greenObjects[i] : Ref<SceneObject>();
    const Ref<SceneObject> yellow =
        i < static_cast<int>(yellowObjects.size()) ? yellowObjects[i] : Ref<SceneObject>();
    if (i < currentDay) {
      show(green, true);
      show(yellow, false);
    } else if (i > currentDay) {
      show(green, false);
      show(yellow, false);
    } else {
      show(green, done);
      show(yellow, !done);
      if (claimButton) claimButton->interactable = !done;
    }
  }
  // Once a run: coming back from a machine does not bring the track up again.
  if (engine().findObject(kOpenedThisRun)) return;
  engine().keepAcrossScenes(engine().createObject(kOpenedThisRun));
  // The very first start books the opening whatever the claim state; later runs do so only with an
  // unclaimed slot.
  if (prefs.getInt("firsttime", 0) == 0) {
    prefs.setInt("firsttime", 1);
    prefs.save();
    callLater("openByItself", 1);
  } else if (slots() > 0 && !claimed(currentDay)) {
    callLater("openByItself", 2);
  }
}

// With the other panel up, "firsttime" goes back to 0 so that a later run opens as on the first
// start; in this run the marker object already prevents another try.
void DailyRewardSystem::openByItself() {
  if (waitFor && waitFor->shownInHierarchy()) {
    // Two panels at once would hide one another; the first opening waits too.
    engine().prefs().setInt("firsttime", 0);
    log().info("The daily reward waits for a later start.");
    return;
  }
  ShowRewardPanel();
}

void DailyRewardSystem::ShowRewardPanel() {
  show(MainUI, false);
  show(DailyrewardPanel, true);
}

void DailyRewardSystem::ClaimReward() {
  if (slots() == 0 || currentDay < 0 || currentDay >= slots()) return;
  // A second press in the same frame, or a press on a claimed slot, pays nothing.
  if (claimed(currentDay)) {
    log().warning("Day " + std::to_string(currentDay) + " is already claimed.");
    if (claimButton) claimButton->interactable = false;
    return;
  }
  if (claimsound) claimsound->play();
  const int reward =
      currentDay < static_cast<int>(dailyRewards.size()) ? dailyRewards[currentDay] : 0;
  log().info("Daily reward: " + std::to_string(reward) + " coins");
  PrefStore& prefs = engine().prefs();
  // Added as long long: 2147483600 + 100 would overflow a 32-bit int and is held at 2147483647.
  const long long sum = static_cast<long long>(prefs.getInt(TotalCoinsKey, 0)) + reward;
  totalCoins = static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
  prefs.setInt(TotalCoinsKey, totalCoins);
  if (currentDay < static_cast<int>(greenObjects.size())) show(greenObjects[currentDay], true);
  if (currentDay < static_cast<int>(yellowObjects.size())) show(yellowObjects[currentDay], false);
  prefs.setInt(slotKey(currentDay), 1);
  log().info("Day " + std::to_string(currentDay) + " claimed and saved");
  prefs.setInt(LastClaimedDayKey, currentDay);
  // GetCurrentDay needs this date along with the day: without it the next slot would open at once.
  prefs.setString("LastClaimedDate",
                  engine().culture().generalDateTime(engine().clock().localNow()));
  prefs.save();
  if (claimButton) claimButton->interactable = false;
  callLater("panelhide", 1.5f);
}

void DailyRewardSystem::panelhide() {
  show(MainUI, true);
  show(DailyrewardPanel, false);
  PrefStore& prefs = engine().prefs();
  if (prefs.getInt("FirstTime", 0) == 0) {
    prefs.setInt("FirstTime", 1);
    prefs.save();
    tutorialPage(1);
  }
}

void DailyRewardSystem::tutorialOff() {
  show(TutorialPanel, false);
}

}  // namespace lumora
