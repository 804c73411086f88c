#pragma once

#include <array>
#include <vector>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

// Five daily spin goals, each paying one diamond once collected. Progress
// is the day's count of the shared SpinDataManager.
class SpinCounterMissions : public Component {
 public:
  static constexpr int kMissions = 5;

  std::vector<Ref<Button>> spinMissionButtons;
  std::vector<Ref<TextLabel>> spinMissionTexts;
  Color completedColor{0.5f, 0.5f, 0.5f, 1};
  Color defaultColor{1, 1, 1, 1};
  Ref<SceneObject> rewardReadyImage;

  static constexpr std::array<int, kMissions> requiredSpinCounts{20, 50, 75, 100, 200};
  std::array<int, kMissions> currentSpinCounts{};
  std::array<bool, kMissions> missionCompleted{};
  std::array<bool, kMissions> missionCollectedToday{};
  bool anyMissionReady = false;

  static constexpr const char* lastLoginDateKey = "LastLoginDate";
  static constexpr const char* spinCountKey = "SpinCount_";
  static constexpr const char* missionCompletedKey = "MissionCompleted_";
  static constexpr const char* missionCollectedDateKey = "MissionCollectedDate_";
  static constexpr const char* lastResetTimeKey = "LastResetTime";
  // This family's own last reset; the shared key is its fallback.
  static constexpr const char* ownResetTimeKey = "SpinMissionsLastResetTime";

  SystemTime lastResetTime;

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onAppPause(bool paused) override;
  void onAppQuit() override;

  void UpdateSpinCount();
  void OnMissionCollected(int index);

  bool ShouldResetProgress() const;
  void ResetDailyProgress();
  bool inert() const { return inert_; }

 private:
  void LoadSpinProgress();
  void SaveSpinProgress();
  void UpdateButtonState(int i);
  bool collectedToday(int i) const;
  void look(int i, bool interactable, Color tint, const char* label);

  // A second panel in the loaded scenes leaves the keys to the first one.
  bool inert_ = false;
  static inline Ref<SpinCounterMissions> owner_;
};

}  // namespace lumora
