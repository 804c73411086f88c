/*
 * Guides the bot through the lobby, the town and the slot kit in the order a curious new player
 * might take. A single Plan, shared by all the lambdas, remembers scenes, visits and purchases.
 * The observer in addShots keeps its scene history and times up to date after each frame, and the
 * screens' conditions read them before the next. In the lobby, agenda lists what has not been seen
 * yet; when that list is empty, a plain lobby screen chooses among weighted actions. The way home
 * from the kit is registered first, so it overrules whatever is added later.
 */
#include "app/autoplay_lobby.h"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "lobby/town_manager.h"
#include "monetization/ad_manager.h"

namespace lumora {

namespace {

// Seconds the bot plays the kit before it goes back to the game's lobby.
constexpr double kKitStay = 25;
// The town is left once the balance pays for the first machine unlock.
constexpr int kUnlockTarget = 2100;
// In seconds of game time, like the kit's stay: the way out of a town whose balance does not reach
// the target.
constexpr double kLongestTownStay = 100;

// Memory of the run. The observer in addShots writes the scene, the times and the visit counts;
// the actions themselves write unlocks, exchanged and agendaTries.
struct Plan {
  std::string scene;
  double enteredAt = 0;
  // Game time at which the kit was entered from outside, or -1 while the bot is elsewhere.
  double kitSince = -1;
  int kitVisits = 0;
  int townVisits = 0;
  int unlocks = 0;
  // Frames in a row that an effect has been shown, by object name.
  std::map<std::string, int> effectFrames;
  std::set<std::string> scenesSeen;
  bool exchanged = false;
  std::map<std::string, int> agendaTries;
};

bool inScene(Autoplay& bot, const char* name) {
  return bot.engine().activeSceneName() == name;
}

// False also for an object that is missing or has no Selectable, so callers need no check of their
// own.
bool interactable(Autoplay& bot, const std::string& name) {
  const SceneObject* o = bot.engine().findObject(name);
  const Selectable* control = o ? o->getComponent<Selectable>() : nullptr;
  return control && control->isInteractable();
}

// The kit spans several scenes; moving among them counts as one stay.
bool kitScene(const std::string& scene) {
  return scene == "Intro" || scene == "Lobby" || scene == "SlotGame" || scene == "scene";
}

bool kitDialogOpen(Autoplay& bot) {
  for (const char* d : {"MessageDialog", "ShopDialog", "OptionDialog", "PayTableDialog",
                        "DoubleDialog", "SplashDialog"})
    if (bot.shown(d)) return true;
  return false;
}

// Something over the lobby's own buttons.
bool lobbyCovered(Autoplay& bot) {
  for (const char* over : {"WelcomePanel", "LoadingBarBack", "ComingSoon", "BackgroundPanel",
                           "IconPanel", "SettingsPanel", "NoConnection", "WheelPanel", "LoginPanel",
                           "MemoryMatchPanel", "MissionsPanel", "DailyRewardPanel",
                           "StatisticsPanel", "RewardTutorial", "ClockCheckPanel", "AdCover"})
    if (bot.shown(over)) return true;
  return false;
}

// Reads a missing key as 0, the same default Autoplay uses when it follows this balance.
int credit(Autoplay& bot) {
  return bot.engine().prefs().getInt("Credit", 0);
}

// Taps one of the shown and interactable objects named by the pattern.
bool tapAny(Autoplay& bot, const char* pattern, int count) {
  // The pattern holds one placeholder, filled with 0 up to count - 1: "IconUnlock{}" with 4 gives
  // IconUnlock0 to IconUnlock3. It is known only at run time, hence fmt::runtime, and a malformed
  // one would throw.
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    std::string name = fmt::format(fmt::runtime(pattern), i);
    if (interactable(bot, name)) names.push_back(name);
  }
  // pick needs a range that is not empty, so this has to come before the choice.
  if (names.empty()) return false;
  const std::string& name = names[bot.pick(0, static_cast<int>(names.size()))];
  bot.note("taps " + name);
  return bot.tap(name);
}

bool anyInteractable(Autoplay& bot, const char* pattern, int count) {
  for (int i = 0; i < count; ++i)
    if (interactable(bot, fmt::format(fmt::runtime(pattern), i))) return true;
  return false;
}

void tapOneOf(Autoplay& bot, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const std::string& name = names[bot.pick(0, static_cast<int>(names.size()))];
  bot.note("taps " + name);
  bot.tap(name);
}

// The machines' cards (those open, or all when none is), or those open and
// not played yet.
std::vector<std::string> openCards(Autoplay& bot, const Plan& plan, bool freshOnly) {
  // These names serve twice, as the card's object in the lobby and as the scene it opens; the
  // comparison with scenesSeen depends on both being the same.
  static const char* kCards[] = {"BellNZurudud", "Vuruv", "Water", "Zombie", "Monkey"};
  std::vector<std::string> open, fresh;
  for (const char* card : kCards)
    if (interactable(bot, card)) {
      open.push_back(card);
      if (!plan.scenesSeen.count(card)) fresh.push_back(card);
    }
  // The fresh list may be empty, which callers use as a condition. The fallback to all cards
  // applies only to the other list.
  if (freshOnly) return fresh;
  return open.empty() ? std::vector<std::string>(std::begin(kCards), std::end(kCards)) : open;
}

// The lobby's buttons to the other games, all or those whose scene is new.
std::vector<std::string> otherGames(const Plan& plan, bool freshOnly) {
  // Button first, then the scene it leads to. They can differ: Runner is dropped from the new ones
  // once the scene MainMenu has been visited.
  static const std::pair<const char*, const char*> kGames[] = {{"Balloon", "Balloon"},
                                                               {"Runner", "MainMenu"},
                                                               {"Leaderboard", "Leaderboard"},
                                                               {"Shop", "Shop"}};
  std::vector<std::string> out;
  for (const auto& [button, scene] : kGames)
    if (!freshOnly || !plan.scenesSeen.count(scene)) out.push_back(button);
  return out;
}

// What a player new to the game looks for from the lobby, one by one: the
// button, and the bot screen that says it has been seen.
struct Sight {
  const char* button;
  const char* screen;
};
// The second name must match a registered BotScreen letter for letter, such as "lobby Icon
// picker", which addPicker builds from "Icon". With a name that matches nothing, the entry would
// stay unseen and be tapped until its tries run out.
constexpr Sight kSights[] = {{"KitSlots", "kit lobby"},
                             {"TownButton", "town"},
                             {"Balloon", "balloon game"},
                             {"Runner", "runner title"},
                             {"Leaderboard", "board Leaderboard"},
                             {"Shop", "purchase sheet"},
                             {"MemoryButton", "memory match"},
                             {"BackgroundsButton", "lobby Background picker"},
                             {"IconsButton", "lobby Icon picker"}};
// Enough for a first visit to a machine at its smallest bet.
constexpr int kPlayMoney = 5000;
// A button that leads nowhere new is not tried for ever.
constexpr int kAgendaTries = 2;

// Uses find on the tallies, so asking about a screen does not create a row for it. A row can exist
// without a visit, hence the test of the count.
bool seen(const Autoplay& bot, const char* screen) {
  auto it = bot.tallies().find(screen);
  return it != bot.tallies().end() && it->second.visits > 0;
}

// The next new things: a machine not played yet first, else the others.
std::vector<std::string> agenda(Autoplay& bot, const Plan& plan) {
  // Returns the candidates for one tap, and an empty list once nothing new is left. It may draw a
  // random number, so two calls in a row can name different machines.
  std::vector<std::string> out;
  auto wanted = [&plan](const std::string& button) {
    auto it = plan.agendaTries.find(button);
    return it == plan.agendaTries.end() || it->second < kAgendaTries;
  };
  // A machine first, then the machines among the rest.
  std::vector<std::string> cards;
  for (const std::string& card : openCards(bot, plan, true))
    if (wanted(card)) cards.push_back(card);
  // One machine scene visited is enough to end the beginner's treatment below.
  const bool played = plan.scenesSeen.count("BellNZurudud") || plan.scenesSeen.count("Vuruv") ||
                      plan.scenesSeen.count("Water") || plan.scenesSeen.count("Zombie") ||
                      plan.scenesSeen.count("Monkey");
  // A new player has little to play with: a video's coins come first.
  const AdManager* ads = AdManager::Instance.get();
  // Returned alone, so the video is certain to be the next tap. It needs an ad ready to show, and
  // the limit on tries keeps the bot from asking for videos again and again.
  if (!played && credit(bot) < kPlayMoney && bot.shown("VideoButton") && wanted("VideoButton") &&
      ads && ads->_rewardedAd && ads->_rewardedAd->canShowAd())
    return {"VideoButton"};
  if (!played && !cards.empty()) {
    // The zombie machine's spins do not count for the spin goals: a first
    // visit that should reach one goes elsewhere when it can.
    std::vector<std::string> counting;
    for (const std::string& card : cards)
      if (card != "Zombie") counting.push_back(card);
    // The zombie machine is still taken when it is the only one open.
    return counting.empty() ? cards : counting;
  }
  // Just one machine enters the draw. With three fresh machines and four other sights, the list
  // has five entries and a machine is tapped one time in five, not three in seven.
  if (!cards.empty()) out.push_back(cards[bot.pick(0, static_cast<int>(cards.size()))]);
  for (const Sight& s : kSights)
    if (!seen(bot, s.screen) && wanted(s.button) && bot.shown(s.button)) out.push_back(s.button);
  if (!plan.exchanged && interactable(bot, "Exchange") && wanted("Exchange"))
    out.push_back("Exchange");
  return out;
}

// The diamonds a first exchange needs are kept back from the pickers.
constexpr int kExchangeDiamonds = 10;

// Both pickers follow one naming scheme: the item "Icon" gives IconUnlock0 to 3, IconChoice0 to 3
// and IconClose. The panel name is captured as a bare pointer, so it must outlive the bot, as a
// string literal does.
void addPicker(Autoplay& bot, const char* panel, const char* item,
               const std::shared_ptr<Plan>& plan) {
  const std::string unlock = std::string(item) + "Unlock{}";
  const std::string choice = std::string(item) + "Choice{}";
  const std::string close = std::string(item) + "Close";
  bot.addScreen(
      {fmt::format("lobby {} picker", item),
       [panel](Autoplay& b) { return inScene(b, "Game_Lobby") && b.shown(panel); },
       {{"unlock the next one", 4,
         [unlock, plan](Autoplay& b) {
           // Until the first exchange, an unlock needs 2 * 10 = 20 diamonds in store, so one
           // costing up to 10 still leaves the 10 for the exchange. After it, any unlock the panel
           // offers may be taken.
           return anyInteractable(b, unlock.c_str(), 4) &&
                  (plan->exchanged ||
                   b.engine().prefs().getInt("PlayerDiamonds", 0) >= 2 * kExchangeDiamonds);
         },
         [unlock](Autoplay& b) { tapAny(b, unlock.c_str(), 4); }},
        {"choose one", 2, [choice](Autoplay& b) { return anyInteractable(b, choice.c_str(), 4); },
         [choice](Autoplay& b) { tapAny(b, choice.c_str(), 4); }},
        {"close the picker", 2, {}, [close](Autoplay& b) { b.tap(close); }}}});
}

// Registration runs from what covers the lobby to the lobby itself, as the first match wins.
// Screens without actions make the bot wait: it finds nothing possible and looks again next frame.
void addLobby(Autoplay& bot, const std::shared_ptr<Plan>& plan) {
  bot.addScreen({"startup", [](Autoplay& b) { return inScene(b, "Startup"); }, {}});
  bot.addScreen({"lobby loading screen",
                 [](Autoplay& b) { return inScene(b, "Game_Lobby") && b.shown("LoadingBarBack"); },
                 {}});
  bot.addScreen({"lobby welcome",
                 [](Autoplay& b) { return inScene(b, "Game_Lobby") && b.shown("WelcomePanel"); },
                 {{"close the welcome", 1, {}, [](Autoplay& b) { b.tap("WelcomeClose"); }}}});
  addPicker(bot, "BackgroundPanel", "Background", plan);
  addPicker(bot, "IconPanel", "Icon", plan);
  // The notice goes away by itself.
  bot.addScreen({"lobby coming soon",
                 [](Autoplay& b) { return inScene(b, "Game_Lobby") && b.shown("ComingSoon"); },
                 {}});
  // The highest weight in the lobby, so an affordable unlock is usually taken soon; while untried
  // it counts 12 * 5 = 60. The price is checked against the coins as well as the button's state.
  auto unlockAction = [plan](const char* button, int price) {
    return BotAction{
        fmt::format("unlock a machine with {}", button), 12,
        [button, price](Autoplay& b) { return interactable(b, button) && credit(b) >= price; },
        [plan, button](Autoplay& b) {
          // Counts taps on an unlock button; one of them allows a second early trip to the town.
          ++plan->unlocks;
          b.tap(button);
        }};
  };
  bot.addScreen({"lobby, something new",
                 [plan](Autoplay& b) {
                   // The agenda is built anew on each check, so this screen gives way to the plain
                   // lobby as soon as nothing new is left.
                   return inScene(b, "Game_Lobby") && !lobbyCovered(b) && !agenda(b, *plan).empty();
                 },
                 {{"go to something not seen yet",
                   1,
                   {},
                   [plan](Autoplay& b) {
                     // Built again, since the condition kept no list; it can differ from the one
                     // that let this screen in, and an empty one is simply left alone.
                     const std::vector<std::string> next = agenda(b, *plan);
                     if (next.empty()) return;
                     const std::string& button = next[b.pick(0, static_cast<int>(next.size()))];
                     // Counted before the tap and whatever its outcome, so a button that does
                     // nothing leaves the agenda after two tries.
                     ++plan->agendaTries[button];
                     if (button == "Exchange") plan->exchanged = true;
                     b.note("taps " + button);
                     b.tap(button);
                   }}},
                 1.5f,
                 3.0f});
  // Asks for nothing but the scene, so it has to come after the lobby's more particular screens,
  // which it would otherwise hide.
  bot.addScreen(
      {"lobby",
       [](Autoplay& b) { return inScene(b, "Game_Lobby"); },
       {unlockAction("Unlock2", 2000),
        unlockAction("Unlock3", 10000),
        {"open the kit", 6, [plan](Autoplay&) { return plan->kitVisits == 0; },
         [](Autoplay& b) { b.tap("KitSlots"); }},
        {"open the kit again", 1, [plan](Autoplay&) { return plan->kitVisits > 0; },
         [](Autoplay& b) { b.tap("KitSlots"); }},
        {"visit the town", 8,
         [plan](Autoplay&) {
           // The first trip waits for a visit to the kit. A second one at this high weight needs
           // an unlock in between; further trips are left to the next action, with weight 1.
           return plan->kitVisits > 0 &&
                  (plan->townVisits == 0 || (plan->unlocks > 0 && plan->townVisits < 2));
         },
         [](Autoplay& b) { b.tap("TownButton"); }},
        {"visit the town again", 1, [plan](Autoplay&) { return plan->townVisits > 0; },
         [](Autoplay& b) { b.tap("TownButton"); }},
        {"open a machine card",
         2,
         {},
         [plan](Autoplay& b) { tapOneOf(b, openCards(b, *plan, false)); }},
        {"open a machine not played yet", 4,
         [plan](Autoplay& b) { return !openCards(b, *plan, true).empty(); },
         [plan](Autoplay& b) { tapOneOf(b, openCards(b, *plan, true)); }},
        // The classic menu is built: app/autoplay_menus.cpp visits it.
        {"try a game still to come",
         1,
         {},
         [plan](Autoplay& b) { tapOneOf(b, otherGames(*plan, false)); }},
        {"try a game not seen yet", 3,
         [plan](Autoplay&) { return !otherGames(*plan, true).empty(); },
         [plan](Autoplay& b) { tapOneOf(b, otherGames(*plan, true)); }},
        {"exchange gems for coins", 2, [](Autoplay& b) { return interactable(b, "Exchange"); },
         [plan](Autoplay& b) {
           // Also frees the diamonds that the pickers were holding back.
           plan->exchanged = true;
           b.tap("Exchange");
         }},
        {"open the backgrounds", 2, {}, [](Autoplay& b) { b.tap("BackgroundsButton"); }},
        {"open the memory match", 1, {}, [](Autoplay& b) { b.tap("MemoryButton"); }},
        {"open the icons", 2, {}, [](Autoplay& b) { b.tap("IconsButton"); }},
        {"watch a video", 1, [](Autoplay& b) { return b.shown("VideoButton"); },
         [](Autoplay& b) { b.tap("VideoButton"); }},
        {"watch the bonus video", 1, [](Autoplay& b) { return b.shown("RewardButton"); },
         [](Autoplay& b) { b.tap("RewardButton"); }}},
       0.6f,
       1.6f});
}

void addTown(Autoplay& bot, const std::shared_ptr<Plan>& plan) {
  // Comes before the town screen, which matches the same scene and would otherwise take its place.
  bot.addScreen({"town away offer",
                 [](Autoplay& b) { return inScene(b, "Town") && b.shown("AwayPanel"); },
                 {{"collect the away coins", 1, {}, [](Autoplay& b) { b.tap("CollectButton"); }}}});
  // Gives the lowest index whose panel is shown and whose price check passes, or -1. The action
  // calls it again to name the button, in the same frame as the condition, so it does not get -1.
  auto affordable = [](Autoplay& b) {
    const TownManager* town = b.engine().findComponent<TownManager>();
    if (!town) return -1;
    for (int i = 0; i < TownManager::kBuildings; ++i)
      if (b.shown(fmt::format("Panel{}", i)) && town->c >= TownManager::kPrices[i]) return i;
    return -1;
  };
  bot.addScreen(
      {"town",
       [](Autoplay& b) { return inScene(b, "Town"); },
       {{"build the next building", 10, [affordable](Autoplay& b) { return affordable(b) >= 0; },
         [affordable](Autoplay& b) { b.tap(fmt::format("Buy{}", affordable(b))); }},
        {"watch the town grow", 6, {}, [](Autoplay&) {}},
        {"go back to the lobby", 4,
         [plan](Autoplay& b) {
           // Three ways out: 2100 coins, which pays the 2000 of Unlock2 and leaves 100; more than
           // 100 seconds in town; or, from the second visit on, more than 10. On visit two with
           // 300 coins, the bot may leave after 10 seconds.
           const double stay = b.engine().time().gameTime - plan->enteredAt;
           return credit(b) >= kUnlockTarget || stay > kLongestTownStay ||
                  (plan->townVisits > 1 && stay > 10);
         },
         [](Autoplay& b) { b.tap("LobbyButton"); }}},
       0.8f,
       2.0f});
}

// Ahead of the kit's own screens: once the kit has been played a while, its
// options lead back to the game's lobby.
void addWayHome(Autoplay& bot, const std::shared_ptr<Plan>& plan) {
  // The test for -1 is needed: without it, a bot outside the kit at game time 40 would get 40 + 1
  // = 41, more than 25, and seem due to go home.
  auto goingHome = [plan](Autoplay& b) {
    return plan->kitSince >= 0 && b.engine().time().gameTime - plan->kitSince > kKitStay;
  };
  // The last step of the way home, asked first. The steps run from machine to kit lobby to options
  // to the game's lobby, and each screen recognises its own place, so the bot can join at any of
  // them.
  bot.addScreen({"kit options, going home",
                 [goingHome](Autoplay& b) { return goingHome(b) && b.shown("OptionDialog"); },
                 {{"go back to the game lobby", 1, {}, [](Autoplay& b) { b.tap("OptionMenu"); }}}});
  bot.addScreen({"kit lobby, going home",
                 [goingHome](Autoplay& b) {
                   return goingHome(b) && inScene(b, "Lobby") && !kitDialogOpen(b);
                 },
                 {{"open the options", 1, {}, [](Autoplay& b) { b.tap("LobbyOption"); }}}});
  bot.addScreen({"kit machine, going home",
                 [goingHome](Autoplay& b) {
                   // Waits until the spin button can be used and no dialog is open before it
                   // leaves the machine.
                   return goingHome(b) && (inScene(b, "SlotGame") || inScene(b, "scene")) &&
                          !kitDialogOpen(b) && interactable(b, "btnSpin");
                 },
                 {{"leave the machine", 1, {}, [](Autoplay& b) { b.tap("BackToLobby"); }}}});
}

// Does more than its name says: the first half keeps the Plan's history, without which the stays,
// the visit counts and the lists of new scenes would not move.
void addShots(Autoplay& bot, const std::shared_ptr<Plan>& plan) {
  bot.addObserver([plan](Autoplay& b) {
    const std::string scene = b.engine().activeSceneName();
    const double now = b.engine().time().gameTime;
    if (scene != plan->scene) {
      // Compares with the old scene, so plan->scene may be replaced only afterwards. Entering
      // Intro at 100 seconds and Lobby at 103 keeps kitSince at 100, and the way home opens after
      // 125.
      if (kitScene(scene) && !kitScene(plan->scene)) {
        plan->kitSince = now;
        ++plan->kitVisits;
      }
      if (!kitScene(scene)) plan->kitSince = -1;
      if (scene == "Town") ++plan->townVisits;
      plan->scene = scene;
      plan->scenesSeen.insert(scene);
      plan->enteredAt = now;
    }
    // Pictures wait while an ad covers the game, and so do the effect counts; the history above is
    // kept up regardless.
    if (b.shown("AdCover")) return;
    const double stay = now - plan->enteredAt;
    if (scene == "Startup" && b.shown("Step9")) b.shot("loading_screen");
    if (scene == "Game_Lobby" && stay > 6 && b.shown("RewardButton") && !b.shown("WelcomePanel") &&
        !b.shown("ComingSoon") && !b.shown("BackgroundPanel") && !b.shown("IconPanel"))
      b.shot("lobby");
    if (scene == "Game_Lobby" && b.shown("BackgroundPanel")) b.shot("lobby_backgrounds");
    if (scene == "Town" && b.shown("Shop0") && !b.shown("AwayPanel") && stay > 3) b.shot("town");
    if (scene == "Town" && b.shown("AwayPanel") && stay > 0.5) b.shot("away_offer");
    // The effects, a moment after they start.
    for (auto& [name, shot] : {std::pair<const char*, const char*>{"ExchangeBurst", "exchange"},
                               {"VFX0", "town_build"},
                               {"CoinShower", "coin_shower"}}) {
      int& frames = plan->effectFrames[name];
      // A gap of one frame starts the count over, so the picture is taken on the 20th frame in a
      // row.
      frames = b.shown(name) ? frames + 1 : 0;
      if (frames == 20) b.shot(shot);
    }
  });
}

}  // namespace

// One Plan for all four parts, kept alive by the lambdas that hold it. Call this before the kit's
// own screens are added, or they would be asked ahead of the way home.
void addLobbyScreens(Autoplay& bot) {
  auto plan = std::make_shared<Plan>();
  addWayHome(bot, plan);
  addLobby(bot, plan);
  addTown(bot, plan);
  addShots(bot, plan);
}

}  // namespace lumora
