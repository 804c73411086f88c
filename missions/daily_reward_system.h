#pragma once

#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

// A track of daily login rewards: each slot pays its coins once, and the
// next one opens a full day after the last claim.
class DailyRewardSystem : public Component {
 public:
  std::vector<Ref<SceneObject>> dayPanels;
  std::vector<Ref<SceneObject>> yellowObjects;
  std::vector<Ref<SceneObject>> greenObjects;
  Ref<Button> claimButton;
  std::vector<int> dailyRewards;
  Ref<TextLabel> rewardText;
  Ref<TextLabel> coinsText;
  int currentDay = 0;
  int totalCoins = 0;
  static constexpr const char* LastClaimedDayKey = "LastClaimedDay";
  static constexpr const char* TotalCoinsKey = "Credit";
  static constexpr const char* DayClaimedKey = "DayClaimed_";
  Ref<SoundSource> claimsound;
  Ref<SceneObject> DailyrewardPanel;
  Ref<SceneObject> MainUI;
  Ref<SceneObject> TutorialPanel;
  // A panel that has the start to itself (the lobby's welcome): while it is
  // shown the track does not open by itself, and opens at a later start.
  Ref<SceneObject> waitFor;

  DailyRewardSystem();
  void onFirstFrame() override;

  int GetCurrentDay();
  bool rewardAvailable();
  void ClaimReward();
  void ShowRewardPanel();
  void panelhide();
  void tutorialOff();
  void openByItself();

 private:
  int slots() const { return static_cast<int>(dayPanels.size()); }
  bool claimed(int slot) const;
  void tutorialPage(int page);
};

}  // namespace lumora
