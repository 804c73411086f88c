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

// The start-up menu of the older menu family: its long intro once a run, its
// panels, and its seven machines opened by the zombie machine's spin count.
class NewMenuManager : public Component {
 public:
  static constexpr int kMachines = 7;
  // Spins on the zombie machine that open machine i; the level is i + 2.
  static constexpr std::array<int, kMachines> kUnlockAt = {50, 100, 200, 250, 300, 350, 400};

  // Machines open for that many spins, and the level they give.
  static int machinesOpen(int noofgames);
  static int levelFor(int noofgames) { return machinesOpen(noofgames) + 1; }

  static inline int firsttime = 0;
  static inline int fromslot = 0;

  Ref<SceneObject> Splash, SlotMenu, loadingscreen, PiratesComingSoon, LoginPanel, MainCanvas,
      VideoObj, SettingsPanel, HowToPanel, AboutUsPanel, ComingSoonPanel, Coingame, Dicegame,
      Slotgame, Wheelgame;
  Ref<SoundSource> bttnsound, Backsound, welcomesound, welcomeagainsound;
  int gold = 0;
  std::vector<Ref<Button>> SlotButtons;
  std::vector<Ref<SceneObject>> Locks;
  Ref<SceneObject> fbbttn;

  NewMenuManager();
  void onFirstFrame() override;
  void onFrame() override;

  void SplashActive();
  void SlotActivve(bool value);
  void loading();
  void Pirates_ComingSoon(bool value);
  void canvasactive();
  void SettingsONOFF(bool value);
  void HowToOnOFF(bool value);
  void CoingameONOFF(bool value);
  void DiceGameONOFF(bool value);
  void SlotgameONOFF(bool value);
  void WheelONOFF(bool value);
  void AboutUsOnOff(bool value);
  void ComingSoonOnOff(bool value);
  void loginfalse();
  void welcome();
  void welcomeagain();
  void BackSoundActive();

 private:
  Sequence splashTimer();
  Sequence splashLater();
  void toggle(const Ref<SceneObject>& panel, bool value);
  void applyUnlocks();
};

// The menu family's balance, and its shop panel.
class MenuManager : public Component {
 public:
  int levelno = 0;
  float levelbarvalue = 0;
  Ref<Image> LevelBar;
  Ref<TextLabel> leveltext;
  Ref<TextLabel> amountext;
  // Kept as a double: the balance is an int32, shown to the last coin.
  double amount = 0;
  Ref<SceneObject> HomePanel;
  Ref<SceneObject> ShopPanel;
  Ref<SoundSource> bttnsound;
  int kkk = 0, kk2 = 0, kk3 = 0;
  Ref<SceneObject> lll;
  float popppo = 0;

  void onFirstFrame() override;
  void onFrame() override;
  void shopOnOff(bool value);
  void levelsactive();

 private:
  void readBalance();
};

// A scene change 3 s after the press, time for the loading screen to show.
class SceneManagment : public Component {
 public:
  Ref<SoundSource> bttnsound;
  void LoadScene(int sceneno);

 private:
  Sequence loadAfter(int sceneno);
};

}  // namespace lumora
