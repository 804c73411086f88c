#pragma once

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

// One diamond a day for rising above the day's starting level, to a level
// not rewarded before.
class LevelUpMission : public Component {
 public:
  Ref<Button> levelUpMissionButton;
  Ref<TextLabel> levelUpMissionText;
  // The level display; the level itself is read from the store.
  Ref<TextLabel> rankText;
  Ref<SceneObject> rewardReadyImage;
  Color completedColor{0.5f, 0.5f, 0.5f, 1};
  Color defaultColor{1, 1, 1, 1};
  Color availableColor{0, 1, 0, 1};

  bool missionCompletedToday = false;
  int startingLevelToday = 1;
  int highestLevelToday = 1;
  int highestLevelCollected = 1;
  SystemTime lastResetTime;
  bool isReadyToClaim = false;

  static constexpr const char* missionCollectedDateKey = "LevelUpMissionCollectedDate";
  static constexpr const char* highestLevelCollectedKey = "HighestLevelCollected";
  static constexpr const char* highestLevelTodayKey = "HighestLevelToday";
  static constexpr const char* startingLevelTodayKey = "StartingLevelToday";
  static constexpr const char* lastResetTimeKey = "LastResetTime";
  static constexpr const char* ownResetTimeKey = "LevelUpMissionLastResetTime";

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onAppPause(bool paused) override;
  void onAppQuit() override;

  int GetCurrentLevel() const;
  void UpdateButtonState();
  void ResetDailyProgress();
  void OnMissionCollected();

 private:
  bool collectedToday() const;
  void save();
};

}  // namespace lumora
