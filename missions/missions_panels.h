#pragma once

namespace lumora {

class Scene;
class SceneObject;
class SpinCounterMissions;
class LevelUpMission;
class WatchAdsMission;
class DailyRewardSystem;
class DayInGameCounter;
class ClockCheck;

// The lobby's daily panels. Each builder puts its components on an object
// that stays shown (so the day's resets and the advert count run while the
// panel is closed) and returns the panel, built hidden.

struct MissionsPanel {
  SceneObject* panel = nullptr;
  SpinCounterMissions* spins = nullptr;
  LevelUpMission* level = nullptr;
  WatchAdsMission* ads = nullptr;
};
// "MissionsPanel": the five spin goals, the level-up and the advert missions.
MissionsPanel buildMissionsPanel(Scene& scene, SceneObject& root);

struct RewardPanel {
  SceneObject* panel = nullptr;
  SceneObject* tutorial = nullptr;
  DailyRewardSystem* reward = nullptr;
};
// "DailyRewardPanel": the seven-day track; "RewardTutorial" its two pages.
// mainUi is hidden while the track is open.
// waitFor: a panel that has the start to itself (see DailyRewardSystem).
RewardPanel buildRewardPanel(Scene& scene, SceneObject& root, SceneObject* mainUi,
                             SceneObject* waitFor = nullptr);

struct StatisticsPanel {
  SceneObject* panel = nullptr;
  DayInGameCounter* counter = nullptr;
};
StatisticsPanel buildStatisticsPanel(Scene& scene, SceneObject& root);

// "ClockCheckPanel": shown when the device clock and the time service
// disagree, or no time could be read.
ClockCheck& buildClockCheckPanel(Scene& scene, SceneObject& root);

}  // namespace lumora
