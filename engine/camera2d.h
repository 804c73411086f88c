#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/scene_object.h"

namespace lumora {

// The camera that world-space sprites are drawn through: it looks at its
// object's position and shows orthographicSize world units above and below
// the centre of the screen. World y points up, screen y down.
class Camera2D : public Component {
 public:
  float orthographicSize = 5.0f;
  Color background = Color::black();

  float pixelsPerUnit(Vec2 screen) const { return screen.y / (2.0f * orthographicSize); }
  Vec2 worldToScreen(Vec3 world, Vec2 screen) const {
    Vec3 c = object().transform().worldPosition();
    float ppu = pixelsPerUnit(screen);
    return {screen.x / 2 + (world.x - c.x) * ppu, screen.y / 2 - (world.y - c.y) * ppu};
  }
  Vec3 screenToWorld(Vec2 p, Vec2 screen) const {
    Vec3 c = object().transform().worldPosition();
    float ppu = pixelsPerUnit(screen);
    return {c.x + (p.x - screen.x / 2) / ppu, c.y - (p.y - screen.y / 2) / ppu, 0};
  }
};

}  // namespace lumora
