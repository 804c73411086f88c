#pragma once

#include <array>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

class Detector;
class SpriteMovingMini;

// The zombie bonus: a few free spins on three small reels, each paying
// coins and, once the total is positive, a few diamonds; the last spin pays
// everything into the menu family's balances and goes back.
class ZombieMiniManager : public Component {
 public:
  // The prize table of the variant that does not pay by symbols.
  static constexpr std::array<int, 14> kWinTable = {500,  1000, 2000,  5000,  500,  1000, 2000,
                                                    5000, 1000, 10000, 20000, 2000, 1000, 15000};

  Ref<SceneObject> bttns, lines;
  Ref<SceneObject> Effects, MoreCoinseffect, MoreCoinseffect2, GemsEffect, bareffect;
  Ref<SceneObject> PopUp;
  std::array<Ref<SceneObject>, 5> NeonImages;
  Ref<Detector> D;
  Ref<Image> bar;
  int coins = 0;
  int freespins = 0;
  // 9 or 10 pay by symbols; anything else from the table.
  int scenename = 9;
  Ref<TextLabel> coinstext, spinstext, Winamounttext, GemsText, leveltext;
  std::array<Ref<SpriteMovingMini>, 3> sp;
  Ref<SoundSource> spinsound, Winsound;
  std::array<Ref<Detector>, 3> detector;
  int i = 0;
  int gems = 0;
  int d1 = 0, d2 = 0, d3 = 0;
  // Where the last spin goes; 2 also runs the neon chase.
  int backscene = 6;

  // The win of the last spin, for the bot and the tests.
  int lastWin() const { return lastWin_; }

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

  void spin();
  void PatternCheck();
  void MoreCoins1();
  void MoreCoins2();
  void PanelOff();
  void NeonActive();

 private:
  void BarFill();
  int symbolValue(const Ref<Detector>& d) const;
  bool allStopped() const;

  bool counting_ = false;
  int lastWin_ = 0;
};

// The small menu of the zombie scenes: home to the lobby with its adverts,
// and buttons to other scenes.
class ZombieMenu : public Component {
 public:
  static inline int slotstart = 0;
  Ref<SoundSource> bttnsound;

  void onFirstFrame() override;

  void home();
  void newscene(int sceneno);
};

}  // namespace lumora
