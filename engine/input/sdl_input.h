#pragma once

#include "engine/engine.h"

namespace lumora {

// Pumps the window's events into Engine::input(): the mouse as the one
// touch, the wheel, keys, typed text; closing the window quits the game.
class SdlInputSystem : public EngineSystem {
 public:
  explicit SdlInputSystem(Engine& engine);
  ~SdlInputSystem() override;
  void input() override;

 private:
  Engine& engine_;
};

}  // namespace lumora
