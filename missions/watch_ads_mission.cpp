/*
 * Counts watched adverts towards three goals and pays one diamond for each goal claimed, once per
 * day. The counts are held in fields and mirrored in the preferences, while the claimed flags live
 * only in the preferences. Adverts, claims and resets each end in UpdateMissionUI, which redraws
 * the rows from that state. A reset comes from the date check at creation or from onFrame, and
 * lastSavedDate tells both whether today's has been done.
 */
#include "missions/watch_ads_mission.h"

#include <fmt/format.h>

#include <chrono>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "lobby/diamond_counter.h"
#include "missions/daily_reset.h"

namespace lumora {

// Instance may still be set when its object has been destroyed, so both are tested.
bool WatchAdsMission::live() {
  return Instance && !Instance->object().isDestroyed();
}

void WatchAdsMission::onCreate() {
  // An instance whose object is destroyed gives way to the new component, which also registers
  // itself as the counter that the advert manager reports to.
  if (!live() || Instance.get() == this) {
    Instance = this;
    WatchAdsMissionInstance::set(*this);
  } else {
    object().destroy();
  }
  PrefStore& prefs = engine().prefs();
  adsWatchedCount_5 = prefs.getInt(adsWatchedCountKey_5, 0);
  adsWatchedCount_10 = prefs.getInt(adsWatchedCountKey_10, 0);
  adsWatchedCount_15 = prefs.getInt(adsWatchedCountKey_15, 0);
  dailyCheck();
}

void WatchAdsMission::dailyCheck() {
  const std::string today = daily_reset::today(engine());
  // With no stored date, today is the default, so a first run starts from the loaded counts
  // without a reset.
  lastSavedDate = engine().prefs().getString(lastLoginDateKey, today);
  if (lastSavedDate != today) ResetAdMissions();
}

void WatchAdsMission::onFirstFrame() {
  UpdateMissionUI();
}

void WatchAdsMission::onFrame() {
  // From 00:03 on, once per date: a jump over 00:03 or a long frame still
  // clears the day's adverts, and the minute itself does not repeat it.
  using namespace std::chrono;
  const LocalTime now = engine().clock().localNow();
  // The difference is the time since local midnight: 00:02:59 returns here, 00:03:00 goes on to
  // the date test.
  if (now - floor<days>(now) < minutes(3)) return;
  if (lastSavedDate != daily_reset::today(engine())) ResetAdMissions();
}

void WatchAdsMission::ResetAdMissions() {
  adsWatchedCount_5 = adsWatchedCount_10 = adsWatchedCount_15 = 0;
  PrefStore& prefs = engine().prefs();
  // The claimed flags go back to 0 with the counts; otherwise yesterday's claimed rows would stay
  // completed and refuse payment.
  for (const char* k : {adsWatchedCountKey_5, adsWatchedCountKey_10, adsWatchedCountKey_15,
                        rewardClaimedKey_5, rewardClaimedKey_10, rewardClaimedKey_15})
    prefs.setInt(k, 0);
  lastSavedDate = daily_reset::today(engine());
  prefs.setString(lastLoginDateKey, lastSavedDate);
  prefs.save();
  log().info("Advert missions reset for the day " + lastSavedDate + ".");
  UpdateMissionUI();
}

void WatchAdsMission::OnAdWatched() {
  // Each count stops at its own goal: a fourth advert leaves the first at 3 and brings the other
  // two to 4.
  adsWatchedCount_5 = std::min(adsWatchedCount_5 + 1, requiredAdsWatched_5);
  adsWatchedCount_10 = std::min(adsWatchedCount_10 + 1, requiredAdsWatched_10);
  adsWatchedCount_15 = std::min(adsWatchedCount_15 + 1, requiredAdsWatched_15);
  PrefStore& prefs = engine().prefs();
  // These writes are not saved here; the advert manager saves the preferences right after it has
  // added the coins.
  prefs.setInt(adsWatchedCountKey_5, adsWatchedCount_5);
  prefs.setInt(adsWatchedCountKey_10, adsWatchedCount_10);
  prefs.setInt(adsWatchedCountKey_15, adsWatchedCount_15);
  UpdateMissionUI();
}

void WatchAdsMission::UpdateMissionUI() {
  // Rebuilt from false on each call. A claimed row is skipped below, so the image shows only while
  // some goal is reached and still unclaimed.
  anyRewardReady = false;
  struct Row {
    const char* claimedKey;
    int count;
    int goal;
    TextLabel* text;
    Button* button;
  };
  const Row rows[] = {
      {rewardClaimedKey_5, adsWatchedCount_5, requiredAdsWatched_5, missionText_5Ads.get(),
       missionButton_5Ads.get()},
      {rewardClaimedKey_10, adsWatchedCount_10, requiredAdsWatched_10, missionText_10Ads.get(),
       missionButton_10Ads.get()},
      {rewardClaimedKey_15, adsWatchedCount_15, requiredAdsWatched_15, missionText_15Ads.get(),
       missionButton_15Ads.get()},
  };
  for (const Row& row : rows) {
    if (engine().prefs().getInt(row.claimedKey, 0) == 1) {
      if (row.text) row.text->text = "Coins Mission Completed";
      if (row.button) row.button->interactable = false;
      continue;
    }
    if (row.text) row.text->text = fmt::format("{0}/{1} Free coins collected", row.count, row.goal);
    const bool ready = row.count >= row.goal;
    if (row.button) row.button->interactable = ready;
    anyRewardReady = anyRewardReady || ready;
  }
  if (rewardReadyImage) rewardReadyImage->setShown(anyRewardReady);
}

void WatchAdsMission::claim(int count, int goal, const char* claimedKey) {
  PrefStore& prefs = engine().prefs();
  // Guards the payment itself and not just the button: a goal not yet reached or already claimed
  // pays nothing.
  if (count < goal || prefs.getInt(claimedKey, 0) == 1) return;
  // The flag is saved before the diamond is added, so a stop between the two cannot lead to a
  // second payment for the same goal.
  prefs.setInt(claimedKey, 1);
  prefs.save();
  DiamondCounter::Instance(engine()).AddDiamonds(1);
  UpdateMissionUI();
}

void WatchAdsMission::ClaimReward_5Ads() {
  claim(adsWatchedCount_5, requiredAdsWatched_5, rewardClaimedKey_5);
}
void WatchAdsMission::ClaimReward_10Ads() {
  claim(adsWatchedCount_10, requiredAdsWatched_10, rewardClaimedKey_10);
}
void WatchAdsMission::ClaimReward_15Ads() {
  claim(adsWatchedCount_15, requiredAdsWatched_15, rewardClaimedKey_15);
}

void WatchAdsMission::stampDate() {
  // The date of the last reset, not today: a pause after midnight must not
  // pass for the new day's reset.
  engine().prefs().setString(lastLoginDateKey, lastSavedDate);
  engine().prefs().save();
}

void WatchAdsMission::onAppPause(bool paused) {
  if (paused) stampDate();
}

void WatchAdsMission::onAppQuit() {
  stampDate();
}

}  // namespace lumora
