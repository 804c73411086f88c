#pragma once

#include <array>
#include <string>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

class SpriteMoving;

// The zombie machine's controller: doubling bets, free spins that turn the
// reels by themselves, and a mini-game bar that opens the mini-game scene.
class ZombieGameManager : public Component {
 public:
  static inline Ref<ZombieGameManager> Instance;

  Ref<SceneObject> coinseffect, MoreCoinseffect, MoreCoinseffect2, Lines, coins, MiniGameBttn,
      MiniLoading, SlotUnlockPanel, PayoutPanel;
  Ref<TextLabel> amountext, bettext, winamounttext, winamounttext2, leveltext;
  int betamount = 100;
  int levelno = 1;
  static inline int slots = 0;
  static inline double winamount = 0;
  // The machine's copy of the balance, kept exactly.
  static inline double amount = 0;
  static inline int win = 0;
  Ref<Image> LevelBar, MiniGameBar;
  std::array<Ref<SpriteMoving>, 5> sp;
  int MinBet = 100;
  // Build index of the mini-game scene; -1 when this build has none.
  int minigamescene = -1;
  int thisSceneNo = 0;
  int slotno = 0;
  int BetLimit = 6400;
  Ref<SoundSource> bttnsound, Spinsound, winsound, slotunlock, losesound, win2sound, levelupsound;
  std::array<Ref<Button>, 4> betbttns;
  float levelbarvalue = 0;
  static inline float miniloadvalue = 0;
  Ref<SceneObject> rewardpanel, RewardAdButton;
  int noofspin = 0;
  int nextlevelunlockvalue = 0;
  int freespins = 0;
  Ref<TextLabel> freespingstext;
  int testvalue = 0;
  static inline int autorotate = 0;
  int adcount = 0;
  int playerOnline = 0;
  Ref<TextLabel> playerCountText;
  int onetime = 0;

  void onCreate() override;
  void onFirstFrame() override;
  void onPhysicsStep() override;

  // The spin control turns the reels first, then calls this.
  void Spin();
  void Add();
  void Minus();
  void MaxBet();
  void PayoutOnOff(bool value);
  void rewardpanelOff();
  void watchVideo();
  void updateAmout();

  void Active();
  void ActiveButtons();
  void CoinsSpwan();
  void CancelInvokes();
  void MoreCoins();
  void MoreCoins2();

  // A spin is under way: from a start until its stop is handled.
  bool spinning() const { return awaitingStop_; }
  void setControls(bool interactable);

 private:
  void freeSpin();
  void handleStop();
  bool allStopped() const;
  bool anyTurning() const;
  Sequence unlockpanelfalse();
  Sequence MiniGameLaunch();
  Sequence playersOnline();
  void showPlayers();
  void play(const Ref<SoundSource>& sound);

  bool awaitingStop_ = false;
};

}  // namespace lumora
