#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/sequence.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "slot/kiro_number.h"
#include "slot/slot_game.h"

namespace Kiro {

// The screen of one kit machine: binds the machine to the buttons and labels,
// spins by hand, by auto-spin and through free-spin series, mirrors the
// machine's balance into the kit's gold and opens the screen's dialogs. Its
// static uiState tells the kit's screens whether a kit dialog or splash is
// open (1) or not (0).
class SceneSlotGame : public lumora::Component {
 public:
  static inline lumora::Ref<SceneSlotGame> instance;
  static inline std::int32_t uiState = 0;
  static inline KiroNumber Win;

  lumora::Ref<SlotGame> Slot;
  lumora::Ref<lumora::TextLabel> textLine;
  lumora::Ref<lumora::TextLabel> textBet;
  lumora::Ref<lumora::TextLabel> textTotalBet;
  lumora::Ref<lumora::TextLabel> textTotalWin;
  lumora::Ref<lumora::TextLabel> textGold;
  lumora::Ref<lumora::TextLabel> textInfo;
  lumora::Ref<lumora::Button> btnBuy;
  lumora::Ref<lumora::Button> btnMenu;
  lumora::Ref<lumora::Button> btnPayTable;
  lumora::Ref<lumora::Button> btnMaxLine;
  lumora::Ref<lumora::Button> btnLines;
  lumora::Ref<lumora::Button> btnBet;
  lumora::Ref<lumora::Button> btnDouble;
  lumora::Ref<lumora::Button> btnSpin;
  lumora::Ref<lumora::Toggle> toggleAutoSpin;
  lumora::Ref<lumora::SceneObject> FreeSpinBackground;
  std::int32_t adcounter = 0;

  void OnButtonSpin();
  void OnButtonLines();
  void OnButtonMaxLine();
  void OnButtonBet();
  void OnButtonDouble();
  void OnButtonPayTable();
  void OnButtonOption();
  void OnButtonShop();
  void ShopScene();
  void AutoSpinToggled(bool value);
  void OnReelStop(int value);
  void OnSpinEnd();
  void OnSplashShow(int value);
  void OnSplashEnd();
  void OnDoubleGameEnd(float delta);
  void OnSplashHide(int value);
  void MessageQuitResult(int value);

  void UpdateUI();
  void ButtonEnable(bool bEnable);

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

 private:
  std::string freeSpinLine() const;
  bool doubleGameOpen() const;
  void showDouble(bool shown);
  void saveGold();
  void takeUpCredits();
  lumora::Sequence splashDone(int value);
  // The kit gold's target as this screen last set it.
  double writtenGold_ = 0;
};

}  // namespace Kiro
