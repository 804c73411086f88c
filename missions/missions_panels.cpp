/*
 * Builds the lobby's daily panels in code and connects their widgets to the components that run
 * them. Each builder makes a hidden cover under the root, puts the component on a separate object,
 * fills in the component's references and returns pointers or a reference to the results. The spin
 * and level missions attach their own press handlers on their first frame, while the handlers of
 * the other buttons are added here. Handlers that call a component hold a Ref and test it at each
 * press, and lists built in loops depend on matching indexes.
 */
#include "missions/missions_panels.h"

#include <fmt/format.h>

#include <string>

#include "engine/audio/sound.h"
#include "engine/engine.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "missions/clock_check.h"
#include "missions/daily_reward_system.h"
#include "missions/day_in_game_counter.h"
#include "missions/level_up_mission.h"
#include "missions/spin_counter_missions.h"
#include "missions/watch_ads_mission.h"
#include "monetization/ad_manager.h"

namespace lumora {

namespace {

const Color kTitle = Color::rgba8(255, 209, 102);
// An alpha of 170 out of 255 leaves the scene behind about one third visible.
const Color kDim = Color::rgba8(0, 0, 0, 170);
const Color kText = Color::rgba8(235, 230, 255);
constexpr const char* kButton = "missions/mission_button.svg";
// Action buttons take their colour from their tint.
constexpr const char* kPlain = "missions/button_plain.svg";

TextLabel& text(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                const std::string& content, float fontSize, Color color = kText) {
  TextLabel& l = ui::label(scene, parent, name, pos, size, content, fontSize, color);
  // Labels take no pointer hits, so a press on text lying over a button still reaches the button.
  l.raycastTarget = false;
  return l;
}

// A dimmed cover of that name holding the panel "Panel"; built hidden.
SceneObject& cover(Scene& scene, SceneObject& root, const std::string& name, Vec2 size,
                   SceneObject*& panel) {
  // The caller gets two objects: the returned cover, which is the one to show or hide, and through
  // the panel argument the inner object that takes the content. The panel is a child of the cover,
  // so it appears and disappears with it.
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
      ui::button(scene, &panel, name, pos, {240, 70}, "Close", Color::rgba8(200, 70, 80), kPlain);
  // The handler keeps a plain pointer to the cover. That holds because the button sits on a panel
  // inside the same cover and does not outlive it.
  SceneObject* target = &c;
  close.onPress.add([target] { target->setShown(false); });
  return close;
}

SceneObject& marker(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos) {
  Image& m = ui::panel(scene, parent, name, pos, {54, 54}, Color::white(), "missions/ready.svg");
  // Markers may overlap other controls, so they take no hits. They start hidden until the mission
  // component that receives them finds a reward ready.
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
  // The spin and level missions share this object, which hangs from the root and not from the
  // cover, so closing the panel does not hide it.
  SceneObject& holder = scene.createObject("Missions", &root);

  text(scene, p, "Title", {0, 390}, {1200, 80}, "Daily missions", 60, kTitle);
  text(scene, p, "SpinsHeading", {-360, 300}, {640, 60}, "Spin goals", 40, kTitle);
  auto& spins = holder.addComponent<SpinCounterMissions>();
  for (int i = 0; i < SpinCounterMissions::kMissions; ++i) {
    // Rows run downwards in steps of 100: the first is at 210, the second at 110, the third at 10.
    const float y = 210 - i * 100.0f;
    Button& b = ui::button(scene, p, fmt::format("SpinMission{}", i), {-360, y}, {640, 84}, "",
                           Color::white(), kButton);
    b.targetGraphic->color = Color::white();
    // The button and its label are added in the same pass, so both lists use the mission number as
    // index. SpinCounterMissions looks up the goal, the button and the text by that one number.
    spins.spinMissionButtons.emplace_back(b);
    // This relies on ui::button giving its button a child named "Label" that carries a TextLabel.
    TextLabel* label = b.object().findChild("Label")->getComponent<TextLabel>();
    label->fontSize = 36;
    spins.spinMissionTexts.emplace_back(*label);
    // The reward text is a child of the button, so its position is relative to the button: 90 wide
    // and centred at 270, it ends at 315, just inside the half width of 320.
    text(scene, &b.object(), "Reward", {270, 0}, {90, 60}, "+1 💎", 28);
  }
  spins.rewardReadyImage = &marker(scene, p, "SpinMissionsReady", {-20, 300});
  out.spins = &spins;

  text(scene, p, "LevelHeading", {360, 300}, {640, 60}, "Level up", 40, kTitle);
  auto& level = holder.addComponent<LevelUpMission>();
  Button& lb = ui::button(scene, p, "LevelUpMission", {360, 210}, {640, 84}, "Reach Level UP",
                          Color::white(), kButton);
  lb.object().findChild("Label")->getComponent<TextLabel>()->fontSize = 34;
  // No press handler is added here, because LevelUpMission clears the button's handlers on its
  // first frame and then adds its own.
  level.levelUpMissionButton = &lb;
  level.levelUpMissionText = lb.object().findChild("Label")->getComponent<TextLabel>();
  level.rewardReadyImage = &marker(scene, p, "LevelUpReady", {700, 300});
  out.level = &level;

  text(scene, p, "AdsHeading", {360, 110}, {640, 60}, "Free coins videos", 40, kTitle);
  // Its own holder: a duplicate removes its object, and only that one.
  auto& ads = scene.createObject("AdsMissions", &root).addComponent<WatchAdsMission>();
  // These four arrays run in parallel: entry i of the texts, buttons, goals and claims belongs to
  // the same mission. A change of order in one needs the same change in the others, or a button
  // would claim the wrong reward. Pointers to the Ref fields let the loop fill them in.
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
    // The goal is part of the object's name, so the names follow the constants, while the position
    // follows the index: 10, -90, -190.
    Button& b = ui::button(scene, p, fmt::format("AdsMission{}", goals[i]), {360, 10 - i * 100.0f},
                           {640, 84}, "", Color::white(), kButton);
    TextLabel* label = b.object().findChild("Label")->getComponent<TextLabel>();
    label->fontSize = 34;
    *texts[i] = label;
    *buttons[i] = &b;
    Ref<WatchAdsMission> self(live);
    // Copied out of the array so that the handler holds the method pointer itself; the array is
    // gone once this function returns.
    auto claim = claims[i];
    b.onPress.add([self, claim] {
      if (self) (self.get()->*claim)();
    });
  }
  ads.rewardReadyImage = &marker(scene, p, "AdsMissionsReady", {700, 110});
  Button& watch = ui::button(scene, p, "MissionsWatchVideo", {360, -300}, {420, 84},
                             "Watch a video", Color::rgba8(230, 130, 40), kPlain);
  watch.onPress.add([] {
    // The manager is looked up at each press, so the panel can be built before one exists, and a
    // press without one does nothing.
    if (AdManager::Instance) AdManager::Instance->ShowRewardedAd();
  });
  out.ads = &ads;

