// The bot in the store: it looks over the packs, buys on the purchase sheet
// (mostly "Buy", sometimes "Cancel" or the back key) and goes back.
#include <string>

#include "app/autoplay.h"
#include "engine/engine.h"

namespace lumora {

namespace {

// A player new to the shop looks at a pack before leaving it.
bool packLooked(Autoplay& b) {
  // The key must equal the name of the purchase sheet's screen below. If only one is renamed, this
  // stays false and the bot never leaves the shop by its own choice.
  auto it = b.tallies().find("purchase sheet");
  return it != b.tallies().end() && it->second.visits > 0;
}

}  // namespace

void addStoreScreens(Autoplay& bot) {
  // Registered before the shop, whose scene test also holds while the sheet is open. The weights
  // 6, 2 and 1 make Buy the usual answer.
  bot.addScreen(
      {"purchase sheet",
       [](Autoplay& b) { return b.shown("PurchaseSheet"); },
       {{"buy on the sheet", 6, {}, [](Autoplay& b) { b.tap("SheetBuy"); }},
        {"cancel on the sheet", 2, {}, [](Autoplay& b) { b.tap("SheetCancel"); }},
        {"cancel the sheet with the back key", 1, {}, [](Autoplay& b) { b.pressBack(); }}},
       0.6f,
       1.6f});
  // Until the sheet has been visited once, only the two pack choices are offered; after that both
  // ways out are open as well.
  bot.addScreen(
      {"shop",
       [](Autoplay& b) { return b.engine().activeSceneName() == "Shop"; },
       {{"choose a coin pack",
         4,
         {},
         [](Autoplay& b) {
           // Gives BuyPack1 to BuyPack4, as pick leaves out its upper bound.
           std::string pack = "BuyPack" + std::to_string(b.pick(1, 5));
           b.note("taps " + pack);
           b.tap(pack);
         }},
        {"choose a diamond pack",
         3,
         {},
         [](Autoplay& b) {
           std::string pack = "GemsPack" + std::to_string(b.pick(1, 4));
           b.note("taps " + pack);
           b.tap(pack);
         }},
        {"leave the shop", 1, packLooked, [](Autoplay& b) { b.tap("BackButton"); }},
        {"leave the shop with the back key", 1, packLooked, [](Autoplay& b) { b.pressBack(); }}},
       0.8f,
       2.0f});
  // The sheet is tested first because the packs may still be shown beneath it.
  bot.addObserver([](Autoplay& b) {
    if (b.engine().activeSceneName() != "Shop") return;
    if (b.shown("PurchaseSheet")) {
      b.shot("purchase_sheet");
    } else if (b.shown("BuyPack1") && !b.shown("AdCover")) {
      b.shot("shop");
    }
  });
  // Unlike the shop above, this one can be left at once, without a look at a pack.
  bot.addScreen({"menu shop",
                 [](Autoplay& b) { return b.engine().activeSceneName() == "MenuShop"; },
                 {{"take a coin pack",
                   3,
                   {},
                   [](Autoplay& b) { b.tap("Coinpack" + std::to_string(b.pick(1, 7))); }},
                  {"take a diamond pack",
                   2,
                   {},
                   [](Autoplay& b) { b.tap("GemsPack" + std::to_string(b.pick(1, 4))); }},
                  {"leave the shop", 1, {}, [](Autoplay& b) { b.tap("BackButton"); }}},
                 0.6f,
                 1.5f});
}

}  // namespace lumora
