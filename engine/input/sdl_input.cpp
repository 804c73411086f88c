#include "engine/input/sdl_input.h"

#include <SDL.h>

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

}  // namespace

SdlInputSystem::SdlInputSystem(Engine& engine) : engine_(engine) {
  SDL_InitSubSystem(SDL_INIT_EVENTS);
  SDL_StartTextInput();
}

SdlInputSystem::~SdlInputSystem() {
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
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
        in.movePointer({float(e.motion.x), float(e.motion.y)});
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
          in.pressPointer({float(e.button.x), float(e.button.y)});
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
          in.releasePointer({float(e.button.x), float(e.button.y)});
        break;
      case SDL_MOUSEWHEEL:
        in.scroll(e.wheel.preciseY);
        break;
      case SDL_KEYDOWN:
        in.pressKey(keyOf(e.key.keysym.sym));
        break;
      case SDL_KEYUP:
        in.releaseKey(keyOf(e.key.keysym.sym));
        break;
      case SDL_TEXTINPUT:
        in.typeText(e.text.text);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) engine_.appFocus(true);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) engine_.appFocus(false);
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) engine_.appPause(true);
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) engine_.appPause(false);
        break;
      default:
        break;
    }
  }
}

}  // namespace lumora
