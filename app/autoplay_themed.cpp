/*
 * Teaches the autoplay bot to play the themed slot machines: it registers screens, each pairing a
 * test with the actions the bot may take there, and one observer that follows the play. Two shared
 * records join them. The observer plans the length of a visit and counts its spins in Visit, which
 * the machine screens read to decide when to go home; it keeps what it saw last in Watch, from
 * which the box round takes its box. The observer also compares the balance a machine shows with
 * the stored one and reports a fault when they stay apart.
 */
#include "app/autoplay_themed.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "monetization/ad_manager.h"
#include "scenes/bonus_scenes.h"
#include "themed/slot_game_manager.h"
#include "themed/spining_manager.h"
#include "themed/sprite_moving.h"
#include "themed/zombie_game_manager.h"

namespace lumora {

namespace {

// Given when no "Credit" key is stored yet. The note in the observer spells the amount out as
// text, so change both together.
constexpr int kStartingCoins = 50000;

// Compared with the whole scene name, and also the list from which the machine screens are
// registered, so a name added here is both recognised and played.
const char* const kMachines[] = {"BellNZurudud", "Vuruv", "Water", "Zombie", "Monkey"};

bool themedScene(Autoplay& bot) {
  const std::string& name = bot.engine().activeSceneName();
  for (const char* m : kMachines)
    if (name == m) return true;
  return false;
}

// A missing object or one without a Selectable gives false, so false does not prove that the
// control is on screen.
bool interactable(Autoplay& bot, const std::string& name) {
  const SceneObject* o = bot.engine().findObject(name);
  const Selectable* control = o ? o->getComponent<Selectable>() : nullptr;
  return control && control->isInteractable();
}

// Empty text and a missing label look the same to the caller; the observer takes both as "no win
// shown".
std::string labelText(Autoplay& bot, const std::string& name) {
  const SceneObject* o = bot.engine().findObject(name);
  const TextLabel* l = o ? o->getComponent<TextLabel>() : nullptr;
  return l ? l->text : std::string();
}

// Without an AdManager the answer is true, so the pay table can still be opened and closed; with
// one, an absent or unready advert holds both actions back.
bool interstitialReady() {
  const AdManager* ads = AdManager::Instance.get();
  return !ads || (ads->_interstitialAd && ads->_interstitialAd->canShowAd());
}

// Unlike interstitialReady, no AdManager means false here: without an advert there is no reward to
// wait for.
bool rewardedReady() {
  const AdManager* ads = AdManager::Instance.get();
  return ads && ads->_rewardedAd && ads->_rewardedAd->canShowAd();
}

// The spin button stands for the whole machine. It may also be disabled while the reels stand,
// which is why broke() looks at the reel itself.
bool idle(Autoplay& bot) {
  return interactable(bot, "SpinButton");
}

// The bet and the balance of whichever controller runs the machine.
struct Stake {
  // The zeros are the answer when the controller does not exist. They make broke() false and rule
  // out raising or lowering the bet, since 0 < 0 and 0 > 0 both fail.
  double balance = 0, bet = 0, minBet = 0;
};
// Zombie keeps its money in its own controller, the other machines in SlotGameManager, so the
// scene name decides which one is read.
Stake stake(Autoplay& bot) {
  if (bot.engine().activeSceneName() == "Zombie") {
    const ZombieGameManager* z = ZombieGameManager::Instance.get();
    if (!z) return {};
    return {ZombieGameManager::amount, static_cast<double>(z->betamount),
            static_cast<double>(z->MinBet)};
  }
  const SlotGameManager* m = SlotGameManager::Instance.get();
  if (!m) return {};
  return {SlotGameManager::amountN, SlotGameManager::betamount, static_cast<double>(m->MinBet)};
}

// The reels stand and the balance does not pay the bet: nothing to do here.
bool broke(Autoplay& bot) {
  const Stake s = stake(bot);
  const SceneObject* reel = bot.engine().findObject("Reel1");
  const SpriteMoving* sm = reel ? reel->getComponent<SpriteMoving>() : nullptr;
  // With a balance of 300 and a bet of 500 this is true once the reel stands and the spin button
  // is disabled. A missing reel counts as standing.
  return s.bet > 0 && s.balance < s.bet && !(sm && sm->isTurning()) && !idle(bot);
}

// What the observer saw on its last call. Comparing it with the present turns lasting states into
// single events; it starts afresh when the machine's name changes.
struct Watch {
  std::string scene;
  bool turning = false;
  bool winShown = false;
  int winFrames = 0;
  bool wheelOpen = false, boxOpen = false;
  // Index of the box, 0 to 9. It starts at 0, so box 0 is the choice until gold has been seen.
  int goldSeen = 0;
  int freeSpinsLeft = 0;
  int outOfStepFrames = 0;
};

// A visit to a machine lasts from the lobby back to the lobby: the bonus
// rounds it leads to are part of it.
struct Visit {
  int spins = 0;
  // 0 means the visit has no plan yet; the observer fills it in on its first call in a machine.
  int leaveAfter = 0;
  bool freeCoinsTried = false;
  // The machine's panels, each looked at once a visit.
  std::set<std::string> looked;
};

// A player stays a good while, but not all day: long enough for the first
// spin goal (20), and back to the lobby to collect it.
constexpr int kFewestSpins = 24;
constexpr int kMostSpins = 45;
// Frames a machine's shown balance may differ from the stored one (a reload
// after an advert's reward takes one) before it counts as a fault.
constexpr int kOutOfStepFrames = 30;

// Tells the observer which scenes outside the machines must not end the visit.
bool bonusScene(const std::string& name) {
  for (const char* bonus :
       {kZombieBonusName, kZombieBonus2Name, kPinataName, kZizurMiniName, kCardBonusName})
    if (name == bonus) return true;
  return false;
}

// The actions keep their own reference to the one Visit that the caller hands to each machine, so
// the observer's spin count reaches them all.
void addMachine(Autoplay& bot, const char* scene, std::shared_ptr<Visit> visit) {
  const std::string name = scene;
  bot.addScreen(
      {"themed machine " + name,
       [name](Autoplay& b) { return b.engine().activeSceneName() == name && b.shown("MainPanel"); },
       {{"spin", 16, idle, [](Autoplay& b) { b.tap("SpinButton"); }},
        {"raise the bet", 1,
         [](Autoplay& b) {
           // Stops at three times the lowest bet and keeps more than 40 bets in hand: with a
           // lowest bet of 100 and a bet of 200, a balance of 9000 allows it (200 < 300, 9000 >
           // 8000), one of 8000 does not.
           const Stake s = stake(b);
           return idle(b) && s.bet < 3 * s.minBet && s.balance > 40 * s.bet;
         },
         [](Autoplay& b) { b.tap("BetPlus"); }},
        {"lower the bet", 2,
         [](Autoplay& b) {
           const Stake s = stake(b);
           return idle(b) && s.bet > s.minBet;
         },
         [](Autoplay& b) { b.tap("BetMinus"); }},
        {"look at a pay line", 1,
         [visit](Autoplay& b) {
           return idle(b) && b.shown("LineButton1") && !visit->looked.count("lines");
         },
         [visit](Autoplay& b) {
           // Marked before the tap, so the look counts as done whatever the tap leads to.
           visit->looked.insert("lines");
           const std::string line = "LineButton" + std::to_string(b.pick(1, 11));
           b.note("taps " + line);
           b.tap(line);
         }},
        {"open the pay table", 1,
         [visit](Autoplay& b) {
           // Closing the pay table waits for the same advert check.
           return idle(b) && interstitialReady() && !visit->looked.count("pays");
         },
         [visit](Autoplay& b) {
           visit->looked.insert("pays");
           b.tap("PaysButton");
         }},
        {"open the shop", 1,
         [visit](Autoplay& b) {
           return idle(b) && b.shown("ShopButton") && !visit->looked.count("shop");
         },
         [visit](Autoplay& b) {
           visit->looked.insert("shop");
           b.tap("ShopButton");
         }},
        {"open auto-spin", 1,
         [visit](Autoplay& b) {
           return idle(b) && b.shown("AutoButton") && !visit->looked.count("auto");
         },
         [visit](Autoplay& b) {
           visit->looked.insert("auto");
           b.tap("AutoButton");
         }},
        // Once a visit: a machine's advert pays only where the advert missions
        // are (the lobby), and a player sees that.
        {"take free coins", 30,
         [visit](Autoplay& b) {
           // The opposite of the idle actions: this one needs the spin button disabled, as when
           // the coins no longer pay the bet.
           return !visit->freeCoinsTried && b.shown("RewardAdButton") &&
                  !interactable(b, "SpinButton") && rewardedReady();
         },
         [visit](Autoplay& b) {
           visit->freeCoinsTried = true;
           b.tap("RewardAdButton");
         }},
        {"go home with too few coins for the bet", 50,
         [](Autoplay& b) { return broke(b) && b.engine().buildTable().find("Game_Lobby"); },
         [](Autoplay& b) { b.tap("HomeButton"); }},
        {"go home", 400,
         [visit](Autoplay& b) {
           // Being broke does not end the visit early here; that is the action above. Both need a
           // lobby in the build table to go to.
           return (idle(b) || broke(b)) && visit->spins >= visit->leaveAfter &&
                  b.engine().buildTable().find("Game_Lobby");
         },
         [](Autoplay& b) { b.tap("HomeButton"); }}},
       0.3f,
       0.9f});
}

}  // namespace

void addThemedScreens(Autoplay& bot) {
  // Shared pointers, because the screens and the observer use these records after this function
  // has returned.
  auto watch = std::make_shared<Watch>();
  auto visit = std::make_shared<Visit>();
  bot.addScreen({"themed prize wheel",
                 [](Autoplay& b) { return themedScene(b) && b.shown("WheelPanel"); },
                 {{"spin the wheel", 1,
                   [](Autoplay& b) {
                     // Without a Wheel object or its SpiningManager there is nothing to spin, so
                     // the action is not offered.
                     const SceneObject* w = b.engine().findObject("Wheel");
                     const SpiningManager* m = w ? w->getComponent<SpiningManager>() : nullptr;
                     return m && m->spinReady;
                   },
                   [](Autoplay& b) { b.tap("WheelSpinButton"); }}},
                 0.6f,
                 1.5f});
  bot.addScreen(
      {"themed box round",
       [](Autoplay& b) { return themedScene(b) && b.shown("BoxPanel"); },
       {{"tap the box the gold was seen in last", 9,
         [](Autoplay& b) { return interactable(b, "Box0Button"); },
         [watch](Autoplay& b) { b.tap("Box" + std::to_string(watch->goldSeen) + "Button"); }},
        {"tap a box at a guess", 1, [](Autoplay& b) { return interactable(b, "Box0Button"); },
         [](Autoplay& b) {
           // Built once, so that the box noted is the box tapped.
           const std::string box = "Box" + std::to_string(b.pick(0, 10)) + "Button";
           b.note("taps " + box);
           b.tap(box);
         }}},
       0.4f,
       1.0f});
  bot.addScreen({"themed pay table",
                 [](Autoplay& b) { return themedScene(b) && b.shown("PayoutPanel"); },
                 {{"close the pay table", 1, [](Autoplay&) { return interstitialReady(); },
                   [](Autoplay& b) { b.tap("PayoutClose"); }}}});
  // Closing has no condition of its own, so a video that is not ready does not hold the bot in the
  // shop.
  bot.addScreen({"themed shop",
                 [](Autoplay& b) { return themedScene(b) && b.shown("ShopPanel"); },
                 {{"close the shop", 3, {}, [](Autoplay& b) { b.tap("ShopClose"); }},
                  {"watch a video for coins", 1, [](Autoplay&) { return rewardedReady(); },
                   [](Autoplay& b) { b.tap("ShopVideo"); }}}});
  bot.addScreen({"themed auto-spin",
                 [](Autoplay& b) { return themedScene(b) && b.shown("AutoSpinPanel"); },
                 {{"close auto-spin", 1, {}, [](Autoplay& b) { b.tap("AutoClose"); }}}});
  // A machine's test checks the scene and MainPanel, not whether a dialog lies over it, so it can
  // hold together with one of the dialog tests above.
  for (const char* scene : kMachines) addMachine(bot, scene, visit);

  // Counts spins and wins, notes the bonus rounds and asks for the shots.
  auto visits = std::make_shared<int>(0);
  // Tells a run that came through the lobby from one started directly in a machine.
  auto lobbySeen = std::make_shared<bool>(false);
  bot.addObserver([watch, visit, visits, lobbySeen](Autoplay& b) {
    const std::string scene = b.engine().activeSceneName();
    if (!themedScene(b)) {
      // Any scene that is neither a machine nor a bonus round ends the visit: spins, plan and
      // looked-at panels go back to their defaults.
      if (!bonusScene(scene)) *visit = Visit{};
      if (scene == "Game_Lobby") *lobbySeen = true;
      return;
    }
    // A run started in a machine (a tester's look at it) stays there.
    if (visit->leaveAfter == 0 && !*lobbySeen) {
      // No spin count gets beyond this, so of the two ways home only the one for too few coins is
      // left.
      visit->leaveAfter = std::numeric_limits<int>::max();
      b.note("the run began in " + scene + ": the bot stays");
    }
    // Later visits use halves in whole numbers: 24 / 2 = 12 and 45 / 2 = 22.
    if (visit->leaveAfter == 0) {
      // The first visit plays for the first spin goal; later ones are shorter.
      visit->leaveAfter = ++*visits == 1 ? b.pick(kFewestSpins, kMostSpins + 1)
                                         : b.pick(kFewestSpins / 2, kMostSpins / 2 + 1);
      b.note(fmt::format("plays {} about {} spins before going home", scene, visit->leaveAfter));
    }
    // A machine reached before anything gave the player coins (the lobby
    // does) would leave the bot nothing to play with.
    if (PrefStore& prefs = b.engine().prefs(); !prefs.hasKey("Credit")) {
      prefs.setInt("Credit", kStartingCoins);
      b.note("no coins stored yet: the player starts with 50,000");
      // Loads the machine again now that the key exists. Returning here leaves the counting to a
      // later call.
      b.engine().loadScene(scene);
      return;
    }
    if (scene != watch->scene) *watch = Watch{scene};
    const SceneObject* reel = b.engine().findObject("Reel1");
    const SpriteMoving* sm = reel ? reel->getComponent<SpriteMoving>() : nullptr;
    const bool turning = sm && sm->isTurning();
    // Counts the moment the first reel starts, not the frames it turns, so a long spin is still
    // one spin.
    if (turning && !watch->turning) {
      ++b.stats().spins;
      ++visit->spins;
      const ZombieGameManager* z = ZombieGameManager::Instance.get();
      // A free spin shows as a drop in the counter, say from 10 to 9, at the moment the reels
      // start.
      if (scene == "Zombie" && z && z->freespins < watch->freeSpinsLeft) ++b.stats().freeSpins;
    }
    // Must come after the comparison above; refreshed earlier, the old count would be lost and no
    // free spin would be counted.
    if (const ZombieGameManager* z = ZombieGameManager::Instance.get(); z && scene == "Zombie")
      watch->freeSpinsLeft = z->freespins;
    watch->turning = turning;
    const bool winShown = !labelText(b, "WinText").empty();
    if (winShown && !watch->winShown) ++b.stats().wins;
    watch->winShown = winShown;
    watch->winFrames = winShown ? watch->winFrames + 1 : 0;
    // Testing for exactly 30 asks for one picture per win, after the text has stood a while. If an
    // advert covers that frame, this win gets none.
    if (watch->winFrames == 30 && !b.shown("AdCover")) b.shot("win_" + scene);
    const Stake now = stake(b);
    b.stats().balance = now.balance;
    // What the machine shows is what is stored, once it is idle: a
    // difference is coins lost or created.
    const long long stored = b.engine().prefs().getInt("Credit", 0);
    // Brought to the whole, 32-bit form the stored value has: 1234.75 becomes 1234, a negative
    // balance 0, and 3000000000 becomes 2147483647.
    const long long shown =
        static_cast<long long>(std::trunc(std::clamp(now.balance, 0.0, 2147483647.0)));
    const bool outOfStep =
        idle(b) && b.shown("MainPanel") && !b.shown("AdCover") && shown != stored;
    // One frame in step, or one that is not idle, starts the count again, so the 30 frames must
    // follow each other. The equality test below then reports a lasting difference once.
    watch->outOfStepFrames = outOfStep ? watch->outOfStepFrames + 1 : 0;
    if (watch->outOfStepFrames == kOutOfStepFrames)
      b.fault(
          fmt::format("{} shows a balance of {} but {} coins are stored", scene, shown, stored));

    const bool wheel = b.shown("WheelPanel"), box = b.shown("BoxPanel");
    if (wheel && !watch->wheelOpen) b.note("bonus round: the prize wheel");
    if (box && !watch->boxOpen) b.note("bonus round: the box round");
    watch->wheelOpen = wheel;
    watch->boxOpen = box;
    if (wheel && !labelText(b, "WheelWinText").empty()) b.shot("wheel_" + scene);
    if (box) {
      // Gold is looked for while the boxes cannot be tapped, that is, before the choice. If
      // several are shown, the highest index stays.
      for (int i = 0; i < 10; ++i)
        if (!interactable(b, "Box0Button") && b.shown("Gold" + std::to_string(i)))
          watch->goldSeen = i;
      if (b.shown("BoxWinText") || labelText(b, "BoxInfo") == "Wrong Box") b.shot("box_" + scene);
    }
  });
}

}  // namespace lumora
