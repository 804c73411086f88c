/*
 * Runs a timed card game in which the cards and the game talk only through static fields.
 * CardFlip::OnClick records a turned card there, and ZizurMini::onFrame polls the result while it
 * counts down. A win passes through Win, MoreCoins1, MoreCoins2 and again, which pays the coins
 * and gems 4.5 seconds after the win was noticed and loads the next scene. The static fields
 * outlive a scene, so they are reset by hand at several points.
 */
#include "minigames/pick/zizur_mini.h"

#include <cmath>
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

bool pairDone() {
  return (ZizurMini::whichcard == 1 && ZizurMini::previouscard == 2) ||
         (ZizurMini::whichcard == 2 && ZizurMini::previouscard == 1);
}

}  // namespace

void ZizurMini::resultupdate() {
  // On the second turn of a streak the earlier card is kept for pairDone. Turning 1 and then 2
  // leaves previouscard at 1 and whichcard at 2, which is a pair; overwriting it would leave 2 and
  // 2.
  if (streak != 2) previouscard = whichcard;
}

void ZizurMini::resetAll() {
  whichcard = previouscard = streak = alicewin = audioplay = villan = 0;
  timer = kFirstVariantTime;
}

void ZizurMini::onCreate() {
  expose("Win", &ZizurMini::Win);
  expose("MoreCoins1", &ZizurMini::MoreCoins1);
  expose("MoreCoins2", &ZizurMini::MoreCoins2);
  expose("again", &ZizurMini::again);
}

void ZizurMini::onFirstFrame() {
  streak = villan = alicewin = 0;
  setText(GemsText, std::to_string(gems));
  ZombieGameManager::miniloadvalue = 0;
  PrefStore& prefs = engine().prefs();
  setText(leveltext, "LEVEL " + std::to_string(prefs.getInt("Level", 0)));
  if (prefs.getInt("sound", 0) == 0) setShown(Sounds, false);
  for (auto& faces : Pairs) {
    // All faces of a group are hidden, but only the first three can be drawn. An empty group is
    // skipped, since there is nothing to index.
    const int n = static_cast<int>(std::min<std::size_t>(faces.size(), 3));
    if (n == 0) continue;
    for (auto& face : faces) setShown(face, false);
    setShown(faces[static_cast<std::size_t>(engine().random().range(0, n))], true);
  }
  if (thissceneno == 15) timer = kSecondVariantTime;
}

void ZizurMini::scheduleWin() {
  winScheduled_ = true;
  callLater("Win", 1);
}

void ZizurMini::onFrame() {
  if (counting_) setText(coinstext, std::to_string(coins));
  // Once a win is on its way the time no longer runs, so it is paid.
  if (!winScheduled_ && !timedOut_) {
    // Tested before the time is reduced, so a pair noticed in the very frame that takes the timer
    // below zero still wins.
    if (timer < 0) {
      setShown(red, true);
      timedOut_ = true;
      // The next visit from the machine gets the full time again.
      timer = kFirstVariantTime;
      engine().loadScene(thissceneno == 12 ? "BellNZurudud" : "Vuruv");
      return;
    }
    timer -= static_cast<float>(engine().time().frameTime);
    setText(timertext, std::to_string(static_cast<int>(std::lround(std::max(timer, 0.0f)))));
    if (pairDone()) {
      // Breaks up the pair in the shared state, so that it is not found again.
      whichcard = 0;
      scheduleWin();
    } else if (alicewin == 1) {
      alicewin = 0;
      scheduleWin();
      if (extrasound) extrasound->play();
    }
  }
  if (thissceneno == 15 && audioplay == 1) {
    if (losesound) losesound->play();
    audioplay = 0;
  }
}

void ZizurMini::Win() {
  setShown(popup, true);
  // The second variant adds to the coins already held, while the others set a fixed amount.
  coins = thissceneno == 15 ? saturatingAdd(coins, 100000) : 20000;
  setText(Winamounttext, "Win \n" + std::to_string(coins));
  setShown(Effects, true);
  counting_ = true;
  callLater("MoreCoins1", 0.5f);
  if (winningsound) winningsound->play();
}

void ZizurMini::MoreCoins1() {
  showAfresh(Effects1);
  callLater("MoreCoins2", 1);
}

void ZizurMini::MoreCoins2() {
  showAfresh(Effects2);
  showAfresh(GemsEffect);
  gems = saturatingAdd(gems, engine().random().range(2, 5));
  setText(GemsText, std::to_string(gems));
  callLater("again", 2);
}

void ZizurMini::again() {
  if (paid_) return;
  paid_ = true;
  PrefStore& prefs = engine().prefs();
  payInto(prefs, "NewAllGold", 100000, coins);
  payInto(prefs, "Gems", 0, gems);
  streak = 0;
  // -1 matches neither half, so the next visit cannot start with a finished pair.
  whichcard = previouscard = -1;
  if (thissceneno == 15)
    engine().loadScene(0);
  else
    engine().loadScene("Zizur Mini");
}

void CardFlip::onCreate() {
  expose("idle", &CardFlip::idle);
}

bool CardFlip::faceUp() const {
  return cardanim && cardanim->getBool("flip");
}

void CardFlip::OnClick(int no) {
  if (faceUp()) return;
  if (cardanim) {
    cardanim->setBool("flip", true);
    cardanim->setBool("idle", false);
  }
  if (no == 1 || no == 2) {
    // Rearms this card, so that a later villain card turns it back again.
    onetime = 0;
    ZizurMini::whichcard = no;
    ZizurMini::villan = 0;
    ++ZizurMini::streak;
    ZizurMini::resultupdate();
  } else if (no == 5) {
    ZizurMini::alicewin = 1;
  } else {
    ZizurMini::whichcard = ZizurMini::previouscard = 0;
    onetime = 0;
    ZizurMini::audioplay = 1;
    ZizurMini::villan = 1;
    ZizurMini::streak = 0;
    callLater("idle", 1);
  }
}

void CardFlip::onFrame() {
  // villan stays 1 until a half is turned, which can take many frames. onetime limits the card to
  // one delayed idle() in that time; cards not turned since the last villain keep it at 1 and are
  // left alone.
  if (ZizurMini::villan == 1 && onetime == 0) {
    ZizurMini::audioplay = 1;
    ZizurMini::streak = 0;
    callLater("idle", 1);
    onetime = 1;
  }
}

void CardFlip::idle() {
  if (!cardanim) return;
  // Clearing "flip" also makes faceUp() false, so the card accepts taps again.
  cardanim->setBool("flip", false);
  cardanim->setBool("idle", true);
}

}  // namespace lumora
