#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace lumora {

// Anything drawn with a colour (images, labels, sprites); animation fades
// act on its alpha.
class Graphic : public Component {
 public:
  Color color = Color::white();
  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
};

}  // namespace lumora