  closeButton(scene, *p, c, "MissionsClose", {0, -390});
  return out;
}

RewardPanel buildRewardPanel(Scene& scene, SceneObject& root, SceneObject* mainUi,
                             SceneObject* waitFor) {
  // Entry i is the pay for day i + 1, from 500 on the first to 10000 on the seventh, 22000 in all.
  // The loop below runs to 7 and has to match this length.
  static constexpr int kRewards[] = {500, 1000, 1500, 2000, 3000, 4000, 10000};
  RewardPanel out;
  SceneObject* p = nullptr;
  SceneObject& c = cover(scene, root, "DailyRewardPanel", {1600, 760}, p);
  out.panel = &c;
  auto& reward = scene.createObject("DailyReward", &root).addComponent<DailyRewardSystem>();
  text(scene, p, "Title", {0, 300}, {1200, 80}, "Daily reward", 60, kTitle);
  text(scene, p, "Hint", {0, 230}, {1400, 50}, "Come back every day: each day pays more.", 32);
  for (int i = 0; i < 7; ++i) {
    // Seven cards, 210 apart, run from -630 to 630. At 180 wide they reach 720 on either side,
    // within the panel's half width of 800.
    const float x = -630 + i * 210.0f;
    Image& card = ui::panel(scene, p, fmt::format("Day{}", i), {x, 20}, {180, 240}, Color::white(),
                            "missions/day_card.svg");
    card.raycastTarget = false;
    text(scene, &card.object(), "Title", {0, 90}, {170, 44}, fmt::format("Day {}", i + 1), 32,
         kTitle);
    text(scene, &card.object(), "Coins", {0, -85}, {170, 44},
         scene.engine().culture().format(kRewards[i], "N0"), 32);
    // The highlight is 20 larger than the card in both directions, so it shows as a rim around it.
    // It is a sibling of the card, not a child, and can be shown or hidden on its own.
    Image& today = ui::panel(scene, p, fmt::format("Today{}", i), {x, 20}, {200, 260},
                             Color::white(), "missions/day_today.svg");
    today.raycastTarget = false;
    today.object().setShown(false);
    // The offset of 55 puts the badge's right edge at x + 90, level with the right edge of the
    // card.
    Image& done = ui::panel(scene, p, fmt::format("Claimed{}", i), {x + 55, 85}, {70, 70},
                            Color::white(), "missions/day_claimed.svg");
    done.raycastTarget = false;
    done.object().setShown(false);
    // One entry goes into each of the four lists per day. DailyRewardSystem takes its number of
    // slots from dayPanels alone, so the other lists must be just as long.
    reward.dayPanels.emplace_back(card.object());
    reward.yellowObjects.emplace_back(today.object());
    reward.greenObjects.emplace_back(done.object());
    reward.dailyRewards.push_back(kRewards[i]);
  }
  Button& claim = ui::button(scene, p, "ClaimReward", {-150, -270}, {360, 90}, "Claim",
                             Color::rgba8(60, 200, 110), kPlain);
  Ref<DailyRewardSystem> self(&reward);
  claim.onPress.add([self] {
    if (self) self->ClaimReward();
  });
  reward.claimButton = &claim;
  Button& close = ui::button(scene, p, "DailyRewardClose", {220, -270}, {240, 70}, "Close",
                             Color::rgba8(200, 70, 80), kPlain);
  // This button does more than closeButton would, as it also brings back the main UI, which may be
  // null. Capturing c by reference refers to the scene object and not to a local variable, so it
  // stays valid after this function returns.
  close.onPress.add([&c, mainUi] {
    c.setShown(false);
    if (mainUi) mainUi->setShown(true);
  });
  // The sound hangs from the reward object and not from the cover, so hiding the panel does not
  // hide its source.
  SoundSource& sound =
      scene.createObject("ClaimSound", &reward.object()).addComponent<SoundSource>();
  sound.clip = scene.engine().resources().load<const SoundClip>("sounds/coin");
  reward.claimsound = &sound;
  reward.DailyrewardPanel = &c;
  reward.MainUI = mainUi;
  reward.waitFor = waitFor;

  // The tutorial's pages are its only children: page 1, then page 2.
  SceneObject& tutorial = ui::fill(scene, &root, "RewardTutorial");
  tutorial.addComponent<Image>().color = kDim;
  // The tutorial and both of its pages start hidden, so opening it means showing the tutorial
  // object and its first page.
  tutorial.setShown(false);
  // Each row holds a title, a body text and a button label, in that order.
  const char* pages[][3] = {
      {"Your first reward!",
       "A new reward opens a day after each claim.\nSeven days, more coins each day.", "Next"},
      {"Daily missions", "Spin, level up and watch videos:\neach mission done pays a diamond.",
       "Got it"}};
  for (int i = 0; i < 2; ++i) {
    Image& page = ui::panel(scene, &tutorial, fmt::format("TutorialPage{}", i + 1), {0, 0},
                            {1100, 520}, Color::white(), "missions/panel.svg");
    page.object().setShown(false);
    text(scene, &page.object(), "Title", {0, 170}, {1000, 80}, pages[i][0], 56, kTitle);
    text(scene, &page.object(), "Text", {0, 20}, {1000, 180}, pages[i][1], 36);
    Button& next =
        ui::button(scene, &page.object(), i == 0 ? "TutorialNext" : "TutorialDone", {0, -180},
                   {300, 84}, pages[i][2], Color::rgba8(60, 200, 110), kPlain);
    SceneObject* tut = &tutorial;
    SceneObject* self_page = &page.object();
    // The first button swaps page 1 for the tutorial's second child, so nothing else may be added
    // to the tutorial ahead of page 2. The last button hides its page as well as the tutorial,
    // which leaves both pages hidden for another opening. The page number is captured by value
    // because the loop variable does not outlive the loop.
    next.onPress.add([tut, self_page, i] {
      self_page->setShown(false);
      if (i == 0)
        tut->children()[1]->setShown(true);
      else
        tut->setShown(false);
    });
  }
  reward.TutorialPanel = &tutorial;
  out.tutorial = &tutorial;
  out.reward = &reward;
  return out;
}

StatisticsPanel buildStatisticsPanel(Scene& scene, SceneObject& root) {
  StatisticsPanel out;
  SceneObject* p = nullptr;
  SceneObject& c = cover(scene, root, "StatisticsPanel", {1000, 700}, p);
  out.panel = &c;
  auto& counter = scene.createObject("Statistics", &root).addComponent<DayInGameCounter>();
  text(scene, p, "Title", {0, 280}, {900, 80}, "Your statistics", 60, kTitle);
  // Labels and names are matched by index. The texts start empty, and DayInGameCounter::UpdateUI
  // fills them once a date has been handled.
  Ref<TextLabel>* labels[] = {&counter.daysText, &counter.startDateText, &counter.totalSpinsText,
                              &counter.totalPurchasesText, &counter.topRankText};
  const char* names[] = {"DaysText", "StartDateText", "TotalSpinsText", "TotalPurchasesText",
                         "TopRankText"};
  for (int i = 0; i < 5; ++i)
    *labels[i] = &text(scene, p, names[i], {0, 170 - i * 85.0f}, {860, 70}, "", 40);
  closeButton(scene, *p, c, "StatisticsClose", {0, -280});
  out.counter = &counter;
  return out;
}

ClockCheck& buildClockCheckPanel(Scene& scene, SceneObject& root) {
  SceneObject* p = nullptr;
  SceneObject& c = cover(scene, root, "ClockCheckPanel", {1100, 560}, p);
  auto& check = scene.createObject("ClockCheck", &root).addComponent<ClockCheck>();
  Image& icon =
      ui::panel(scene, p, "Clock", {0, 180}, {110, 110}, Color::white(), "missions/clock.svg");
  icon.raycastTarget = false;
  text(scene, p, "Title", {0, 90}, {1000, 70}, "Clock check", 52, kTitle);
  check.message = &text(scene, p, "ClockCheckMessage", {0, -20}, {1000, 140}, "", 34);
  // Both buttons copy this Ref, and both act through the component, so what quitting and closing
  // involve is decided in ClockCheck and not here.
  Ref<ClockCheck> self(&check);
  Button& quit = ui::button(scene, p, "ClockCheckQuit", {-180, -190}, {300, 84}, "Quit",
                            Color::rgba8(200, 70, 80), kPlain);
  quit.onPress.add([self] {
    if (self) self->Quit();
  });
  Button& close = ui::button(scene, p, "ClockCheckClose", {180, -190}, {300, 84}, "Close",
                             Color::rgba8(60, 120, 220), kPlain);
  close.onPress.add([self] {
    if (self) self->Close();
  });
  // The component gets the cover and not the inner panel, so showing it brings up the dimmed
  // background as well.
  check.panel = &c;
  return check;
}

}  // namespace lumora
