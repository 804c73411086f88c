/*
 * Registers the classic menu and the lobby's panels with the bot as screens, each a condition
 * paired with the moves open to the bot there. addMenuScreens makes one MenuPlan that the lambdas
 * share. An observer keeps its clocks and most of its counters current, and the screen conditions
 * read them. Together they set a route: once the kit has been seen, the lobby leads to its
 * settings, then to the classic menu, and the menu offers the way back after a stay. The observers
 * also take the shots.
 */
#include "app/autoplay_menus.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"

namespace lumora {

namespace {

// Seconds the bot plays the classic menu before it goes back to the lobby;
// shorter while the kit has not been seen, so the first minute reaches it.
constexpr double kMenuStay = 20;
constexpr double kFirstMenuStay = 6;
// Lobby seconds before the bot looks at the settings or the classic menu.
constexpr double kLobbyLook = 0.3;

// Lives as long as a lambda holds the shared pointer. The first observer writes every field except
// settingsVisits, which the lobby move raises itself.
struct MenuPlan {
  std::string scene;
  // Game time at which the active scene's name last changed.
  double enteredAt = 0;
  // Game time at which the settings or the machines panel appeared; -1 while neither is shown.
  double panelSince = -1;
  // Stays true once set, so later lobby visits keep the longer menu stay and the two extra trips.
  bool kitSeen = false;
  int settingsVisits = 0;
  // Counts entries into the Menu scene however the bot got there, so an early visit also uses up
  // the lobby's planned trip.
  int menuVisits = 0;
};

bool inScene(Autoplay& bot, const char* name) {
  return bot.engine().activeSceneName() == name;
}

// A missing object or one without a Selectable counts as not interactable, so names absent from
// the current scene may be asked for.
bool interactable(Autoplay& bot, const std::string& name) {
  const SceneObject* o = bot.engine().findObject(name);
  const Selectable* control = o ? o->getComponent<Selectable>() : nullptr;
  return control && control->isInteractable();
}

// Moments must come from gameTime too; a value from another clock would make the difference
// meaningless.
double since(Autoplay& bot, double moment) {
  return bot.engine().time().gameTime - moment;
}

// A lobby with nothing over its main screen.
bool lobbyFree(Autoplay& b) {
  if (!inScene(b, "Game_Lobby")) return false;
  // One shown name is enough to block the planned trips. A new lobby overlay belongs in this list,
  // or the bot may tap at a button beneath it.
  for (const char* over : {"WelcomePanel", "BackgroundPanel", "IconPanel", "ComingSoon",
                           "SettingsPanel", "NoConnection", "LoadingBarBack", "AdCover"})
    if (b.shown(over)) return false;
  return true;
}

// Returns button numbers in rising order, empty when none can be tapped. With SlotButton0 and
// SlotButton2 interactable the result is {0, 2}.
std::vector<int> openMachines(Autoplay& b) {
  std::vector<int> open;
  for (int i = 0; i < 7; ++i)
    if (interactable(b, fmt::format("SlotButton{}", i))) open.push_back(i);
  return open;
}

void addLobbyPanels(Autoplay& bot, const std::shared_ptr<MenuPlan>& plan) {
  bot.addScreen({"lobby no connection",
                 [](Autoplay& b) { return inScene(b, "Game_Lobby") && b.shown("NoConnection"); },
                 // The bot stays in the game: it never quits here.
                 {{"reconnect", 1, {}, [](Autoplay& b) { b.tap("Reconnect"); }}},
                 1.0f,
                 2.5f});
  // Closing waits for more than 4 seconds of panel time, which gives the other moves a turn and
  // lets the observer take its shot, due from 0.6 seconds.
  bot.addScreen(
      {"lobby settings",
       // The panel is shown for the first frame of the lobby, until it sets itself up.
       [plan](Autoplay& b) {
         return inScene(b, "Game_Lobby") && b.shown("SettingsPanel") &&
                since(b, plan->enteredAt) > 0.1;
       },
       {{"switch the sound", 3, {}, [](Autoplay& b) { b.tap("SoundToggle"); }},
        {"switch the music", 3, {}, [](Autoplay& b) { b.tap("MusicToggle"); }},
        {"read the privacy policy", 1, {}, [](Autoplay& b) { b.tap("PrivacyButton"); }},
        {"read the terms", 1, {}, [](Autoplay& b) { b.tap("TermsButton"); }},
        {"write to support", 1, {}, [](Autoplay& b) { b.tap("SupportButton"); }},
        {"close the settings", 3, [plan](Autoplay& b) { return since(b, plan->panelSince) > 4; },
         [](Autoplay& b) { b.tap("SettingsClose"); }}}});
  // Once the kit has been seen, the lobby's settings and the classic menu
  // get a visit of their own.
  bot.addScreen({"lobby, to the settings",
                 [plan](Autoplay& b) {
                   return plan->kitSeen && plan->settingsVisits == 0 && lobbyFree(b) &&
                          since(b, plan->enteredAt) > kLobbyLook;
                 },
                 {{"open the settings", 1, {}, [plan](Autoplay& b) {
                     // Counted at the tap, not when the panel appears, so the condition turns
                     // false at once and the trip is made a single time.
                     ++plan->settingsVisits;
                     b.tap("SettingsButton");
                   }}}});
  bot.addScreen({"lobby, to the classic menu",
                 [plan](Autoplay& b) {
                   // Needing a settings visit first fixes the order of the two trips. Unlike that
                   // one, this trip is counted by the observer when the Menu scene becomes active,
                   // so the move stays available until then.
                   return plan->kitSeen && plan->settingsVisits > 0 && plan->menuVisits == 0 &&
                          lobbyFree(b) && since(b, plan->enteredAt) > kLobbyLook;
                 },
                 {{"open the classic menu", 1, {}, [](Autoplay& b) { b.tap("ClassicMenu"); }}}});
}

void addMenu(Autoplay& bot, const std::shared_ptr<MenuPlan>& plan) {
  auto menu = [](Autoplay& b) { return inScene(b, "Menu"); };
  // The returned condition keeps the bare pointer, so panel must outlive the registered screen;
  // string literals do.
  auto over = [menu](const char* panel) {
    return [menu, panel](Autoplay& b) { return menu(b) && b.shown(panel); };
  };
  // These go away by themselves.
  bot.addScreen({"menu loading", over("MenuLoading"), {}});
  bot.addScreen({"menu coming soon", over("ComingSoon"), {}});
  bot.addScreen({"menu sign-in",
                 over("LoginPanel"),
                 {{"put the sign-in off", 1, {}, [](Autoplay& b) { b.tap("LoginLater"); }}}});
  bot.addScreen({"menu machines",
                 over("SlotMenu"),
                 {{"open a machine", 3, [](Autoplay& b) { return !openMachines(b).empty(); },
                   [](Autoplay& b) {
                     // The list is built anew because the condition hands nothing on. That
                     // condition has checked it is not empty, which the pick below relies on.
                     const std::vector<int> open = openMachines(b);
                     const std::string name =
                         fmt::format("SlotButton{}", open[b.pick(0, int(open.size()))]);
                     b.note("taps " + name);
                     b.tap(name);
                   }},
                  {"look at the locked machines", 1, {}, [](Autoplay&) {}},
                  {"back from the machines", 2, {}, [](Autoplay& b) { b.tap("SlotBack"); }}}});
  // The lobby has a panel of the same name; the scene test inside over keeps the two apart.
  bot.addScreen({"menu settings",
                 over("SettingsPanel"),
                 {{"switch the sound", 3, {}, [](Autoplay& b) { b.tap("SoundSwitch"); }},
                  {"close the settings", 2, {}, [](Autoplay& b) { b.tap("SettingsClose"); }}}});
  bot.addScreen({"menu how to play",
                 over("HowToPanel"),
                 {{"close how to play", 1, {}, [](Autoplay& b) { b.tap("HowToClose"); }}}});
  bot.addScreen({"menu about",
                 over("AboutUsPanel"),
                 {{"rate the game", 1, {}, [](Autoplay& b) { b.tap("RateUs"); }},
                  {"close the about panel", 2, {}, [](Autoplay& b) { b.tap("AboutClose"); }}}});
  bot.addScreen({"menu shop",
                 over("ShopPanel"),
                 {{"open the shop", 1, {}, [](Autoplay& b) { b.tap("GoToShop"); }},
                  {"close the shop", 2, {}, [](Autoplay& b) { b.tap("ShopClose"); }}}});
  // The intro plays out; the back key would quit, so the bot never presses it here.
  bot.addScreen(
      {"menu intro", [menu](Autoplay& b) { return menu(b) && !b.shown("MainCanvas"); }, {}});
  // This condition also holds while a panel covers the menu, so the narrower screens are
  // registered ahead of it. Leaving depends on the time since entry: a menu entered at 100 can be
  // left after 106 if the kit has not been seen, otherwise after 120.
  bot.addScreen({"menu",
                 menu,
                 {{"play the machines", 4, {}, [](Autoplay& b) { b.tap("PlaySlots"); }},
                  {"read how to play", 1, {}, [](Autoplay& b) { b.tap("HowToButton"); }},
                  {"read about", 1, {}, [](Autoplay& b) { b.tap("AboutButton"); }},
                  {"open the settings", 2, {}, [](Autoplay& b) { b.tap("SettingsButton"); }},
                  {"open the shop panel", 1, {}, [](Autoplay& b) { b.tap("ShopButton"); }},
                  {"open the sign-in", 1, {}, [](Autoplay& b) { b.tap("LoginButton"); }},
                  {"go back to the lobby", 4,
                   [plan](Autoplay& b) {
                     return since(b, plan->enteredAt) >
                            (plan->kitSeen ? kMenuStay : kFirstMenuStay);
                   },
                   [](Autoplay& b) { b.tap("LobbyButton"); }}},
                 0.6f,
                 1.4f});
}

}  // namespace

void addMenuScreens(Autoplay& bot) {
  auto plan = std::make_shared<MenuPlan>();
  bot.addObserver([plan](Autoplay& b) {
    const std::string scene = b.engine().activeSceneName();
    // Scenes are told apart by name, so loading the same scene again does not restart the clock or
    // add a visit.
    if (scene != plan->scene) {
      plan->scene = scene;
      plan->enteredAt = b.engine().time().gameTime;
      if (scene == "Intro" || scene == "Lobby") plan->kitSeen = true;
      if (scene == "Menu") ++plan->menuVisits;
    }
    // One clock serves both panels. It starts when either appears, runs on if one replaces the
    // other without a gap, and resets when both are gone.
    const bool panel = b.shown("SettingsPanel") || b.shown("SlotMenu");
    if (!panel) plan->panelSince = -1;
    if (panel && plan->panelSince < 0) plan->panelSince = b.engine().time().gameTime;
    // A panel that appeared at 50.0 is shot from 50.6 on, and not while an ad covers it.
    if (b.shown("AdCover") || !panel || since(b, plan->panelSince) < 0.6) return;
    if (scene == "Game_Lobby" && b.shown("SettingsPanel")) b.shot("settings");
    if (scene == "Menu" && b.shown("SlotMenu")) b.shot("menu_machines");
    if (scene == "Menu" && b.shown("SettingsPanel")) b.shot("menu_settings");
  });
  bot.addObserver([](Autoplay& b) {
    // The plain menu is shot with its canvas up and none of the listed panels over it.
    if (!inScene(b, "Menu") || !b.shown("MainCanvas") || b.shown("Splash")) return;
    for (const char* panel : {"LoginPanel", "SlotMenu", "SettingsPanel", "HowToPanel",
                              "AboutUsPanel", "ShopPanel", "ComingSoon", "MenuLoading", "AdCover"})
      if (b.shown(panel)) return;
    b.shot("menu");
  });
  addLobbyPanels(bot, plan);
  addMenu(bot, plan);
}

}  // namespace lumora
