/*
 * Runs a tap-driven prize round that ends in a single payout. A tap draws a prize, hides the
 * button and starts a chain of delayed calls, MoreCoins1, MoreCoins2 and again, lasting 0.5 + 1 +
 * 2 = 3.5 seconds. The last of them either shows the next piñata and the button or, with no spins
 * left, pays the collected coins and gems and loads scene 0. Until then the winnings are held only
 * in this component.
 */
#include "minigames/pick/pinata_script.h"

#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "minigames/payout.h"
#include "minigames/pick/prize_chain.h"
#include "themed/zombie_game_manager.h"

namespace lumora {

namespace {

void setText(const Ref<TextLabel>& label, const std::string& text) {
  if (label) label->setText(text);
}

}  // namespace

void pinatascript::onCreate() {
  expose("MoreCoins1", &pinatascript::MoreCoins1);
  expose("MoreCoins2", &pinatascript::MoreCoins2);
  expose("again", &pinatascript::again);
}

void pinatascript::onFirstFrame() {
  // The upper bound is excluded, as the index draws rely on, so a round has 3 to 6 taps.
  spins = engine().random().range(3, 7);
  setText(SpinsText, std::to_string(spins));
  r = engine().random().range(0, 4);
  for (auto& p : Pinatas) setShown(p, false);
  setShown(Pinatas[static_cast<std::size_t>(r)], true);
  setText(GemsText, std::to_string(gems));
  ZombieGameManager::miniloadvalue = 0;
  PrefStore& prefs = engine().prefs();
  setText(leveltext, "LEVEL " + std::to_string(prefs.getInt("Level", 0)));
  if (prefs.getInt("sound", 0) == 0) setShown(Sounds, false);
}

void pinatascript::onFrame() {
  if (counting_) setText(coinstext, std::to_string(coins));
}

void pinatascript::Tap() {
  // A tap while a prize is shown, or after the last, would pay twice.
  if (spins <= 0 || (bttn && !bttn->shownInHierarchy())) return;
  lastPrize_ = kPrizeTable[static_cast<std::size_t>(
      engine().random().range(0, static_cast<int>(kPrizeTable.size())))];
  coins = saturatingAdd(coins, lastPrize_);
  setText(Winamounttext, "Win \n" + std::to_string(lastPrize_));
  --spins;
  setText(SpinsText, std::to_string(spins));
  setShown(bttn, false);
  setShown(Pinatas[static_cast<std::size_t>(r)], false);
  setShown(rope, false);
  setShown(Effects, true);
  counting_ = true;
  callLater("MoreCoins1", 0.5f);
  if (winningsound) winningsound->play();
}

void pinatascript::MoreCoins1() {
  showAfresh(Effects1);
  callLater("MoreCoins2", 1);
}

void pinatascript::MoreCoins2() {
  showAfresh(Effects2);
  showAfresh(GemsEffect);
  gems = saturatingAdd(gems, engine().random().range(2, 5));
  setText(GemsText, std::to_string(gems));
  callLater("again", 2);
}

void pinatascript::again() {
  counting_ = false;
  cancelCalls();
  if (spins <= 0) {
    // Keeps a further call from crediting the balances a second time.
    if (paid_) return;
    paid_ = true;
    PrefStore& prefs = engine().prefs();
    // A missing balance counts as 100000, so winnings of 7000 would then store 107000.
    payInto(prefs, "NewAllGold", 100000, coins);
    payInto(prefs, "Gems", 0, gems);
    engine().loadScene(0);
    return;
  }
  setShown(bttn, true);
  // Steps through the four piñatas in turn: 2 goes to 3, and 3 wraps to 0.
  r = r >= 3 ? 0 : r + 1;
  setShown(Pinatas[static_cast<std::size_t>(r)], true);
  setShown(rope, true);
  setShown(Effects, false);
}

}  // namespace lumora
