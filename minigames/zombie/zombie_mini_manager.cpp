/*
 * Plays a limited number of free spins and pays out after the last. A spin takes one off the count
 * and hides the buttons; once onFrame finds the three reels stopped, a chain of timed calls by
 * exposed name runs PatternCheck, MoreCoins1, MoreCoins2 and PanelOff, going straight from the
 * first to the last while the total is still 0. PanelOff either brings the buttons back or pays
 * coins and gems into the preferences and loads the next scene. A separate menu class handles
 * leaving for the lobby or another scene.
 */
#include "minigames/zombie/zombie_mini_manager.h"

#include <charconv>
#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "minigames/payout.h"
#include "monetization/ad_manager.h"
#include "themed/detector.h"
#include "themed/sprite_moving.h"
#include "themed/zombie_game_manager.h"

namespace lumora {

namespace {

void show(const Ref<SceneObject>& o, bool shown) {
  if (o) o->setShown(shown);
}

// Hidden and shown again, so that its effects start over.
void showAfresh(const Ref<SceneObject>& o) {
  show(o, false);
  show(o, true);
}

void setText(const Ref<TextLabel>& label, const std::string& text) {
  if (label) label->setText(text);
}

}  // namespace

void ZombieMiniManager::onCreate() {
  expose("PatternCheck", &ZombieMiniManager::PatternCheck);
  expose("MoreCoins1", &ZombieMiniManager::MoreCoins1);
  expose("MoreCoins2", &ZombieMiniManager::MoreCoins2);
  expose("PanelOff", &ZombieMiniManager::PanelOff);
  expose("NeonActive", &ZombieMiniManager::NeonActive);
  expose("BarFill", &ZombieMiniManager::BarFill);
}

void ZombieMiniManager::onFirstFrame() {
  coins = 0;
  SpriteMovingMini::RandomValue = engine().random().range(60, 80);
  engine().setTimeScale(1);
  freespins = engine().random().range(3, 7);
  setText(spinstext, std::to_string(freespins));
  setText(GemsText, std::to_string(gems));
  ZombieGameManager::miniloadvalue = 0;
  setText(leveltext, "LEVEL " + std::to_string(engine().prefs().getInt("Level", 1)));
}

// A missing reel counts as still turning, which also lets onFrame use sp[0] without a check of its
// own.
bool ZombieMiniManager::allStopped() const {
  for (const auto& reel : sp)
    if (!reel || !reel->IsStopped) return false;
  return true;
}

void ZombieMiniManager::onFrame() {
  if (counting_) setText(coinstext, std::to_string(coins));
  if (!allStopped()) return;
  SpriteMovingMini::RandomValue = engine().random().range(60, 80);
  // Cleared so that a stop is handled once.
  sp[0]->IsStopped = false;
  show(lines, true);
  callLater("PatternCheck", 0.5f);
  engine().setTimeScale(1);
  callRepeating("BarFill", 0.1f, 0.1f);
}

void ZombieMiniManager::BarFill() {
  // Called every 0.1 s, so an empty bar would be full after 40 calls, or 4 s; cancelCalls in
  // PanelOff ends the repetition.
  if (bar) bar->fillAmount = std::min(1.0f, bar->fillAmount + 0.025f);
}

void ZombieMiniManager::spin() {
  // The last spin is under way or shown; a second press must not spend more.
  if (freespins <= 0) return;
  // Spent at the start of the spin, so MoreCoins2 and PanelOff see 0 while the last spin is being
  // shown.
  --freespins;
  show(bttns, false);
  show(lines, false);
  if (backscene == 2) NeonActive();
  setText(spinstext, std::to_string(freespins));
  if (spinsound) spinsound->play();
}

// Moves the light one image on, 0 to 4 and round to 0, and books itself again until PatternCheck
// cancels it.
void ZombieMiniManager::NeonActive() {
  show(NeonImages[static_cast<std::size_t>(i)], false);
  i = i >= 4 ? 0 : i + 1;
  show(NeonImages[static_cast<std::size_t>(i)], true);
  callLater("NeonActive", 0.1f);
}

int ZombieMiniManager::symbolValue(const Ref<Detector>& d) const {
  if (!d) return 0;
  int value = 0;
  const std::string& name = d->BlockName;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
  // The whole name must be a number: "12" gives 12, while "12a" stops before the end of the text
  // and gives 0.
  if (error != std::errc() || end != name.data() + name.size()) {
    log().warning("ZombieMiniManager: the symbol \"" + name + "\" is no number; it pays 0.");
    return 0;
  }
  return value;
}

void ZombieMiniManager::PatternCheck() {
  show(bareffect, true);
  int win = 0;
  if (scenename == 9 || scenename == 10) {
    d1 = symbolValue(detector[0]);
    d2 = symbolValue(detector[1]);
    d3 = symbolValue(detector[2]);
    // Symbols 1, 2 and 3 pay 6 * 1000 = 6000.
    win = saturatingAdd(0, (d1 + d2 + d3) * 1000);
  } else {
    win = kWinTable[static_cast<std::size_t>(
        engine().random().range(0, static_cast<int>(kWinTable.size())))];
  }
  lastWin_ = win;
  coins = saturatingAdd(coins, win);
  setText(Winamounttext, "Win \n" + std::to_string(win));
  // The total is tested, not this win, so a spin that wins 0 after an earlier win still brings
  // diamonds.
  if (coins > 0) {
    callLater("MoreCoins1", 0.5f);
    show(Effects, true);
  } else {
    // Nothing won yet: no diamonds, but the next spin must still come.
    callLater("PanelOff", 2);
  }
  // The machine's balance takes this spin's win, not the running total again.
  ZombieGameManager::amount += win;
  counting_ = true;
  if (Winsound) Winsound->play();
  // Must come before the choice of image below, or the next step of the chase would move the light
  // off it.
  cancelCall("NeonActive");
  if (backscene == 2) {
    // Symbols 0 to 4 light the image of that number and 5 lights image 0; without D nothing
    // changes.
    int lit = D ? symbolValue(D) : -1;
    if (lit == 5) lit = 0;
    // A value with no neon image keeps the lit one.
    if (lit >= 0 && lit < static_cast<int>(NeonImages.size())) {
      show(NeonImages[static_cast<std::size_t>(i)], false);
      i = lit;
      show(NeonImages[static_cast<std::size_t>(i)], true);
    }
  }
}

void ZombieMiniManager::MoreCoins1() {
  showAfresh(MoreCoinseffect);
  callLater("MoreCoins2", 1);
}

void ZombieMiniManager::MoreCoins2() {
  showAfresh(MoreCoinseffect2);
  show(GemsEffect, true);
  gems = saturatingAdd(gems, engine().random().range(2, 5));
  setText(GemsText, std::to_string(gems));
  if (freespins > 0) {
    if (bar) bar->fillAmount = 0;
    setText(coinstext, "");
    counting_ = false;
    show(Effects, false);
    show(MoreCoinseffect, false);
  }
  callLater("PanelOff", 2);
}

void ZombieMiniManager::PanelOff() {
  show(bareffect, false);
  show(MoreCoinseffect2, false);
  show(GemsEffect, false);
  show(PopUp, false);
  cancelCalls();
  setText(Winamounttext, "");
  if (freespins > 0) {
    show(bttns, true);
    return;
  }
  PrefStore& prefs = engine().prefs();
  payInto(prefs, "NewAllGold", 100000, coins);
  payInto(prefs, "Gems", 0, gems);
  engine().loadScene(backscene);
}

void ZombieMenu::onFirstFrame() {
  engine().setTimeScale(1);
}

void ZombieMenu::home() {
  if (AdManager* ads = AdManager::Instance.get()) {
    ads->CreateBannerView(AdPosition::Top);
    ads->LoadBannerAd();
    ads->__ShowBannerAd();
    // The first visit shows only the banner; the flag set below lets later ones show the
    // interstitial too.
    if (engine().prefs().getInt("first_play", 0) == 1) ads->ShowInterstitialAd();
  }
  engine().prefs().setInt("first_play", 1);
  engine().loadScene(1);
}

void ZombieMenu::newscene(int sceneno) {
  // Stored before the load, while this scene is the active one; MainMenu::backTarget in the runner
  // reads it to find the way back.
  engine().prefs().setInt("lastscene", engine().activeSceneIndex());
  slotstart = 1;
  if (bttnsound) bttnsound->play();
  engine().loadScene(sceneno);
}

}  // namespace lumora
