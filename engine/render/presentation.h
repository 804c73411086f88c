#pragma once

#include <string>

#include "engine/engine.h"

namespace lumora {

struct PresentationOptions {
  bool window = false;  // false: headless, drawn into memory and silent
  std::string title = "Lumora";
  Vec2 size{1280, 720};
  std::string assetDir;       // sprites and sounds/*.json recipes below it
  bool drawOnDemand = false;  // headless: rasterise only for screenshots
};

// Installs what shows and plays the game, in this order: window input
// (window only), the widgets' UiSystem, sound (clips synthesized from the
// recipes) and drawing; and the ScreenMode service (fullscreen or not, kept
// in the preference store with the window's place). False with a one-line
// reason when no window can be opened; the engine then has no presentation
// systems.
bool installPresentation(Engine& engine, const PresentationOptions& options, std::string& error);

}  // namespace lumora
