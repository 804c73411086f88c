#include "missions/missions_panels.h"

#include <fmt/format.h>

#include <string>

#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "missions/level_up_mission.h"
#include "missions/spin_counter_missions.h"
#include "missions/watch_ads_mission.h"
#include "monetization/ad_manager.h"

namespace lumora {

namespace {

const Color kTitle = Color::rgba8(255, 209, 102);
const Color kDim = Color::rgba8(0, 0, 0, 170);
const Color kText = Color::rgba8(235, 230, 255);
constexpr const char* kButton = "missions/mission_button.svg";

TextLabel& text(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                const std::string& content, float fontSize, Color color = kText) {
  TextLabel& l = ui::label(scene, parent, name, pos, size, content, fontSize, color);
  l.raycastTarget = false;
  return l;
}

// A dimmed cover of that name holding the panel "Panel"; built hidden.
SceneObject& cover(Scene& scene, SceneObject& root, const std::string& name, Vec2 size,
                   SceneObject*& panel) {
  SceneObject& c = ui::fill(scene, &root, name);
  c.addComponent<Image>().color = kDim;
  c.setShown(false);
  panel =
      &ui::panel(scene, &c, "Panel", {0, 0}, size, Color::white(), "missions/panel.svg").object();
  return c;
}

Button& closeButton(Scene& scene, SceneObject& panel, SceneObject& c, const std::string& name,
                    Vec2 pos) {
  Button& close =
      ui::button(scene, &panel, name, pos, {240, 70}, "Close", Color::rgba8(200, 70, 80), kButton);
  SceneObject* target = &c;
  close.onPress.add([target] { target->setShown(false); });
  return close;
}

SceneObject& marker(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos) {
  Image& m = ui::panel(scene, parent, name, pos, {54, 54}, Color::white(), "missions/ready.svg");
  m.raycastTarget = false;
  m.object().setShown(false);
  return m.object();
}

}  // namespace

MissionsPanel buildMissionsPanel(Scene& scene, SceneObject& root) {
  MissionsPanel out;
  SceneObject* p = nullptr;
  SceneObject& c = cover(scene, root, "MissionsPanel", {1500, 900}, p);
  out.panel = &c;
  SceneObject& holder = scene.createObject("Missions", &root);

  text(scene, p, "Title", {0, 390}, {1200, 80}, "Daily missions", 60, kTitle);
  text(scene, p, "SpinsHeading", {-360, 300}, {640, 60}, "Spin goals", 40, kTitle);
  auto& spins = holder.addComponent<SpinCounterMissions>();
  for (int i = 0; i < SpinCounterMissions::kMissions; ++i) {
    const float y = 210 - i * 100.0f;
    Button& b = ui::button(scene, p, fmt::format("SpinMission{}", i), {-360, y}, {640, 84}, "",
                           Color::white(), kButton);
    b.targetGraphic->color = Color::white();
    spins.spinMissionButtons.emplace_back(b);
    TextLabel* label = b.object().findChild("Label")->getComponent<TextLabel>();
    label->fontSize = 36;
    spins.spinMissionTexts.emplace_back(*label);
    text(scene, &b.object(), "Reward", {270, 0}, {90, 60}, "+1 💎", 28);
  }
  spins.rewardReadyImage = &marker(scene, p, "SpinMissionsReady", {-20, 300});
  out.spins = &spins;

  text(scene, p, "LevelHeading", {360, 300}, {640, 60}, "Level up", 40, kTitle);
  auto& level = holder.addComponent<LevelUpMission>();
  Button& lb = ui::button(scene, p, "LevelUpMission", {360, 210}, {640, 84}, "Reach Level UP",
                          Color::white(), kButton);
  lb.object().findChild("Label")->getComponent<TextLabel>()->fontSize = 34;
  level.levelUpMissionButton = &lb;
  level.levelUpMissionText = lb.object().findChild("Label")->getComponent<TextLabel>();
  level.rewardReadyImage = &marker(scene, p, "LevelUpReady", {700, 300});
  out.level = &level;

  text(scene, p, "AdsHeading", {360, 110}, {640, 60}, "Free coins videos", 40, kTitle);
  // Its own holder: a duplicate removes its object, and only that one.
  auto& ads = scene.createObject("AdsMissions", &root).addComponent<WatchAdsMission>();
  Ref<TextLabel>* texts[] = {&ads.missionText_5Ads, &ads.missionText_10Ads, &ads.missionText_15Ads};
  Ref<Button>* buttons[] = {&ads.missionButton_5Ads, &ads.missionButton_10Ads,
                            &ads.missionButton_15Ads};
  const int goals[] = {WatchAdsMission::requiredAdsWatched_5,
                       WatchAdsMission::requiredAdsWatched_10,
                       WatchAdsMission::requiredAdsWatched_15};
  WatchAdsMission* live = &ads;
  void (WatchAdsMission::*claims[])() = {&WatchAdsMission::ClaimReward_5Ads,
                                         &WatchAdsMission::ClaimReward_10Ads,
                                         &WatchAdsMission::ClaimReward_15Ads};
  for (int i = 0; i < 3; ++i) {
    Button& b = ui::button(scene, p, fmt::format("AdsMission{}", goals[i]), {360, 10 - i * 100.0f},
                           {640, 84}, "", Color::white(), kButton);
    TextLabel* label = b.object().findChild("Label")->getComponent<TextLabel>();
    label->fontSize = 34;
    *texts[i] = label;
    *buttons[i] = &b;
    Ref<WatchAdsMission> self(live);
    auto claim = claims[i];
    b.onPress.add([self, claim] {
      if (self) (self.get()->*claim)();
    });
  }
  ads.rewardReadyImage = &marker(scene, p, "AdsMissionsReady", {700, 110});
  Button& watch = ui::button(scene, p, "MissionsWatchVideo", {360, -300}, {420, 84},
                             "Watch a video", Color::rgba8(230, 130, 40), kButton);
  watch.onPress.add([] {
    if (AdManager::Instance) AdManager::Instance->ShowRewardedAd();
  });
  out.ads = &ads;

  closeButton(scene, *p, c, "MissionsClose", {0, -390});
  return out;
}

}  // namespace lumora
