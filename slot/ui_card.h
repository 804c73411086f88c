#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {
class Transform;
}

namespace Kiro {

// A card's suit; hearts and diamonds are red.
enum class CardType : std::int32_t {
  Clover = 0,
  Heart = 1,
  Spade = 2,
  Diamond = 3,
};

// One playing card of the double-up game, known by its index of 52
// (suit × 13 + number − 1). Flipping turns it edge-on, swaps the side and
// turns it back.
class UICard : public lumora::Component {
 public:
  lumora::Transform* tr = nullptr;
  lumora::Ref<lumora::Image> Front;
  lumora::Ref<lumora::Image> IconCenter;
  lumora::Ref<lumora::Image> IconTopLeft;
  lumora::Ref<lumora::TextLabel> NumberTopLeft;
  lumora::Ref<lumora::Image> IconBottomRight;
  lumora::Ref<lumora::TextLabel> NumberBottomRight;
  lumora::Ref<lumora::Image> Back;
  // Suit icons by CardType, as picture paths.
  std::array<std::string, 4> Sprites;
  CardType Symbol = CardType::Clover;
  std::int32_t Number = 1;
  bool FrontSide = true;
  bool InFlipping = false;
  float FlippingAge = 0;
  float FlippingPeriod = 0.6f;

  void SetSide(bool bFront);
  std::int32_t GetIndexof52() const { return Number + static_cast<std::int32_t>(Symbol) * 13 - 1; }
  void SetSymbolNumber(std::int32_t indexof52);
  void SetSymbolNumber(CardType type, std::int32_t number);
  static bool isRedColor(CardType type) {
    return type == CardType::Heart || type == CardType::Diamond;
  }
  void Flip();

  // "A", "2" … "10", "J", "Q", "K".
  static std::string rankText(std::int32_t number);

  void onCreate() override;
  void onFrame() override;
};

}  // namespace Kiro
