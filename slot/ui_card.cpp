/*
 * Shows a playing card and animates its turning. Setting a card changes only the face, while
 * SetSide decides whether front or back is visible. Flip merely starts a clock; onFrame advances
 * it, turns the card and calls SetSide halfway.
 */
#include "slot/ui_card.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace Kiro {

std::string UICard::rankText(std::int32_t number) {
  switch (number) {
    case 1:
      return "A";
    case 11:
      return "J";
    case 12:
      return "Q";
    case 13:
      return "K";
    default:
      return std::to_string(number);
  }
}

void UICard::onCreate() {
  tr = &transform();
}

void UICard::SetSide(bool bFront) {
  FrontSide = bFront;
  if (Front) Front->object().setShown(bFront);
  if (Back) Back->object().setShown(!bFront);
}

void UICard::SetSymbolNumber(std::int32_t indexof52) {
  // Index 38 gives suit 38 / 13 = 2 (Spade) and number 38 % 13 + 1 = 13 (K); GetIndexof52 reverses
  // it.
  SetSymbolNumber(static_cast<CardType>(indexof52 / 13), indexof52 % 13 + 1);
}

void UICard::SetSymbolNumber(CardType type, std::int32_t number) {
  Symbol = type;
  Number = number;
  const lumora::Color color =
      isRedColor(type) ? lumora::Color{1, 0, 0, 1} : lumora::Color{0, 0, 0, 1};
  const auto suit = static_cast<std::size_t>(type);
  const std::string& icon = suit < Sprites.size() ? Sprites[suit] : std::string();
  for (lumora::Image* image : {IconCenter.get(), IconTopLeft.get(), IconBottomRight.get()}) {
    if (!image) continue;
    image->sprite = icon;
    image->color = color;
  }
  const std::string rank = rankText(number);
  for (lumora::TextLabel* label : {NumberTopLeft.get(), NumberBottomRight.get()}) {
    if (!label) continue;
    label->setText(rank);
    label->color = color;
  }
}

void UICard::Flip() {
  // Restarting a running flip would reset its age and could swap the side twice.
  if (InFlipping) return;
  FlippingAge = 0;
  InFlipping = true;
}

void UICard::onFrame() {
  if (!InFlipping) return;
  const float dt = static_cast<float>(engine().time().frameTime);
  const float half = FlippingPeriod / 2;
  // True only in the frame that crosses the middle, however long that frame is, so the side
  // changes once, while the card is near edge-on.
  if (FlippingAge < half && FlippingAge + dt >= half) SetSide(!FrontSide);
  FlippingAge += dt;
  float angle = 0;
  if (FlippingAge <= FlippingPeriod) {
    // r runs from 0 to 2 over the period and the angle rises and falls with it: with 0.6 s, 45
    // degrees at 0.15, 90 at 0.3 and 0 at 0.6.
    const float r = std::fmod(FlippingAge * 2 / FlippingPeriod, 2.0f);
    angle = (1 - std::abs(r - 1)) * 90;
  } else {
    InFlipping = false;
  }
  transform().setLocalRotation({0, angle, 0});
}

}  // namespace Kiro
