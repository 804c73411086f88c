#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"

namespace lumora::Tessaly {

// The wheel's prizes and spin tuning, set by the scene. One per scene.
class FortuneWheelConfig : public Component {
 public:
  // The coin prize of each segment, in the order of the segments.
  std::vector<int> prizes = std::vector<int>(8, 0);
  std::shared_ptr<const SoundClip> tingSound;
  // Whole turns added to every spin.
  int speedMultiplier = 3;
  // Seconds a spin lasts.
  int duration = 6;
  bool timedTurn = false;
  // The rim light off (0) and on (1).
  std::array<std::string, 2> illuminatiDots;
  // The easing of the rotation, 0…1 onto 0…1.
  std::function<float(float)> animationCurve = defaultCurve;

  static inline Ref<FortuneWheelConfig> _instance;
  // The scene's config, found on first use; null when the scene has none.
  static FortuneWheelConfig* Instance(Engine& engine);

  // The value as a whole number with thousands separators ("{0:n0}").
  std::string GetValueFormated(std::int64_t val) const;

  // Fast at first, then a long slow run-out so the last pegs tick one by one.
  static float defaultCurve(float t);
};

}  // namespace lumora::Tessaly
