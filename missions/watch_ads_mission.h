/*
 * Declares the advert missions as three parallel sets of label, button, goal, count and preference
 * keys, told apart by the suffixes _5, _10 and _15. The component is also an AdWatchCounter, so an
 * advert reaches OnAdWatched without the advert manager knowing this class.
 */
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/ref.h"
// shared_instance.h reads the object of the component it holds.
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "monetization/shared_instance.h"

namespace lumora {

// Three daily missions met after 3, 6 and 10 rewarded adverts; the advert
// manager reports each advert to the live instance.
class WatchAdsMission : public Component, public AdWatchCounter {
 public:
  static inline Ref<WatchAdsMission> Instance;

  Ref<TextLabel> missionText_5Ads;
  Ref<Button> missionButton_5Ads;
  Ref<TextLabel> missionText_10Ads;
  Ref<Button> missionButton_10Ads;
  Ref<TextLabel> missionText_15Ads;
  Ref<Button> missionButton_15Ads;
  Ref<SceneObject> rewardReadyImage;

  // The goals are these values, not the numbers in the names: the _5 mission is met at 3 adverts.
  // The suffixes also appear in the stored keys, so changing those would lose saved progress.
  static constexpr int requiredAdsWatched_5 = 3;
  static constexpr int requiredAdsWatched_10 = 6;
  static constexpr int requiredAdsWatched_15 = 10;
  int adsWatchedCount_5 = 0;
  int adsWatchedCount_10 = 0;
  int adsWatchedCount_15 = 0;
  // True while at least one goal is reached and unclaimed; UpdateMissionUI recomputes it.
  bool anyRewardReady = false;

  static constexpr const char* rewardClaimedKey_5 = "AdsRewardClaimed_5";
  static constexpr const char* rewardClaimedKey_10 = "AdsRewardClaimed_10";
  static constexpr const char* rewardClaimedKey_15 = "AdsRewardClaimed_15";
  static constexpr const char* adsWatchedCountKey_5 = "AdsWatchedCount_5";
  static constexpr const char* adsWatchedCountKey_10 = "AdsWatchedCount_10";
  static constexpr const char* adsWatchedCountKey_15 = "AdsWatchedCount_15";
  // Kept apart from the spin missions' "LastLoginDate", so one family's reset does not mark the
  // other's as done.
  static constexpr const char* lastLoginDateKey = "LastLoginDateAds";
  // The date of the last reset ("yyyy-MM-dd").
  std::string lastSavedDate;

  static bool live();

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onAppPause(bool paused) override;
  void onAppQuit() override;

  void OnAdWatched() override;
  void ClaimReward_5Ads();
  void ClaimReward_10Ads();
  void ClaimReward_15Ads();
  void ResetAdMissions();
  void UpdateMissionUI();

 private:
  void dailyCheck();
  void claim(int count, int goal, const char* claimedKey);
  void stampDate();
};

}  // namespace lumora
