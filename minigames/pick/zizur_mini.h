#pragma once

#include <array>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

// The card bonus: cards turned against a countdown. The two halves of the
// pair one after the other, or the special card, win; a villain card turns
// every card back. The countdown and the card state are process-wide, so
// the first variant's time carries over from one visit to the next.
class ZizurMini : public Component {
 public:
  static constexpr float kFirstVariantTime = 30;
  static constexpr float kSecondVariantTime = 15;

  static inline int whichcard = 0;
  static inline int previouscard = 0;
  static inline int streak = 0;
  static inline float timer = kFirstVariantTime;
  static inline int alicewin = 0;
  static inline int audioplay = 0;
  static inline int villan = 0;

  Ref<SceneObject> Effects, Effects1, Effects2, GemsEffect;
  Ref<SceneObject> Sounds, popup, red;
  Ref<TextLabel> coinstext, timertext, GemsText, Winamounttext, leveltext;
  int coins = 0;
  int gems = 0;
  Ref<SoundSource> winningsound, losesound, extrasound;
  std::array<std::vector<Ref<SceneObject>>, 6> Pairs;
  // 12 for the first variant, 15 for the second; others behave like 12.
  int thissceneno = 12;

  // Unless this turn completes the pair, it becomes the one before the next.
  static void resultupdate();
  // Back to the first visit's state, for a new run and for tests.
  static void resetAll();

  // True from the moment a win is scheduled until the visit ends.
  bool winScheduled() const { return winScheduled_; }

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

  void Win();
  void MoreCoins1();
  void MoreCoins2();
  void again();

 private:
  void scheduleWin();

  bool counting_ = false;
  bool winScheduled_ = false;
  bool timedOut_ = false;
  bool paid_ = false;
};

// One card of the card bonus.
class CardFlip : public Component {
 public:
  // Bool parameters "flip" and "idle".
  Ref<Animator> cardanim;
  int onetime = 0;

  // Turns the card: 1 and 2 are the pair's halves, 5 the special card,
  // anything else a villain card. An open card ignores further taps.
  void OnClick(int no);
  void idle();
  bool faceUp() const;

  void onCreate() override;
  void onFrame() override;
};

}  // namespace lumora
