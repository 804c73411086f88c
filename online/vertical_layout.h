#pragma once

#include "engine/component.h"

namespace lumora {

// Stacks the shown children of its object from the top down, each on its
// UiRect's height plus spacing, and makes the object's own UiRect as tall as
// the stack (the content of a scroll view).
class VerticalLayout : public Component {
 public:
  float spacing = 0;
  float paddingTop = 0;
  float paddingBottom = 0;

  void arrange();
  void onLateFrame() override { arrange(); }
};

}  // namespace lumora
