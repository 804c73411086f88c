#include "engine/input/sdl_input.h"

#include <SDL.h>

#include "engine/audio/sound.h"
#include "engine/render/game_window.h"
#include "engine/render/window_layout.h"

namespace lumora {

namespace {

Key keyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      return Key::Escape;
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_DELETE:
      return Key::Delete;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    default:
      break;
  }
  if (k >= SDLK_a && k <= SDLK_z) return letterKey(static_cast<char>(k));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(k);
  return Key::None;
}

// A mouse position of the window in picture pixels: the picture is drawn
// between bars (see RenderSystem), and taps land where they are seen.
Vec2 toPicture(Uint32 windowId, int x, int y) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
  if (!renderer) return {float(x), float(y)};
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(window, &ww, &wh);
  SDL_GetRendererOutputSize(renderer, &ow, &oh);
  return windowToPicture({float(x), float(y)}, {float(ww), float(wh)}, {float(ow), float(oh)},
                         letterbox(ow, oh));
}

}  // namespace

SdlInputSystem::SdlInputSystem(Engine& engine) : engine_(engine) {
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  SDL_StartTextInput();
}

SdlInputSystem::~SdlInputSystem() {
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void SdlInputSystem::windowEvent(std::uint8_t event) {
  switch (event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      engine_.appFocus(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      engine_.appFocus(false);
      break;
    // Not on hidden: X11 window managers hide and show a new window while
    // they frame it.
    case SDL_WINDOWEVENT_MINIMIZED:
      setMinimized(true);
      break;
    // Un-minimizing arrives as restored, or as maximized for a window
    // that was maximized before; a restore from maximized pauses nothing.
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      setMinimized(false);
      [[fallthrough]];
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (auto* window = dynamic_cast<GameWindow*>(engine_.services().find<ScreenMode>()))
        window->windowChanged();
      break;
    default:
      break;
  }
}

void SdlInputSystem::setMinimized(bool minimized) {
  if (minimized == minimized_) return;
  minimized_ = minimized;
  engine_.log().info(minimized ? "Window: minimized, sound paused" : "Window: back, sound resumed");
  // Nobody listens to a game out of sight.
  if (AudioSystem* audio = engine_.system<AudioSystem>()) audio->setPaused(minimized);
  engine_.appPause(minimized);
}

void SdlInputSystem::input() {
  InputState& in = engine_.input();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        engine_.quit();
        break;
      case SDL_MOUSEMOTION:
        in.movePointer(toPicture(e.motion.windowID, e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
        // A press on the bars is outside the game; a release there still
        // ends a press that began inside.
        if (e.button.button == SDL_BUTTON_LEFT) {
          Vec2 p = toPicture(e.button.windowID, e.button.x, e.button.y);
          if (insidePicture(p, {0, 0, int(engine_.screenSize().x), int(engine_.screenSize().y)}))
            in.pressPointer(p);
          else
            in.movePointer(p);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
          in.releasePointer(toPicture(e.button.windowID, e.button.x, e.button.y));
        break;
      case SDL_MOUSEWHEEL:
        in.scroll(e.wheel.preciseY);
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_F11) {
          if (ScreenMode* mode = engine_.services().find<ScreenMode>(); mode && !e.key.repeat)
            mode->toggleFullscreen();
          break;
        }
        in.pressKey(keyOf(e.key.keysym.sym));
        break;
      case SDL_KEYUP:
        in.releaseKey(keyOf(e.key.keysym.sym));
        break;
      case SDL_TEXTINPUT:
        in.typeText(e.text.text);
        break;
      case SDL_WINDOWEVENT:
        windowEvent(e.window.event);
        break;
      default:
        break;
    }
  }
}

}  // namespace lumora
