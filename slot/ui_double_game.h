#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/sequence.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "slot/ui_card.h"

namespace Kiro {

// The double-up dialog: the player gambles a win on the colour (double) or
// the suit (quadruple) of a face-down card, up to SelectCountMax times, or
// takes what is at stake.
//
// The kit core cannot see the slot screen, so the dialog reports through two
// events the screen binds: gameEnded with the change of the win (what the
// screen's OnDoubleGameEnd takes) and uiStateChanged with 1 when it opens and
// 0 when it closes.
class UIDoubleGame : public lumora::Component {
 public:
  static inline lumora::Ref<UIDoubleGame> instance;
  lumora::Ref<lumora::Image> Dialog;
  lumora::Ref<lumora::TextLabel> Title;
  lumora::Ref<UICard> CardDeck;
  lumora::Ref<UICard> CardCenter;
  std::array<lumora::Ref<UICard>, 5> CardsRight;
  std::vector<lumora::Ref<lumora::Button>> Buttons;
  lumora::Ref<lumora::Image> DoubleBackground;
  lumora::Ref<lumora::Image> QuadBackground;
  lumora::Ref<lumora::TextLabel> DoubleText;
  lumora::Ref<lumora::TextLabel> QuadText;
  lumora::Ref<lumora::Animator> animator;
  std::int32_t SelectCountMax = 5;
  std::int32_t SelectCount = 0;
  float CoinStart = 0;
  float CoinWins = 0;
  std::vector<std::int32_t> Deck;
  std::int32_t CardIndexInDeck = 0;
  bool InShowResult = false;
  bool InputEnabled = true;

  lumora::Event<float> gameEnded;
  lumora::Event<int> uiStateChanged;

  UIDoubleGame();

  static void Show(float Coin);
  void OnButtonDouble(int value);
  void OnButtonQuad(int value);
  void OnButtonTake();
  void ShowResult(bool bSuccess, float fMultiply);
  void CardMoveAnimationEnd();
  void InputEnable(bool bEnable);
  void UpdateText();
  void HideDelay(float fDelay);
  void Hide();

  void onCreate() override;
  void onFrame() override;

 private:
  void open(float coin);
  void end(float delta);
  void play(const char* state);
  std::int32_t nextCard();
  lumora::Sequence hideAfter(float fDelay);

  // A gamble is open and has not been reported yet.
  bool running_ = false;
};

}  // namespace Kiro
