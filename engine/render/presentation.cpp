/*
 * Builds the drawing system before the others, since its constructor opens the window and reports
 * failure by throwing, then holds it aside until input, interface and sound have been added to the
 * engine.
 */
#include "engine/render/presentation.h"

#include <exception>
#include <filesystem>

#include "engine/audio/sound.h"
#include "engine/input/sdl_input.h"
#include "engine/render/game_window.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_system.h"

namespace lumora {

bool installPresentation(Engine& engine, const PresentationOptions& options, std::string& error) {
  // The window comes first: without one nothing else is installed.
  std::unique_ptr<RenderSystem> render;
  try {
    render = std::make_unique<RenderSystem>(
        engine, RenderSystem::Options{options.window, options.title, options.size, options.assetDir,
                                      options.drawOnDemand});
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (options.window) engine.addSystem(std::make_unique<SdlInputSystem>(engine));
  engine.addSystem(std::make_unique<UiSystem>(engine));
  auto& audio = engine.addSystem(std::make_unique<AudioSystem>(engine, options.window));
  std::string sounds = options.assetDir + "/sounds";
  if (!options.assetDir.empty() && std::filesystem::is_directory(sounds)) audio.loadRecipes(sounds);
  engine.addSystem(std::move(render));
  // Comes after the render system is added, because GameWindow looks that system up through the
  // engine to find its window. Any earlier it would find none and take the mode from the
  // preference store.
  engine.services().install<ScreenMode>(std::make_unique<GameWindow>(engine));
  return true;
}

}  // namespace lumora
