/*
 * Teaches the bot the kit's scenes and dialogs, and assembles the whole game's set of screens.
 * Each screen pairs a test for what is showing with weighted actions, some of which carry a
 * condition of their own; an empty action list means the bot only watches. Observers run beside
 * the screens, keep the statistics and ask for pictures. addGameScreens is the way in, and its
 * order of calls matters, because several tests can hold at once and the screen over the others
 * has to be asked first.
 */
#include <memory>
#include <string>

#include "app/autoplay.h"
#include "app/autoplay_bonusgames.h"
#include "app/autoplay_lobby.h"
#include "app/autoplay_menus.h"
#include "app/autoplay_notifications.h"
#include "app/autoplay_online.h"
#include "app/autoplay_themed.h"
#include "app/autoplay_wheel.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "monetization/ad_manager.h"
#include "slot/kiro_setting.h"
#include "slot/slot_game.h"
#include "slot/ui_double_game.h"
#include "slotui/scene_slot_game.h"

namespace lumora {

namespace {

bool inScene(Autoplay& bot, const char* name) {
  return bot.engine().activeSceneName() == name;
}

// A missing object, or one without a Selectable, counts as not interactable, so conditions built
// on this are simply false in scenes that lack the control.
bool interactable(Autoplay& bot, const std::string& name) {
  const SceneObject* o = bot.engine().findObject(name);
  const Selectable* control = o ? o->getComponent<Selectable>() : nullptr;
  return control && control->isInteractable();
}

// Without the toggle in the scene this reads as off, so a caller that needs a machine must test
// for one as well, as machineIdle does through btnSpin.
bool autoSpinOn(Autoplay& bot) {
  const SceneObject* o = bot.engine().findObject("toggleAutoSpin");
  const Toggle* toggle = o ? o->getComponent<Toggle>() : nullptr;
  return toggle && toggle->isOn;
}

// The buttons that show an interstitial first are pressed, like a player
// would, once the advert from the last press has been replaced.
bool interstitialReady() {
  // With no ad manager there is no advert to wait for, so the answer is yes. With a manager but no
  // loaded advert, or one that can't be shown, it is no.
  const AdManager* ads = AdManager::Instance.get();
  return !ads || (ads->_interstitialAd && ads->_interstitialAd->canShowAd());
}

// Auto-spin is tested apart from the spin button, so that while it is on the bot can only watch or
// switch it off.
bool machineIdle(Autoplay& bot) {
  return interactable(bot, "btnSpin") && !autoSpinOn(bot);
}

// An advert covers everything; the bot waits for its close control.
void addAdverts(Autoplay& bot) {
  // Until Close is shown no action is offered. A rewarded advert that is still counting down also
  // shows AdCover, but the missions' own screen for it is asked earlier and keeps the bot from
  // closing it.
  bot.addScreen({"advert",
                 [](Autoplay& b) { return b.shown("AdCover"); },
                 {{"close the advert", 1, [](Autoplay& b) { return b.shown("Close"); },
                   [](Autoplay& b) { b.tap("Close"); }}},
                 0.5f,
                 1.5f});
}

// The kit's dialogs come first: whatever is open is what a player looks at.
void addKitDialogs(Autoplay& bot) {
  // Cancel and OK exclude each other: OK is offered only when no Cancel is shown. The back key has
  // no condition, so a box with neither button can still be left.
  bot.addScreen(
      {"kit message box",
       [](Autoplay& b) { return b.shown("MessageDialog"); },
       {// The bot stays in the game: a quit question is always declined.
        {"answer Cancel", 3, [](Autoplay& b) { return b.shown("MessageCancel"); },
         [](Autoplay& b) { b.tap("MessageCancel"); }},
        {"answer OK", 3,
         [](Autoplay& b) { return !b.shown("MessageCancel") && b.shown("MessageOk"); },
         [](Autoplay& b) { b.tap("MessageOk"); }},
        {"close the message with the back key", 1, {}, [](Autoplay& b) { b.pressBack(); }}}});
  // No action here depends on another, so Buy may be pressed before a pack was tapped on this
  // visit.
  bot.addScreen(
      {"kit shop",
       [](Autoplay& b) { return b.shown("ShopDialog"); },
       {{"choose a gold pack",
         3,
         {},
         [](Autoplay& b) {
           // The upper bound of pick is left out, so this names Pack0 to Pack5.
           std::string pack = "Pack" + std::to_string(b.pick(0, 6));
           b.note("taps " + pack);
           b.tap(pack);
         }},
        {"buy the chosen pack", 2, {}, [](Autoplay& b) { b.tap("ShopBuy"); }},
        {"close the shop", 1, {}, [](Autoplay& b) { b.tap("ShopClose"); }},
        {"leave the shop with the back key", 1, {}, [](Autoplay& b) { b.pressBack(); }}}});
  bot.addScreen(
      {"kit options",
       [](Autoplay& b) { return b.shown("OptionDialog"); },
       {{"switch the music", 2, {}, [](Autoplay& b) { b.tap("MusicMute"); }},
        {"switch the sounds", 2, {}, [](Autoplay& b) { b.tap("SoundMute"); }},
        {"continue", 3, {}, [](Autoplay& b) { b.tap("OptionContinue"); }},
        {"leave the options with the back key", 1, {}, [](Autoplay& b) { b.pressBack(); }}}});
  bot.addScreen(
      {"kit pay table",
       [](Autoplay& b) { return b.shown("PayTableDialog"); },
       {{"page down", 2, {}, [](Autoplay& b) { b.tap("PayTableNext"); }},
        {"page up", 1, {}, [](Autoplay& b) { b.tap("PayTablePrev"); }},
        {"back to the game", 3, {}, [](Autoplay& b) { b.tap("PayTableBack"); }},
        {"leave the pay table with the back key", 1, {}, [](Autoplay& b) { b.pressBack(); }}}});
  // DoubleTake stands for the whole dialog: while it can't be pressed, none of the actions below
  // is offered, cards included.
  auto guessing = [](Autoplay& b) { return interactable(b, "DoubleTake"); };
  bot.addScreen(
      {"kit double-up",
       [](Autoplay& b) { return b.shown("DoubleDialog"); },
       {{"guess red", 2, guessing, [](Autoplay& b) { b.tap("DoubleRed"); }},
        {"guess black", 2, guessing, [](Autoplay& b) { b.tap("DoubleBlack"); }},
        {"guess the suit", 1, guessing,
         [](Autoplay& b) {
           static const char* kSuits[] = {"QuadClover", "QuadHeart", "QuadSpade", "QuadDiamond"};
           // pick(0, 4) gives 0 to 3, one index for each suit; a change to the table must change
           // the bound too.
           const char* suit = kSuits[b.pick(0, 4)];
           b.note(std::string("taps ") + suit);
           b.tap(suit);
         }},
        {"take the win", 3, guessing, [](Autoplay& b) { b.tap("DoubleTake"); }},
        {"take the win with the back key", 1, guessing, [](Autoplay& b) { b.pressBack(); }}}});
  // A splash closes by itself; a player watches it.
  bot.addScreen({"kit splash", [](Autoplay& b) { return b.shown("SplashDialog"); }, {}});
}

void addKitMachine(Autoplay& bot, const char* scene) {
  // The test outlives this call, so it keeps its own copy of the name instead of the caller's
  // pointer.
  std::string name = scene;
  // With auto-spin on, machineIdle is false and two actions remain: switching it off with weight 2
  // and doing nothing with weight 16. The idle one lets the spins run for a while before the bot
  // stops them.
  bot.addScreen(
      {std::string("kit machine ") + scene,
       [name](Autoplay& b) { return b.engine().activeSceneName() == name; },
       {{"spin", 16, machineIdle, [](Autoplay& b) { b.tap("btnSpin"); }},
        {"change the lines", 3, machineIdle, [](Autoplay& b) { b.tap("btnLines"); }},
        {"change the bet", 2, machineIdle, [](Autoplay& b) { b.tap("btnBet"); }},
        {"play every line", 1, [](Autoplay& b) { return machineIdle(b) && interstitialReady(); },
         [](Autoplay& b) { b.tap("btnMaxLine"); }},
        {"switch auto-spin on", 2, machineIdle, [](Autoplay& b) { b.tap("toggleAutoSpin"); }},
        {"switch auto-spin off", 2, [](Autoplay& b) { return autoSpinOn(b); },
         [](Autoplay& b) { b.tap("toggleAutoSpin"); }},
        {"watch the auto-spins", 16, [](Autoplay& b) { return autoSpinOn(b); }, [](Autoplay&) {}},
        {"gamble the win in the double-up", 8,
         [](Autoplay& b) { return b.shown("btnDouble") && machineIdle(b); },
         [](Autoplay& b) { b.tap("btnDouble"); }},
        {"open the pay table", 2, [](Autoplay& b) { return machineIdle(b) && interstitialReady(); },
         [](Autoplay& b) { b.tap("btnPayTable"); }},
        {"open the options", 1, [](Autoplay& b) { return machineIdle(b) && interstitialReady(); },
         [](Autoplay& b) { b.tap("btnMenu"); }},
        {"open the shop", 2, machineIdle, [](Autoplay& b) { b.tap("btnBuy"); }},
        {"press the back key", 1, machineIdle, [](Autoplay& b) { b.pressBack(); }},
        {"go back to the kit lobby", 1, machineIdle, [](Autoplay& b) { b.tap("BackToLobby"); }}},
       0.5f,
       1.5f});
}

// Counts spins, wins and free spins of whichever kit machine is on screen,
// and asks for the moments worth a look.
void addKitMachineObserver(Autoplay& bot) {
  struct Watch {
    Ref<Kiro::SlotGame> machine;
    bool spinning = false;
    bool starting = false;
    int dealtFrames = 0;
  };
  // Shared, so that copies of the observer work on one record and it lasts from one call to the
  // next.
  auto watch = std::make_shared<Watch>();
  bot.addObserver([watch](Autoplay& b) {
    Kiro::SceneSlotGame* screen = Kiro::SceneSlotGame::instance.get();
    Kiro::SlotGame* slot = screen ? screen->Slot.get() : nullptr;
    if (!slot || slot->object().isDestroyed()) return;
    // A spin starts with its result not drawn yet; auto-spins and free spins
    // start in the frame the last one's presentation ends.
    const bool starting = slot->InSpin && slot->ActiveReel == -1;
    // On a change of machine the present state is taken over without counting. Otherwise a spin
    // left running on the old machine could pass for a win on the new one.
    if (watch->machine.get() != slot) {
      watch->machine = slot;
      watch->spinning = slot->InSpin;
      watch->starting = starting;
    }
    // Counts the step into the starting state, not InSpin itself, which can stay true from one
    // auto-spin to the next. If ActiveReel reads -1, -1, 0, -1 during InSpin, the first and last
    // readings count, which makes two spins.
    if (starting && !watch->starting) {
      ++b.stats().spins;
      // A free spin leaves the series' next number above zero.
      if (slot->gameResult.FreeSpinCount != 0) ++b.stats().freeSpins;
    }
    // Taken only as InSpin falls, so a result that stays on the machine afterwards is counted
    // once.
    if (!slot->InSpin && watch->spinning && slot->gameResult.SpinWin > 0.001f) ++b.stats().wins;
    watch->spinning = slot->InSpin;
    watch->starting = starting;
    // Shots show the game, not an advert over it.
    if (b.shown("AdCover")) return;
    const std::string scene = b.engine().activeSceneName();
    if (slot->InSplashShow && slot->SplashActive == 2 && slot->WinShowAge > 0.4f)
      b.shot("win_" + scene);
    // The dialog alone is not enough: the picture waits until the line list has its first symbol.
    if (const SceneObject* table = b.engine().findObject("PayTableDialog");
        table && table->findChild("Panel/LineList/Content/Symbol0"))
      b.shot("pay_table");
    // A guess won and the next card dealt, once the cards have settled.
    const Kiro::UIDoubleGame* gamble = Kiro::UIDoubleGame::instance.get();
    const bool dealt =
        gamble && b.shown("DoubleDialog") && gamble->InputEnabled && gamble->SelectCount > 0;
    // Counts calls in a row and starts again at zero when the state breaks. The test for exactly
    // 20 asks for one picture in each such stretch, not one on every later call.
    watch->dealtFrames = dealt ? watch->dealtFrames + 1 : 0;
    if (watch->dealtFrames == 20) b.shot("double_up");
  });
}

void addKitScenes(Autoplay& bot) {
  bot.addScreen({"kit intro", [](Autoplay& b) { return inScene(b, "Intro"); }, {}});
  // Scene names are compared whole, so this does not match the main lobby, Game_Lobby.
  bot.addScreen({"kit lobby",
                 [](Autoplay& b) { return inScene(b, "Lobby"); },
                 {{"open Fruit Parade", 3, {}, [](Autoplay& b) { b.tap("PlayFruit"); }},
                  {"open Gem Vault", 3, {}, [](Autoplay& b) { b.tap("PlayGems"); }},
                  {"take 100 gold", 2, {}, [](Autoplay& b) { b.tap("LobbyShop"); }},
                  {"open the options", 1, {}, [](Autoplay& b) { b.tap("LobbyOption"); }},
                  {"press the back key", 1, {}, [](Autoplay& b) { b.pressBack(); }}},
                 0.8f,
                 2.0f});
  for (const char* scene : {"SlotGame", "scene"}) addKitMachine(bot, scene);
  // Added once, outside the loop: it follows whichever machine is current, and a second copy would
  // count each spin twice.
  addKitMachineObserver(bot);
  // Kept apart from the machine observer, which returns early without a machine or under an
  // advert; the balance is read in those cases too.
  bot.addObserver([](Autoplay& b) { b.stats().balance = Kiro::KiroSetting::Gold.Target(); });
}

}  // namespace

// Declared here because no header does it. If the parameters change in only one place, both files
// still compile and the link fails.
void addStoreScreens(Autoplay& bot);
void addMissionScreens(Autoplay& bot);

void addGameScreens(Autoplay& bot) {
  // The consent dialog stands over every scene, adverts included.
  addNotificationScreens(bot);
  // Must come before addAdverts: its rewarded advert screen has no actions and so holds the bot
  // until the reward is due. Asked later, it would lose to the plain advert screen, which taps
  // Close.
  addMissionScreens(bot);
  addAdverts(bot);
  addMenuScreens(bot);
  addStoreScreens(bot);
  // The login panel is a dialog over the lobby: asked before the lobby's screens.
  addMinigameScreens(bot);
  addOnlineScreens(bot);
  addWheelScreens(bot);
  addLobbyScreens(bot);
  // Before the kit scenes, because a dialog opens over a machine whose scene name still matches.
  addKitDialogs(bot);
  addKitScenes(bot);
  addBonusGameScreens(bot);
  addThemedScreens(bot);
}

}  // namespace lumora
