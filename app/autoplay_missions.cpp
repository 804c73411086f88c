// The bot's way through the daily panels of the lobby: it collects what is
// ready, claims the daily reward, watches rewarded adverts for the advert
// missions and pages the reward tutorial.

#include <memory>
#include <string>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "missions/daily_reward_system.h"
#include "missions/level_up_mission.h"
#include "missions/spin_counter_missions.h"
#include "missions/watch_ads_mission.h"
#include "monetization/ad_manager.h"

namespace lumora {

namespace {

// Seconds between two looks at the missions from the lobby, so that the
// lobby's own screen gets its turn.
constexpr double kLookEvery = 20;
const char* const kMissionButtons[] = {"SpinMission0", "SpinMission1", "SpinMission2",
                                       "SpinMission3", "SpinMission4", "LevelUpMission",
                                       "AdsMission3",  "AdsMission6",  "AdsMission10"};

struct Daily {
  double nextLook = 0;
};

// The lobby with no advert over it.
bool inLobby(Autoplay& b) {
  return b.engine().activeSceneName() == "Game_Lobby" && !b.shown("AdCover");
}

bool interactable(Autoplay& b, const std::string& name) {
  const SceneObject* o = b.engine().findObject(name);
  const Selectable* control = o ? o->getComponent<Selectable>() : nullptr;
  return control && control->isInteractable();
}

bool anyMissionReady(Autoplay& b) {
  for (const char* name : kMissionButtons)
    if (interactable(b, name)) return true;
  return false;
}

// Ready per the components, for deciding from the lobby with the panel closed.
bool missionWaiting(Autoplay& b) {
  if (const auto* spins = b.engine().findComponent<SpinCounterMissions>();
      spins && spins->anyMissionReady)
    return true;
  if (const auto* level = b.engine().findComponent<LevelUpMission>();
      level && level->isReadyToClaim)
    return true;
  const WatchAdsMission* ads = WatchAdsMission::Instance.get();
  return ads && ads->anyRewardReady;
}

bool advertWanted(Autoplay& b) {
  // The machines first: a new player comes for them.
  if (b.stats().spins == 0) return false;
  const WatchAdsMission* ads = WatchAdsMission::Instance.get();
  const AdManager* manager = AdManager::Instance.get();
  if (!ads || !manager || !manager->_rewardedAd || !manager->_rewardedAd->canShowAd()) return false;
  // Up to the middle goal: after that the rest of the game is more fun.
  return ads->adsWatchedCount_10 < WatchAdsMission::requiredAdsWatched_10;
}

bool rewardWaiting(Autoplay& b) {
  DailyRewardSystem* reward = b.engine().findComponent<DailyRewardSystem>();
  return reward && reward->rewardAvailable();
}

bool lobbyDialogOpen(Autoplay& b) {
  for (const char* d :
       {"WelcomePanel", "LoadingBarBack", "ComingSoon", "BackgroundPanel", "IconPanel",
        "SettingsPanel", "NoConnection", "WheelPanel", "LoginPanel", "MemoryMatchPanel"})
    if (b.shown(d)) return true;
  return false;
}

// A rewarded advert still counting down to its reward.
bool rewardStillComing(Autoplay& b) {
  if (!b.shown("AdCover")) return false;
  const SceneObject* close = b.engine().findObject("Close");
  const SceneObject* label = close ? close->findChild("Label") : nullptr;
  const TextLabel* text = label ? label->getComponent<TextLabel>() : nullptr;
  return text && text->text.find("without reward") != std::string::npos;
}

void tapFirstReady(Autoplay& b) {
  for (const char* name : kMissionButtons)
    if (interactable(b, name)) {
      b.note(std::string("collects ") + name);
      b.tap(name);
      return;
    }
}

}  // namespace

void addMissionScreens(Autoplay& bot) {
  auto daily = std::make_shared<Daily>();
  // A rewarded advert is watched to its end: the coins and the advert
  // missions pay only then.
  bot.addScreen({"rewarded advert", rewardStillComing, {}});
  bot.addScreen({"reward tutorial",
                 [](Autoplay& b) { return inLobby(b) && b.shown("RewardTutorial"); },
                 {{"next tutorial page", 1, [](Autoplay& b) { return b.shown("TutorialNext"); },
                   [](Autoplay& b) { b.tap("TutorialNext"); }},
                  {"end the tutorial", 1, [](Autoplay& b) { return b.shown("TutorialDone"); },
                   [](Autoplay& b) { b.tap("TutorialDone"); }}}});
  bot.addScreen(
      {"clock check",
       [](Autoplay& b) { return inLobby(b) && b.shown("ClockCheckPanel"); },
       // The bot plays on: the warning is read and closed.
       {{"close the clock warning", 1, {}, [](Autoplay& b) { b.tap("ClockCheckClose"); }}}});
  bot.addScreen(
      {"daily reward",
       [](Autoplay& b) { return inLobby(b) && b.shown("DailyRewardPanel"); },
       {{"claim the daily reward", 8, [](Autoplay& b) { return interactable(b, "ClaimReward"); },
         [](Autoplay& b) { b.tap("ClaimReward"); }},
        // After a claim the panel closes by itself; the bot may close it first.
        {"close the reward track", 1, [](Autoplay& b) { return !interactable(b, "ClaimReward"); },
         [](Autoplay& b) { b.tap("DailyRewardClose"); }}}});
  bot.addScreen({"missions",
                 [](Autoplay& b) { return inLobby(b) && b.shown("MissionsPanel"); },
                 {{"collect a mission", 10, anyMissionReady, tapFirstReady},
                  {"watch a video for the advert missions", 4, advertWanted,
                   [](Autoplay& b) { b.tap("MissionsWatchVideo"); }},
                  {"close the missions", 1,
                   [](Autoplay& b) { return !anyMissionReady(b) && !advertWanted(b); },
                   [](Autoplay& b) { b.tap("MissionsClose"); }}}});
  bot.addScreen({"statistics",
                 [](Autoplay& b) { return inLobby(b) && b.shown("StatisticsPanel"); },
                 {{"close the statistics", 1, {}, [](Autoplay& b) { b.tap("StatisticsClose"); }}}});
  // Now and then, from the lobby, a look at what the day offers.
  bot.addScreen(
      {"lobby daily row",
       [daily](Autoplay& b) {
         return inLobby(b) && !lobbyDialogOpen(b) && b.shown("MissionsButton") &&
                b.engine().time().unscaledTime >= daily->nextLook &&
                (missionWaiting(b) || advertWanted(b) || rewardWaiting(b));
       },
       {{"open the missions", 4, [](Autoplay& b) { return missionWaiting(b) || advertWanted(b); },
         [daily](Autoplay& b) {
           daily->nextLook = b.engine().time().unscaledTime + kLookEvery;
           b.tap("MissionsButton");
         }},
        {"open the daily reward", 4, rewardWaiting,
         [daily](Autoplay& b) {
           daily->nextLook = b.engine().time().unscaledTime + kLookEvery;
           b.tap("DailyRewardButton");
         }},
        {"look at the statistics", 1, {}, [daily](Autoplay& b) {
           daily->nextLook = b.engine().time().unscaledTime + kLookEvery;
           b.tap("StatisticsButton");
         }}}});
}

}  // namespace lumora
