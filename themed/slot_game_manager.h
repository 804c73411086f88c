#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

class Engine;
class SpriteMoving;

// Stores a balance copy under "Credit": truncated and clamped to what the
// int key holds, so an odd copy never wraps round.
void storeCredit(Engine& engine, double balance);

// What both themed controllers share: the level bar's growth per stop, and
// the looping animation on a win label switched on or off.
inline constexpr float kLevelStep = 0.04f;
void setAnimation(const Ref<TextLabel>& label, bool on);

class AdManager;
// The pay table shown or hidden: the banner makes way for it, and closing it
// shows an interstitial and brings the banner back. ads may be null.
void switchPayTable(const Ref<SceneObject>& panel, AdManager* ads, bool shown);

// The controller of a themed machine: charges the bet, notices the stop of
// all five reels, lets the pay lines evaluate, pays, grows the level bar and
// shows the win.
class SlotGameManager : public Component {
 public:
  static inline Ref<SlotGameManager> Instance;

  Ref<SceneObject> MoreCoinseffect, MoreCoinseffect2;
  Ref<SceneObject> SlotUnlockPanel;
  // Parent of the pay lines and the bonus check; shown at each stop.
  Ref<SceneObject> Lines;
  Ref<SceneObject> Bigwin;
  Ref<SceneObject> Autospinpanel, ShopPanel, PayoutPanel;
  Ref<SceneObject> RewardAdButton;
  Ref<TextLabel> amountext, bettext, winamounttext, winamounttext2, leveltext;
  int levelno = 1;
  int previouslineNo = 0;
  // The points of this stop's winning lines.
  static inline double winamountN = 0;
  // The machine's copy of the balance, kept exactly.
  static inline double amountN = 0;
  static inline double betamount = 0;
  static inline int win = 0;
  Ref<Image> LevelBar;
  std::array<Ref<SpriteMoving>, 5> sp;
  int MinBet = 100;
  int thisSceneNo = 0;
  int BetLimit = 1000;
  int AddBetamount = 100;
  Ref<SoundSource> bttnsound, Spinsound, winsound, slotunlock, coinssound, levelupsound,
      BigWinSound;
  // Locked during a spin; index 3 is the spin control.
  std::array<Ref<Button>, 4> betbttns;
  float levelbarvalue = 0;
  int noofspin = 0, wincount = 0, onetime = 0;
  std::vector<Ref<SceneObject>> alllines;
  std::vector<Ref<SceneObject>> Unlocked;
  static inline int adcounter = 0;
  bool autoSpinstate = false;
  static inline int updatevalues = 0;
  int playerOnline = 0;
  Ref<TextLabel> playerCountText;
  int rewardPrizetoActive = 0;

  void onCreate() override;
  void onFirstFrame() override;
  void onShow() override;
  void onFrame() override;

  void Spin();
  void Add();
  void MinusBet();
  void MaxBet();
  void autospin_panel();
  void watchVideo();
  void Patternlines(int lineno);
  void shopOnOff(bool value);
  void PayoutOnOff(bool value);
  void updateAmout();

  void activeBanner();
  void unlocknewlevel();
  void CoinsSpwan();
  void CancelInvokes();
  void MoreCoins();
  void MoreCoins2();
  void ActiveButtons();

  // Whether the last Spin() was charged.
  bool charged() const { return charged_; }
  void setControls(bool interactable);

 private:
  void Active();
  void winningamount();
  bool allStopped() const;
  Sequence unlockpanelfalse();
  Sequence playersOnline();
  void showPlayers();
  void countSpin();
  void reportSpinCount(int spinCount);
  void play(const Ref<SoundSource>& sound);
  static void restart(const Ref<SceneObject>& effect);

  bool charged_ = false;
  bool counterMissingReported_ = false;
  bool accountMissingReported_ = false;
};

}  // namespace lumora
