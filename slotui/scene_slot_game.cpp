/*
 * Connects the slot machine to its screen: buttons, labels, saved gold, splashes and the
 * double-up. A spin started by button, auto-spin or free spins disables the main buttons; the
 * machine's callbacks then report reel stops, the end of the spin and the splashes, and
 * OnSplashEnd enables the buttons again. Gold exists twice, in the machine and in KiroSetting.
 * saveGold copies it out, takeUpCredits brings outside credits in, and writtenGold_ remembers the
 * value last agreed on.
 */
#include "slotui/scene_slot_game.h"

#include "engine/engine.h"
#include "monetization/ad_manager.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_bindings.h"
#include "slot/kiro_setting.h"
#include "slot/ui_double_game.h"
#include "slotui/kit_dialog.h"
#include "slotui/uisg_message.h"
#include "slotui/uisg_option.h"
#include "slotui/uisg_pay_table.h"
#include "slotui/uisg_shop.h"
#include "slotui/uisg_splash.h"

namespace Kiro {

namespace {

void showInterstitial() {
  if (lumora::AdManager* ads = lumora::AdManager::Instance.get()) ads->ShowInterstitialAd();
}

void playSound(int index) {
  if (KiroAudioManager* audio = KiroAudioManager::instance.get()) audio->SoundPlay(index);
}

// A button the scene leaves unset is skipped, so callers need no check of their own.
template <class F>
void onPress(const lumora::Ref<lumora::Button>& button, F handler) {
  if (button) button->onPress.add(handler);
}

}  // namespace

void SceneSlotGame::onCreate() {
  instance = this;
  // No dialog of the last scene is open in this one.
  forgetKitDialogs();
  lumora::Ref<SceneSlotGame> self(this);
  // The listeners hold a handle: the machine may outlive the screen by a frame.
  auto bind = [self](void (SceneSlotGame::*handler)()) {
    return [self, handler] {
      if (SceneSlotGame* s = self.get()) (s->*handler)();
    };
  };
  onPress(btnSpin, bind(&SceneSlotGame::OnButtonSpin));
  onPress(btnLines, bind(&SceneSlotGame::OnButtonLines));
  onPress(btnMaxLine, bind(&SceneSlotGame::OnButtonMaxLine));
  onPress(btnBet, bind(&SceneSlotGame::OnButtonBet));
  onPress(btnDouble, bind(&SceneSlotGame::OnButtonDouble));
  onPress(btnPayTable, bind(&SceneSlotGame::OnButtonPayTable));
  onPress(btnMenu, bind(&SceneSlotGame::OnButtonOption));
  onPress(btnBuy, bind(&SceneSlotGame::OnButtonShop));
  if (toggleAutoSpin)
    toggleAutoSpin->onChange.add([self](bool on) {
      if (SceneSlotGame* s = self.get()) s->AutoSpinToggled(on);
    });
  if (SlotGame* slot = Slot.get()) {
    slot->ReelStopCallback.add([self](int reel) {
      if (SceneSlotGame* s = self.get()) s->OnReelStop(reel);
    });
    slot->SpinEndCallback.add(bind(&SceneSlotGame::OnSpinEnd));
    slot->SplashShowCallback.add([self](int kind) {
      if (SceneSlotGame* s = self.get()) s->OnSplashShow(kind);
    });
    slot->SplashEndCallback.add(bind(&SceneSlotGame::OnSplashEnd));
  }
}

void SceneSlotGame::onFirstFrame() {
  // The dialog sets its instance in its own onCreate, which may run after this screen's, so it is
  // looked up only now.
  if (UIDoubleGame* gamble = UIDoubleGame::instance.get()) {
    lumora::Ref<SceneSlotGame> self(this);
    gamble->gameEnded.add([self](float delta) {
      if (SceneSlotGame* s = self.get()) s->OnDoubleGameEnd(delta);
    });
    // The double-up opens and closes by itself, so its state is passed on to the list of open
    // dialogs; that stops the quit question and gives it the back key.
    gamble->uiStateChanged.add([dialog = lumora::Ref<UIDoubleGame>(gamble)](int state) {
      if (UIDoubleGame* g = dialog.get()) {
        if (state != 0)
          markKitDialogOpen(*g);
        else
          markKitDialogClosed(*g);
      }
    });
  }
  if (textGold) KiroSetting::Gold.AddUIText(labelFor(*textGold));
  Win = KiroNumber(KiroNumber::IncType::VALUE, "#,##0.00", 0, 10000000000.0, 0);
  if (textTotalWin) Win.AddUIText(labelFor(*textTotalWin));
  // The machine starts from the kit's gold instead of its own default. Recording the same target
  // in writtenGold_ keeps the first takeUpCredits from adding that gold a second time.
  if (Slot) Slot->Gold = static_cast<float>(KiroSetting::Gold.Target());
  writtenGold_ = KiroSetting::Gold.Target();
  Win.ChangeTo(0);
  UpdateUI();
  showDouble(false);
  if (textInfo) textInfo->setText("");
}

void SceneSlotGame::onFrame() {
  // The order matters: takeBackKey uses up the press, so it is asked only when no dialog is open.
  if (uiState == 0 && takeBackKey(engine()))
    UISGMessage::Show("Quit", "Do you want to quit this program ?", MsgType::OkCancel,
                      [self = lumora::Ref<SceneSlotGame>(this)](int v) {
                        if (SceneSlotGame* s = self.get()) s->MessageQuitResult(v);
                      });
  // The double-up has no close of its own: the back key takes the win.
  if (UIDoubleGame* gamble = UIDoubleGame::instance.get();
      gamble && gamble->object().shownInHierarchy() && takeBackKey(engine(), gamble))
    gamble->OnButtonTake();
  Win.Advance(static_cast<float>(engine().time().frameTime));
  // Must come before a spin can start below, since a successful spin calls saveGold, which
  // overwrites the kit's gold with the machine's.
  takeUpCredits();
  SlotGame* slot = Slot.get();
  // A spin started under the double-up would change the win it gambles.
  if (!slot || !slot->inPlay() || doubleGameOpen()) return;
  const bool autoSpin = toggleAutoSpin && toggleAutoSpin->isOn;
  // Free spins start by themselves even with auto-spin off. Asking Spinable first keeps
  // OnButtonSpin, with its click and messages, from running every frame while the machine is busy.
  if ((autoSpin || slot->gameResult.InFreeSpin()) && slot->Spinable()) OnButtonSpin();
}

// Also called from onFrame for automatic spins. Every result but Success returns early, leaving
// the buttons and the double offer as they were.
void SceneSlotGame::OnButtonSpin() {
  kitClick();
  SlotGame* slot = Slot.get();
  if (!slot) return;
  switch (slot->Spin()) {
    case SlotReturnCode::Success:
      break;
    case SlotReturnCode::NoGold:
      UISGMessage::Show("Error", "Buy more coins from Menu.", MsgType::Ok);
      return;
    case SlotReturnCode::InSpin:
      UISGMessage::Show("Error", "Slot is in spin now.", MsgType::Ok);
      return;
    case SlotReturnCode::InvalidConfiguration:
      // The machine has logged why; auto-spin would only ask again every frame.
      if (toggleAutoSpin) toggleAutoSpin->setOn(false);
      UISGMessage::Show("Error", "This machine cannot spin.", MsgType::Ok);
      return;
  }
  // The buttons stay off through the spin, its splashes and any free spins, until OnSplashEnd.
  ButtonEnable(false);
  // The offer belongs to the previous win and must not outlast it.
  showDouble(false);
  UpdateUI();
  // The machine's gold is stored as soon as the spin starts and again in OnSpinEnd.
  saveGold();
  if (textInfo) textInfo->setText(slot->gameResult.InFreeSpin() ? freeSpinLine() : "");
}

void SceneSlotGame::OnButtonLines() {
  kitClick();
  if (!Slot) return;
  Slot->LineSet(Slot->Line + 1);
  UpdateUI();
}

void SceneSlotGame::OnButtonMaxLine() {
  showInterstitial();
  kitClick();
  if (!Slot) return;
  Slot->LineSet(static_cast<std::int32_t>(Slot->Lines.size()));
  UpdateUI();
}

void SceneSlotGame::OnButtonBet() {
  kitClick();
  if (!Slot) return;
  Slot->BetSet(Slot->Bet + 1);
  UpdateUI();
}

void SceneSlotGame::OnButtonDouble() {
  kitClick();
  // Nothing is taken from Gold here: the win stays in the machine, and only the change comes back
  // through OnDoubleGameEnd.
  if (Slot) UIDoubleGame::Show(Slot->gameResult.GameWin);
}

// Tests whether the dialog is visible, not whether the gamble is decided, so automatic spins also
// wait while the result is still on show.
bool SceneSlotGame::doubleGameOpen() const {
  const UIDoubleGame* gamble = UIDoubleGame::instance.get();
  return gamble && gamble->object().shownInHierarchy();
}

void SceneSlotGame::OnButtonPayTable() {
  showInterstitial();
  kitClick();
  if (Slot) UISGPayTable::Show(*Slot);
}

void SceneSlotGame::OnButtonOption() {
  showInterstitial();
  kitClick();
  UISGOption::Show();
}

void SceneSlotGame::OnButtonShop() {
  kitClick();
  UISGShop::Show();
}

void SceneSlotGame::ShopScene() {
  engine().loadScene(5);
}

void SceneSlotGame::AutoSpinToggled(bool) {
  // Only the click: onFrame reads the toggle itself.
  kitClick();
}

void SceneSlotGame::OnReelStop(int) {
  playSound(2);
}

void SceneSlotGame::OnSpinEnd() {
  SlotGame* slot = Slot.get();
  if (!slot) return;
  const auto& wins = slot->gameResult.Wins;
  if (!wins.empty()) {
    if (textInfo) textInfo->setText("Win " + std::to_string(wins.size()) + " Lines ");
    adcounter += 1;
    // Counts winning spins only. From 0, three pass without an ad; the fourth shows one and starts
    // the count again.
    if (adcounter > 3) {
      adcounter = 0;
      showInterstitial();
    }
  }
  // Moves the win display to the new GameWin, then stores the machine's gold with the spin
  // finished.
  UpdateUI();
  saveGold();
}

void SceneSlotGame::OnSplashShow(int value) {
  playSound(3);
  UISGSplash::Show(value);
  if (lumora::SceneObject* bg = FreeSpinBackground.get()) {
    // The background stays on from the FreeSpin splash to the FreeSpinEnd splash; other kinds
    // leave it alone.
    if (value == static_cast<int>(SplashType::FreeSpin)) bg->setShown(true);
    if (value == static_cast<int>(SplashType::FreeSpinEnd)) bg->setShown(false);
  }
}

void SceneSlotGame::OnSplashEnd() {
  SlotGame* slot = Slot.get();
  if (!slot) return;
  // With free spins running, the buttons stay disabled and no double is offered; onFrame starts
  // the next spin.
  if (slot->gameResult.InFreeSpin()) {
    if (textInfo) textInfo->setText(freeSpinLine());
    return;
  }
  if (textInfo) textInfo->setText("");
  // The small threshold keeps a rounding remainder in the float from counting as a win.
  showDouble(slot->gameResult.GameWin > 0.001f);
  ButtonEnable(true);
}

// Applies the change a gamble made. With Gold at 1010 and a win of 10, doubling twice reports +30,
// giving 1040 and a win of 40; losing reports -10, giving 1000 and 0. The offer then disappears,
// so a win can be gambled in one session only.
void SceneSlotGame::OnDoubleGameEnd(float delta) {
  SlotGame* slot = Slot.get();
  if (!slot) return;
  slot->Gold += delta;
  saveGold();
  slot->gameResult.GameWin += delta;
  Win.ChangeTo(slot->gameResult.GameWin);
  showDouble(false);
}

void SceneSlotGame::OnSplashHide(int value) {
  startSequence(splashDone(value));
}

// Half a second after a splash is hidden, clears its count and lets the machine move on to the
// next kind. The machine is looked up after the wait because it may be gone by then.
lumora::Sequence SceneSlotGame::splashDone(int value) {
  co_await lumora::seconds(0.5);
  SlotGame* slot = Slot.get();
  if (!slot) co_return;
  slot->InSplashShow = false;
  // An index outside the table clears no count, but SplashActive still advances below.
  if (value >= 0 && value < static_cast<int>(slot->SplashCount.size()))
    slot->SplashCount[static_cast<std::size_t>(value)] = 0;
  slot->SplashActive += 1;
}

void SceneSlotGame::MessageQuitResult(int value) {
  if (value == 0) engine().quit();
}

void SceneSlotGame::UpdateUI() {
  SlotGame* slot = Slot.get();
  if (!slot) return;
  const lumora::Culture& culture = engine().culture();
  if (textLine) textLine->setText(std::to_string(slot->Line));
  if (textBet) textBet->setText(culture.format(static_cast<double>(slot->RealBet), "#0.00"));
  if (textTotalBet)
    textTotalBet->setText(culture.format(static_cast<double>(slot->TotalBet), "#0.00"));
  Win.ChangeTo(slot->gameResult.GameWin);
}

// The shop, the double button and the auto-spin toggle are not in this list, so they keep working
// during a spin; gold bought then arrives through takeUpCredits.
void SceneSlotGame::ButtonEnable(bool bEnable) {
  for (const auto& button : {btnMenu, btnPayTable, btnMaxLine, btnLines, btnBet, btnSpin})
    if (button) button->interactable = bEnable;
}

// Reads Slot without a check; callers must have made sure that it is set.
std::string SceneSlotGame::freeSpinLine() const {
  const GameResult& result = Slot->gameResult;
  return "Free Spin " + std::to_string(result.FreeSpinCount) + " of " +
         std::to_string(result.FreeSpinTotalCount);
}

void SceneSlotGame::showDouble(bool shown) {
  if (btnDouble) btnDouble->object().setShown(shown);
}

void SceneSlotGame::saveGold() {
  if (Slot) KiroSetting::Gold.ChangeTo(Slot->Gold);
  // Read back from the kit's gold, not from the machine's float, so that the exact comparison in
  // takeUpCredits sees no difference until someone else changes it.
  writtenGold_ = KiroSetting::Gold.Target();
  if (KiroSetting::instance) KiroSetting::instance->Save();
}

// Gold credited to the kit's gold meanwhile (the shop) goes into the machine,
// or the next spin would write over it.
void SceneSlotGame::takeUpCredits() {
  const double target = KiroSetting::Gold.Target();
  if (target == writtenGold_) return;
  // Adds the difference, not the total, because the machine's gold may have moved since the last
  // save: with 500 written, a target of 600 and 480 in the machine, it becomes 580.
  if (Slot) Slot->Gold += static_cast<float>(target - writtenGold_);
  writtenGold_ = target;
}

}  // namespace Kiro
