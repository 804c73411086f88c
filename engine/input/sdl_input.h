#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace lumora {

// Pumps the window's events into Engine::input(): the mouse as the one
// touch (in picture pixels, see RenderSystem::picture), the wheel, keys,
// typed text. F11 switches fullscreen (ScreenMode). Minimizing pauses the
// sound and the game (onAppPause) until the window comes back; a move or
// resize is remembered (GameWindow); closing the window quits the game,
// which saves the preference store.
class SdlInputSystem : public EngineSystem {
 public:
  explicit SdlInputSystem(Engine& engine);
  ~SdlInputSystem() override;
  void input() override;
  bool minimized() const { return minimized_; }

 private:
  void windowEvent(std::uint8_t event);
  void setMinimized(bool minimized);

  Engine& engine_;
  bool minimized_ = false;
};

}  // namespace lumora
