/*
 * Runs a machine's round from bet to payout by polling state each frame. Spin() takes the bet and
 * locks the controls but does not start the reels; onFrame() waits until all five report a stop,
 * shows Lines, and pays once win is 1. Balance, bet, points and the win flag are static, so the
 * reels read them and the prize wheel adds to the balance directly. Delayed calls carry the win
 * display and the unlocking of the controls, and cancelCalls() clears them at the next charged
 * spin or at the end of the display.
 */
#include "themed/slot_game_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/animation/animator.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "missions/spin_data_manager.h"
#include "monetization/ad_manager.h"
#include "online/backend_controller.h"
#include "platform/services/vibration.h"
#include "themed/bonus_round_checking.h"
#include "themed/model/line_eval.h"
#include "themed/sprite_moving.h"

namespace lumora {

namespace {

constexpr float kLevelUpAbove = 0.9f;

AdManager* ads() {
  return AdManager::Instance.get();
}

// Drops the fraction, since std::to_string on a double would print 100 as 100.000000.
std::string whole(double v) {
  return std::to_string(static_cast<long long>(std::trunc(v)));
}

}  // namespace

void setAnimation(const Ref<TextLabel>& label, bool on) {
  if (!label) return;
  if (auto* a = label->object().getComponent<Animation>()) a->setEnabled(on);
}

void switchPayTable(const Ref<SceneObject>& panel, AdManager* ads, bool shown) {
  if (panel) panel->setShown(shown);
  if (!ads) return;
  if (shown) {
    ads->HideBannerAd();
  } else {
    ads->ShowInterstitialAd();
    ads->__ShowBannerAd();
  }
}

void storeCredit(Engine& engine, double balance) {
  // The fraction is lost only in the stored copy: 2500.9 is saved as 2500, and a negative balance
  // as 0, while amountN itself is left as it is.
  const double clamped = std::clamp(std::trunc(balance), 0.0, static_cast<double>(INT_MAX));
  engine.prefs().setInt("Credit", static_cast<int>(clamped));
}

void SlotGameManager::onCreate() {
  // The first live controller keeps the shared reference; a later one takes over only when that
  // one has been destroyed.
  if (!Instance || Instance->object().isDestroyed()) Instance = this;
  amountN = engine().prefs().getInt("Credit", 0);
  // callLater() finds its targets by these names, so a method that is to be delayed must be listed
  // here under the same string.
  expose("activeBanner", &SlotGameManager::activeBanner);
  expose("unlocknewlevel", &SlotGameManager::unlocknewlevel);
  expose("CoinsSpwan", &SlotGameManager::CoinsSpwan);
  expose("CancelInvokes", &SlotGameManager::CancelInvokes);
  expose("MoreCoins", &SlotGameManager::MoreCoins);
  expose("MoreCoins2", &SlotGameManager::MoreCoins2);
  expose("ActiveButtons", &SlotGameManager::ActiveButtons);
}

void SlotGameManager::onFirstFrame() {
  engine().setTargetFrameRate(60);
  previouslineNo = 0;
  win = 0;
  PrefStore& prefs = engine().prefs();
  levelno = prefs.getInt("Level", 1);
  // Progress is stored under a key for each level, so a level without a stored value starts with
  // an empty bar.
  if (LevelBar) LevelBar->fillAmount = prefs.getFloat("LevelBar" + std::to_string(levelno), 0);
  levelbarvalue = LevelBar ? LevelBar->fillAmount : 0;
  if (leveltext) leveltext->setText("LEVEL " + std::to_string(levelno));
  betamount = MinBet;
  playerOnline = engine().random().range(10, 200);
  showPlayers();
  startSequence(playersOnline());
  if (AdManager* a = ads()) a->HideBannerAd();
  callLater("activeBanner", 10);
}

void SlotGameManager::onShow() {
  setControls(true);
}

void SlotGameManager::setControls(bool interactable) {
  for (auto& b : betbttns)
    if (b) b->interactable = interactable;
}

// A missing reel counts as still turning, so no round settles until all five are set. That is also
// why onFrame() can use sp[0] unchecked once this returns true.
bool SlotGameManager::allStopped() const {
  for (const auto& reel : sp)
    if (!reel || !reel->istopped) return false;
  return true;
}

void SlotGameManager::play(const Ref<SoundSource>& sound) {
  if (sound) sound->play();
}

void SlotGameManager::restart(const Ref<SceneObject>& effect) {
  if (!effect) return;
  effect->setShown(false);
  effect->setShown(true);
}

void SlotGameManager::onFrame() {
  if (bettext) bettext->setText(whole(betamount));
  if (amountext) amountext->setText(engine().culture().format(amountN, "N0"));
  if (amountN < 0) amountN = 0;
  if (allStopped()) {
    if (Spinsound) Spinsound->stop();
    // Clearing one flag is enough to consume the stop. Without it this block would run again on
    // the next frame and raise the level bar each time.
    sp[0]->istopped = false;
    Active();
    if (LevelBar) {
      LevelBar->fillAmount = std::clamp(LevelBar->fillAmount + kLevelStep, 0.0f, 1.0f);
      engine().prefs().setFloat("LevelBar" + std::to_string(levelno), LevelBar->fillAmount);
      // From an empty bar, 22 stops give 0.88 and the 23rd gives 0.92, which passes the mark. A
      // spin started within the two seconds cancels the call, but the bar stays above the mark and
      // the next stop schedules it again.
      if (LevelBar->fillAmount > kLevelUpAbove) callLater("unlocknewlevel", 2);
    }
  }
  if (win == 1) {
    play(winsound);
    winningamount();
    // The balance is credited at once, while the figure appears after one second and is refreshed
    // until CancelInvokes() ends the display at three seconds.
    callLater("CoinsSpwan", 1);
    callLater("CancelInvokes", 3);
    callLater("MoreCoins", 0.5f);
    ++wincount;
    // Resetting the flag makes a win pay once; otherwise the next frame would credit it again.
    win = 0;
  }
  // Checked every frame, so the spin control stays locked on a short balance even after
  // setControls(true) has enabled all four.
  if (amountN < betamount && betbttns[3]) betbttns[3]->interactable = false;
  if (amountN < rewardPrizetoActive && RewardAdButton) RewardAdButton->setShown(true);
}

void SlotGameManager::Active() {
  // The points must be zero before Lines is shown, or those of the previous stop would count
  // towards this one.
  winamountN = 0;
  if (winamounttext2) winamounttext2->setText("");
  if (Lines) Lines->setShown(true);
  callLater("ActiveButtons", 0.5f);
}

void SlotGameManager::winningamount() {
  log().info(std::to_string(winamountN));
  if (winamountN > 5) {
    if (Bigwin) Bigwin->setShown(true);
    play(BigWinSound);
  }
  // CoinsSpwan() computes its figure from the same two values, so a change of formula here must be
  // made there too or the label will differ from the payment.
  amountN += themed::linePayment(betamount, winamountN);
  // Stored at once, so that leaving right after a win keeps it.
  storeCredit(engine(), amountN);
}

void SlotGameManager::countSpin() {
  if (SpinDataManager* counter = SpinDataManager::Instance.get();
      counter && !counter->object().isDestroyed()) {
    counter->IncrementSpinCount();
    reportSpinCount(counter->SpinCount);
    return;
  }
  // The flag limits the message to one for each controller instead of one for each spin.
  if (!counterMissingReported_) {
    counterMissingReported_ = true;
    log().error("SlotGameManager: no SpinDataManager in the game; spins go uncounted.");
  }
}

void SlotGameManager::reportSpinCount(int spinCount) {
  if (BackendController* account = BackendController::shared()) {
    account->UpdateSpinCount(spinCount);
    return;
  }
  // A machine opened straight from the command line has no lobby before it.
  if (!accountMissingReported_) {
    accountMissingReported_ = true;
    log().warning(
        "SlotGameManager: no account controller in the game; the day's spins are not reported.");
  }
}

void SlotGameManager::Spin() {
  // Cleared first, so that charged() tells a caller whether this very call took a bet, not an
  // earlier one.
  charged_ = false;
  if (amountN >= betamount) {
    charged_ = true;
    ++adcounter;
    if (auto* v = engine().services().find<Vibration>()) v->vibrate(40);
    ++noofspin;
    play(Spinsound);
    play(bttnsound);
    // Clears what the previous round left pending. A late CancelInvokes() or ActiveButtons() could
    // otherwise unlock the controls while the reels turn.
    cancelCalls();
    if (winamounttext) winamounttext->setText("");
    setControls(false);
    amountN -= betamount;
    // The reduced balance is stored before the outcome is known, so leaving during the spin does
    // not bring the bet back.
    storeCredit(engine(), amountN);
    if (previouslineNo >= 0 && previouslineNo < static_cast<int>(alllines.size()) &&
        alllines[previouslineNo])
      alllines[previouslineNo]->setShown(false);
    // ActiveButtons() unlocks the controls only while this is 0, so a mark left from an earlier
    // bonus round has to go.
    BonusRoundChecking::bonusonetime = 0;
    if (amountN < rewardPrizetoActive && RewardAdButton) RewardAdButton->setShown(true);
  }
  countSpin();
}

void SlotGameManager::Add() {
  play(bttnsound);
  // The bet may pass the balance: with 150 coins, a bet of 100 and a step of 100 it becomes 200,
  // and onFrame() then locks the spin control. The cap turns 1100 back into 1000 under a limit of
  // 1000.
  if (amountN > betamount) {
    if (betbttns[3]) betbttns[3]->interactable = true;
    betamount += AddBetamount;
    if (betamount > BetLimit) betamount = BetLimit;
  } else if (amountN < betamount) {
    if (betbttns[3]) betbttns[3]->interactable = false;
  }
}

void SlotGameManager::MinusBet() {
  play(bttnsound);
  betamount -= AddBetamount;
  if (betbttns[3]) betbttns[3]->interactable = amountN >= betamount;
  if (betamount < MinBet) betamount = MinBet;
}

void SlotGameManager::MaxBet() {
  play(bttnsound);
  if (amountN > BetLimit) betamount = BetLimit;
}

void SlotGameManager::ActiveButtons() {
  // A win or an announced bonus round keeps the controls locked until its
  // presentation ends.
  if (winamountN < 1 && win == 0 && BonusRoundChecking::bonusonetime == 0) setControls(true);
  startSequence(unlockpanelfalse());
}

Sequence SlotGameManager::unlockpanelfalse() {
  co_await seconds(4);
  if (SlotUnlockPanel) SlotUnlockPanel->setShown(false);
}

void SlotGameManager::CoinsSpwan() {
  play(coinssound);
  setAnimation(winamounttext, true);
  const double w = themed::linePayment(betamount, winamountN);
  if (w > 0) {
    const std::string figure = engine().culture().format(w, "F0");
    if (winamounttext) winamounttext->setText(figure + "\n WIN");
    if (winamounttext2) winamounttext2->setText(figure);
  }
  // Schedules itself again every tenth of a second and has no end of its own; cancelCalls() stops
  // it.
  callLater("CoinsSpwan", 0.1f);
}

void SlotGameManager::MoreCoins() {
  restart(MoreCoinseffect);
  callLater("MoreCoins2", 1);
}

void SlotGameManager::MoreCoins2() {
  log().info("COUNTTTTTTT " + std::to_string(adcounter));
  if (adcounter > 10) {
    adcounter = 0;
    log().info("More coins2 " + std::to_string(adcounter));
  }
  restart(MoreCoinseffect2);
}

void SlotGameManager::CancelInvokes() {
  setAnimation(winamounttext, false);
  if (winamounttext) winamounttext->setText("");
  if (Bigwin) Bigwin->setShown(false);
  cancelCalls();
  setControls(true);
}

// Only the level number is stored here. The new level's bar gets its own key at the first stop
// played on it.
void SlotGameManager::unlocknewlevel() {
  if (LevelBar) LevelBar->fillAmount = 0;
  ++levelno;
  engine().prefs().setInt("Level", levelno);
  if (leveltext) leveltext->setText("LEVEL " + std::to_string(levelno));
  play(levelupsound);
  if (SlotUnlockPanel) SlotUnlockPanel->setShown(true);
  startSequence(unlockpanelfalse());
}

Sequence SlotGameManager::playersOnline() {
  for (;;) {
    co_await seconds(10);
    // The number shown is drawn, not counted: each step adds from -2 to 9, so it tends to climb
    // until it meets the upper bound of 1100.
    playerOnline = std::clamp(playerOnline + engine().random().range(-2, 10), 10, 1100);
    showPlayers();
  }
}

void SlotGameManager::showPlayers() {
  if (playerCountText) playerCountText->setText(std::to_string(playerOnline));
}

void SlotGameManager::autospin_panel() {
  autoSpinstate = !autoSpinstate;
  if (Autospinpanel) Autospinpanel->setShown(autoSpinstate);
}

void SlotGameManager::watchVideo() {
  ++onetime;
  if (RewardAdButton) RewardAdButton->setShown(false);
  if (AdManager* a = ads()) a->ShowRewardedAd();
}

void SlotGameManager::shopOnOff(bool value) {
  play(bttnsound);
  if (ShopPanel) ShopPanel->setShown(value);
}

void SlotGameManager::PayoutOnOff(bool value) {
  play(bttnsound);
  switchPayTable(PayoutPanel, ads(), value);
}

void SlotGameManager::activeBanner() {
  if (AdManager* a = ads()) a->ShowBannerAd();
}

void SlotGameManager::updateAmout() {
  storeCredit(engine(), amountN);
}

void SlotGameManager::Patternlines(int lineno) {
  const int n = static_cast<int>(alllines.size());
  // Hiding comes before showing, so choosing the same line twice leaves it visible.
  if (previouslineNo >= 0 && previouslineNo < n && alllines[previouslineNo])
    alllines[previouslineNo]->setShown(false);
  if (lineno >= 0 && lineno < n && alllines[lineno]) alllines[lineno]->setShown(true);
  // Stored even when out of range; the uses of this index check it against alllines first.
  previouslineNo = lineno;
  play(bttnsound);
}

}  // namespace lumora
