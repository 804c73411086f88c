#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/render/window_layout.h"

namespace lumora {

// Draws the frame: the 2D camera's background and world sprites by sort
// order, then the widgets in hierarchy order, then the interface pass, all
// inside the 16:9 picture with black bars beside it when the output has
// another shape. In a window it presents with vsync; headless it draws into
// memory. The window opens where the last run left it (game_window.h).
class RenderSystem : public EngineSystem {
 public:
  struct Options {
    bool window = false;
    std::string title = "Lumora";
    Vec2 size{1280, 720};
    std::string assetDir;
    // Headless only: rasterise a frame only when a screenshot asks for one,
    // since software drawing costs far more than the rest of a frame.
    bool drawOnDemand = false;
  };
  // Throws std::runtime_error when no window or renderer can be made.
  RenderSystem(Engine& engine, const Options& options);
  ~RenderSystem() override;

  void draw() override;
  // Rasterises the current frame now (what draw() does unless drawing on demand).
  void render();
  // Saves the last drawn frame as a PNG; false with a reason otherwise.
  bool saveScreenshot(const std::string& path, std::string& error);
  // Labels rasterised so far, for tests of the text cache.
  std::size_t textRasterisations() const;
  // Pictures held in memory now, for tests of the picture cache.
  std::size_t picturesHeld() const;
  // Where the picture sits in the output (window or headless frame): the
  // largest 16:9 rectangle, centred. Engine::screenSize() is its size.
  PixelRect picture() const;
  // The SDL window (an SDL_Window*), null headless.
  void* window() const;

  struct Impl;

 private:
  Engine& engine_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora
