/*
 * A round runs as a chain of delayed calls. Spin charges the bet or a free spin once the reels
 * turn; onPhysicsStep notices that all five have stopped and calls handleStop, which moves the
 * bars and schedules Active. Active shows Lines, the WinningLine checks raise win and add to
 * winamount, and the next physics step pays that sum. ActiveButtons then gives the controls back
 * or schedules the next free spin. The balance, win flag and win sum are static, so they outlive
 * the component.
 */
#include "themed/zombie_game_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/animation/animator.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "monetization/ad_manager.h"
#include "platform/services/vibration.h"
#include "themed/bonus_round_checking.h"
#include "themed/model/line_eval.h"
#include "themed/slot_game_manager.h"
#include "themed/sprite_moving.h"

namespace lumora {

namespace {

constexpr float kMiniStep = 0.03f;

AdManager* ads() {
  return AdManager::Instance.get();
}

// Hiding first makes the second call a real change of state even when the effect is already shown.
void restart(const Ref<SceneObject>& effect) {
  if (!effect) return;
  effect->setShown(false);
  effect->setShown(true);
}

}  // namespace

void ZombieGameManager::onCreate() {
  // The first live controller keeps the post; a later one takes over only when the earlier object
  // has been destroyed.
  if (!Instance || Instance->object().isDestroyed()) Instance = this;
  expose("Active", &ZombieGameManager::Active);
  expose("ActiveButtons", &ZombieGameManager::ActiveButtons);
  expose("CoinsSpwan", &ZombieGameManager::CoinsSpwan);
  expose("CancelInvokes", &ZombieGameManager::CancelInvokes);
  expose("MoreCoins", &ZombieGameManager::MoreCoins);
  expose("MoreCoins2", &ZombieGameManager::MoreCoins2);
  // The automatic free spin: it turns the reels itself.
  expose("Spin", &ZombieGameManager::freeSpin);
}

void ZombieGameManager::onFirstFrame() {
  PrefStore& prefs = engine().prefs();
  amount = prefs.getInt("Credit", 50000);
  win = 0;
  autorotate = 0;
  slots = slotno;
  testvalue = prefs.getInt("noofgames", 0);
  levelno = prefs.getInt("Level", 1);
  if (LevelBar) LevelBar->fillAmount = prefs.getFloat("LevelBar" + std::to_string(levelno), 0);
  levelbarvalue = LevelBar ? LevelBar->fillAmount : 0;
  if (MiniGameBar)
    MiniGameBar->fillAmount = std::min(1.0f, MiniGameBar->fillAmount + miniloadvalue);
  if (leveltext) leveltext->setText("LEVEL " + std::to_string(levelno));
  betamount = MinBet;
  if (freespingstext) freespingstext->setText(freespins > 0 ? std::to_string(freespins) : "");
  playerOnline = engine().random().range(50, 200);
  showPlayers();
  startSequence(playersOnline());
}

void ZombieGameManager::setControls(bool interactable) {
  for (auto& b : betbttns)
    if (b) b->interactable = interactable;
}

// An unset reel counts as not stopped, so no stop is handled until all five are assigned. That is
// also why handleStop may use sp[0] without a check.
bool ZombieGameManager::allStopped() const {
  for (const auto& reel : sp)
    if (!reel || !reel->istopped) return false;
  return true;
}

bool ZombieGameManager::anyTurning() const {
  for (const auto& reel : sp)
    if (reel && reel->isTurning()) return true;
  return false;
}

void ZombieGameManager::play(const Ref<SoundSource>& sound) {
  if (sound) sound->play();
}

void ZombieGameManager::onPhysicsStep() {
  if (amount < betamount && betbttns[3]) betbttns[3]->interactable = false;
  if (bettext) bettext->setText(std::to_string(betamount));
  if (amountext) amountext->setText(engine().culture().format(amount, "N0"));
  if (amount < 0) amount = 0;
  if (allStopped()) handleStop();
  // The line checks set the flag and this step clears it, so a win is credited once. The display
  // calls are timed from here: the coin effect after 0.5 s, the end of the win display after 3 s.
  if (win == 1) {
    amount += themed::linePayment(betamount, winamount);
    storeCredit(engine(), amount);
    CoinsSpwan();
    callLater("CancelInvokes", 3);
    callLater("MoreCoins", 0.5f);
    win = 0;
  }
}

void ZombieGameManager::handleStop() {
  // Clearing one reel is enough to make allStopped false, so the next physics step does not handle
  // the same stop again.
  sp[0]->istopped = false;
  awaitingStop_ = false;
  callLater("Active", 0.2f);
  miniloadvalue += 0.02f;
  if (LevelBar) {
    LevelBar->fillAmount = std::clamp(LevelBar->fillAmount + kLevelStep, 0.0f, 1.0f);
    engine().prefs().setFloat("LevelBar" + std::to_string(levelno), LevelBar->fillAmount);
  }
  if (MiniGameBar) {
    MiniGameBar->fillAmount = std::clamp(MiniGameBar->fillAmount + kMiniStep, 0.0f, 1.0f);
    // Steps of 0.03 reach 0.96 after 32 stops, so an empty bar launches the mini-game at about
    // that point.
    if (MiniGameBar->fillAmount > 0.96f) startSequence(MiniGameLaunch());
  }
  // A full bar counts too: clamped at 1 it would otherwise never rise.
  if (LevelBar && LevelBar->fillAmount > 0.9f) {
    // Nothing is stored for this reset. The preference key contains the level number, so after
    // ++levelno the progress goes under a new key, which reads as 0 until the first stop.
    LevelBar->fillAmount = 0;
    ++levelno;
    engine().prefs().setInt("Level", levelno);
    if (leveltext) leveltext->setText("LEVEL " + std::to_string(levelno));
    play(levelupsound);
  }
  engine().setTimeScale(0.95);
}

void ZombieGameManager::Active() {
  // The sum must be zeroed before Lines is shown, or the points of the previous round would be
  // paid again with the new ones.
  winamount = 0;
  if (winamounttext2) winamounttext2->setText("");
  if (Lines) Lines->setShown(true);
  callLater("ActiveButtons", 0.5f);
  // An equality test is enough: noofgames grows by one with each accepted spin, so later stops
  // have passed the value and do not open the panel again.
  if (engine().prefs().getInt("noofgames", 0) == nextlevelunlockvalue) {
    play(slotunlock);
    if (SlotUnlockPanel) SlotUnlockPanel->setShown(true);
    startSequence(unlockpanelfalse());
  }
}

void ZombieGameManager::ActiveButtons() {
  // After a win the controls stay off here; CancelInvokes turns them on when the win display ends.
  if (winamount < 1 && win == 0 && freespins <= 0 && BonusRoundChecking::bonusonetime == 0)
    setControls(true);
  if (freespins > 0) {
    callLater("Spin", 1);
    autorotate = 1;
  }
}

// The reels must turn before Spin is called, because Spin refuses a start when it finds none of
// them turning.
void ZombieGameManager::freeSpin() {
  if (awaitingStop_ || anyTurning()) return;
  for (auto& reel : sp)
    if (reel) reel->Rotating();
  Spin();
}

void ZombieGameManager::Spin() {
  // A start while a spin is under way is ignored; so is one whose reels did
  // not turn, which would otherwise wait for a stop that never comes.
  if (awaitingStop_ || !anyTurning()) return;
  awaitingStop_ = true;
  ++adcount;
  ++noofspin;
  play(Spinsound);
  play(bttnsound);
  if (freespins > 0) {
    // A free spin leaves the balance alone; the bet is taken only in the other branch.
    --freespins;
    if (freespingstext) freespingstext->setText(std::to_string(freespins));
  } else {
    amount -= betamount;
    storeCredit(engine(), amount);
    if (freespingstext) freespingstext->setText("");
  }
  if (auto* v = engine().services().find<Vibration>()) v->vibrate(40);
  if (coinseffect) coinseffect->setShown(false);
  // Drops what the last stop left pending. After a win that includes CancelInvokes, which would
  // otherwise switch the bet buttons back on in the middle of this spin.
  cancelCalls();
  if (winamounttext) winamounttext->setText("");
  setControls(false);
  PrefStore& prefs = engine().prefs();
  prefs.setInt("noofgames", prefs.getInt("noofgames", 0) + 1);
  BonusRoundChecking::bonusonetime = 0;
  if (amount < 1500 && RewardAdButton) RewardAdButton->setShown(true);
}

void ZombieGameManager::Add() {
  play(bttnsound);
  // The balance must be more than the doubled bet: at a bet of 100, a balance of 200 changes
  // nothing and 201 gives 200. With the default limits, six doublings lead from 100 to 6400.
  if (betamount < BetLimit && amount > 2.0 * betamount) betamount *= 2;
}

void ZombieGameManager::Minus() {
  play(bttnsound);
  if (betbttns[3]) betbttns[3]->interactable = true;
  if (MinBet < betamount) betamount /= 2;
}

void ZombieGameManager::MaxBet() {
  play(bttnsound);
  if (amount > BetLimit) betamount = BetLimit;
}

void ZombieGameManager::CoinsSpwan() {
  play(win2sound);
  play(winsound);
  setAnimation(winamounttext, true);
  const double w = themed::linePayment(betamount, winamount) + 70;
  const std::string figure = engine().culture().format(w, "F0") + "\n Win";
  if (winamounttext) winamounttext->setText(figure);
  if (winamounttext2) winamounttext2->setText(figure);
}

void ZombieGameManager::CancelInvokes() {
  setAnimation(winamounttext, false);
  if (winamounttext) winamounttext->setText("");
  cancelCalls();
  if (coinseffect) coinseffect->setShown(false);
  // While free spins remain the buttons stay off, since freeSpin starts those rounds by itself.
  if (freespins <= 0) setControls(true);
}

void ZombieGameManager::MoreCoins() {
  if (coinseffect) coinseffect->setShown(true);
  restart(MoreCoinseffect);
}

void ZombieGameManager::MoreCoins2() {
  restart(MoreCoinseffect2);
}

Sequence ZombieGameManager::unlockpanelfalse() {
  co_await seconds(4);
  if (SlotUnlockPanel) SlotUnlockPanel->setShown(false);
}

Sequence ZombieGameManager::MiniGameLaunch() {
  co_await seconds(0.1);
  // The balance is stored before the scene can change, and the static miniloadvalue is zeroed so
  // that the bar does not start with old progress on return.
  updateAmout();
  miniloadvalue = 0;
  if (minigamescene < 0) {
    // This build has no mini-game scene: the bar starts again.
    log().warning("ZombieGameManager: no mini-game scene in this build; the bar starts again.");
    if (MiniGameBar) MiniGameBar->fillAmount = 0;
    co_return;
  }
  engine().prefs().setInt("lastscene", engine().activeSceneIndex());
  engine().loadScene(minigamescene);
}

Sequence ZombieGameManager::playersOnline() {
  for (;;) {
    co_await seconds(10);
    // The figure is a random walk, not a measured count. Its steps lean upwards and the clamp
    // holds it: 501 with a step of -2 gives 500, not 499.
    playerOnline = std::clamp(playerOnline + engine().random().range(-2, 10), 500, 1500);
    showPlayers();
  }
}

void ZombieGameManager::showPlayers() {
  if (playerCountText) playerCountText->setText(std::to_string(playerOnline));
}

void ZombieGameManager::PayoutOnOff(bool value) {
  play(bttnsound);
  switchPayTable(PayoutPanel, ads(), value);
}

void ZombieGameManager::rewardpanelOff() {
  if (rewardpanel) rewardpanel->setShown(false);
}

void ZombieGameManager::watchVideo() {
  ++onetime;
  if (RewardAdButton) RewardAdButton->setShown(false);
  if (AdManager* a = ads()) a->ShowRewardedAd();
}

void ZombieGameManager::updateAmout() {
  storeCredit(engine(), amount);
}

}  // namespace lumora
