#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/ui/widgets.h"

namespace lumora {

class InputState;

// A rectangle in window pixels, y down.
struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

struct BoxStyle {
  std::string background;  // a picture path; empty: the colour alone
  Color backgroundColor = Color::clear();
  Color textColor = Color::white();
  float fontSize = 0;  // pixels; 0: half the box height
  TextAlign alignment = TextAlign::Center;
};

// The immediate-mode interface of one frame: components draw boxes and
// buttons from onInterfacePass, on top of the widgets, and a button answers
// true in the pass of the frame in which it was clicked.
class InterfacePass {
 public:
  struct Command {
    ScreenRect rect;
    std::string text;
    BoxStyle style;
    bool button = false;  // drawn by button(): a click inside it is answered
  };

  InterfacePass(Vec2 screen, const InputState& input, Vec2 pressStart)
      : screen_(screen), input_(input), pressStart_(pressStart) {}

  Vec2 screenSize() const { return screen_; }
  // A rectangle given in fractions of the screen's width and height.
  ScreenRect fraction(float x, float y, float w, float h) const {
    return {x * screen_.x, y * screen_.y, w * screen_.x, h * screen_.y};
  }
  void box(const ScreenRect& rect, std::string_view text, const BoxStyle& style);
  void box(const ScreenRect& rect, const BoxStyle& style) { box(rect, "", style); }
  // True when the pointer was pressed and released inside the rectangle.
  bool button(const ScreenRect& rect, std::string_view text, const BoxStyle& style);

  const std::vector<Command>& commands() const { return commands_; }
  // The buttons among the commands, in drawing order.
  std::vector<const Command*> buttons() const;

 private:
  Vec2 screen_;
  const InputState& input_;
  Vec2 pressStart_;
  std::vector<Command> commands_;
};

}  // namespace lumora
