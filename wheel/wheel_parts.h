#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ui/widgets.h"

namespace lumora::Tessaly {

// The tag of the wheel's pointer, whose contacts pick the segment and tick the pegs.
inline constexpr const char* kPointerTag = "WheelPointer";

class DotForSound;

// One prize segment. Its trigger at the rim tells the wheel which segment
// the pointer stands on.
class WheelPart : public Component {
 public:
  Ref<Image> spRend;
  Ref<TextLabel> valueText;
  std::vector<Ref<DotForSound>> pointCollider;
  // The segment's position among its siblings.
  int myIndex = 0;

  void onCreate() override;
  void onContactEnter(Collider& other) override;
};

// A peg on the rim: the pointer passing over it ticks.
class DotForSound : public Component {
 public:
  Ref<Image> pointSprite;

  void onCreate() override;
  void onContactEnter(Collider& other) override;
};

// A rim light.
class DotLight : public Component {
 public:
  Ref<Image> spRend;
  bool lit = false;

  // dots: the off (0) and on (1) pictures.
  void set(bool on, const std::array<std::string, 2>& dots);
};

// Fixes the draw order of the sprite (or world-space particles) on its object.
class SetSortOrder : public Component {
 public:
  int layerID = 0;
  void onFirstFrame() override;
};

}  // namespace lumora::Tessaly
