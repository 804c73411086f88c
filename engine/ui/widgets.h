#pragma once

#include <string>
#include <vector>

#include "engine/graphic.h"
#include "engine/math.h"
#include "engine/ui/ui_rect.h"

namespace lumora {

// A graphic laid out by a UiRect. The tint belongs to whoever drives its
// state (a button's colours); the colour stays the scene's and animation's.
class UiGraphic : public Graphic {
 public:
  Color tint = Color::white();
  // Catches presses: a press on it goes to the nearest control above it, or
  // nowhere, so panels block what lies beneath them.
  bool raycastTarget = true;
  Color drawnColor() const { return color * tint; }
};

enum class TextAlign {
  TopLeft,
  Top,
  TopRight,
  Left,
  Center,
  Right,
  BottomLeft,
  Bottom,
  BottomRight
};

// UTF-8 text with rich-text tags (<color=yellow>, <color=#RRGGBB>, <b>,
// <size=N>), "\n" line breaks, alignment in its rectangle.
class TextLabel : public UiGraphic {
 public:
  std::string text;
  float fontSize = 36;
  TextAlign alignment = TextAlign::Center;
  bool bold = false;
  bool richText = true;
  float lineSpacing = 1.0f;

  void setText(std::string t) { text = std::move(t); }
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial };

// A picture (PNG or SVG path under the assets folder) or, without one, a
// plain rectangle of its colour.
class Image : public UiGraphic {
 public:
  std::string sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;
  // Horizontal: 0 from the left, 1 from the right. Vertical: 0 from the
  // bottom, 1 from the top. Radial: the start at 0 bottom, 1 right, 2 top, 3 left.
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;
};

// A line through points in the rectangle's local space (pivot at 0, y up).
class Polyline : public UiGraphic {
 public:
  Polyline() { raycastTarget = false; }
  std::vector<Vec2> points;
  float thickness = 4;
};

// A world-space picture drawn through the 2D camera; higher sort orders
// draw on top, equal ones in creation order.
class Sprite : public Graphic {
 public:
  std::string sprite;
  int sortOrder = 0;
  // Picture pixels per world unit at scale 1.
  float pixelsPerUnit = 100;
  bool flipX = false, flipY = false;
};

// Marks a full-screen overlay of the persistent scene (a full-screen
// advert): while one is shown, the loaded scene's interface pass is neither
// drawn nor clicked, as the overlay covers it.
class ScreenCover : public Component {};

// Transparency and press control for a whole subtree.
class GroupAlpha : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  // False lets presses pass through the group to what lies beneath it.
  bool blocksPresses = true;
};

}  // namespace lumora
