#pragma once

#include <cstdint>

#include "engine/component.h"

namespace Kiro {

// The screen of one kit machine. Its static uiState tells the kit's screens
// whether a kit dialog or splash is open (1) or not (0).
class SceneSlotGame : public lumora::Component {
 public:
  static inline lumora::Ref<SceneSlotGame> instance;
  static inline std::int32_t uiState = 0;

  void onCreate() override { instance = this; }
};

}  // namespace Kiro
