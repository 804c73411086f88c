#include <string>

#include "app/autoplay.h"
#include "engine/engine.h"
#include "slot/kiro_setting.h"

namespace lumora {

namespace {

bool inScene(Autoplay& bot, const char* name) {
  return bot.engine().activeSceneName() == name;
}

// The kit's dialogs come first: whatever is open is what a player looks at.
void addKitDialogs(Autoplay& bot) {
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
  bot.addScreen(
      {"kit shop",
       [](Autoplay& b) { return b.shown("ShopDialog"); },
       {{"choose a gold pack",
         3,
         {},
         [](Autoplay& b) {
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
}

void addKitScenes(Autoplay& bot) {
  bot.addScreen({"kit intro", [](Autoplay& b) { return inScene(b, "Intro"); }, {}});
  bot.addScreen({"kit lobby",
                 [](Autoplay& b) { return inScene(b, "Lobby"); },
                 {{"open Fruit Parade", 3, {}, [](Autoplay& b) { b.tap("PlayFruit"); }},
                  {"open Gem Vault", 3, {}, [](Autoplay& b) { b.tap("PlayGems"); }},
                  {"take 100 gold", 2, {}, [](Autoplay& b) { b.tap("LobbyShop"); }},
                  {"open the options", 2, {}, [](Autoplay& b) { b.tap("LobbyOption"); }},
                  {"press the back key", 1, {}, [](Autoplay& b) { b.pressBack(); }}},
                 0.8f,
                 2.0f});
  for (const char* scene : {"SlotGame", "scene"}) {
    std::string name = scene;
    bot.addScreen({std::string("kit machine ") + scene,
                   [name](Autoplay& b) { return b.engine().activeSceneName() == name; },
                   {{"go back to the kit lobby", 1, {}, [](Autoplay& b) { b.tap("BackToLobby"); }}},
                   1.0f,
                   2.5f});
  }
  bot.addObserver([](Autoplay& b) { b.stats().balance = Kiro::KiroSetting::Gold.Target(); });
}

}  // namespace

void addGameScreens(Autoplay& bot) {
  addKitDialogs(bot);
  addKitScenes(bot);
}

}  // namespace lumora
