#include "engine/render/game_window.h"

#include <SDL.h>
#include <fmt/format.h>

#include <vector>

#include "engine/engine.h"
#include "engine/render/render_system.h"

namespace lumora {

namespace {

constexpr const char* kX = "window.x";
constexpr const char* kY = "window.y";
constexpr const char* kWidth = "window.width";
constexpr const char* kHeight = "window.height";
constexpr const char* kFullscreen = "window.fullscreen";
// Beyond any desktop: a store holding more was not written by us.
constexpr int kFarthest = 1 << 20, kLargest = 1 << 15;

SDL_Window* windowOf(Engine& engine) {
  RenderSystem* render = engine.system<RenderSystem>();
  return render ? static_cast<SDL_Window*>(render->window()) : nullptr;
}

}  // namespace

WindowPlacement readWindowPlacement(const PrefStore& prefs) {
  WindowPlacement p;
  p.fullscreen = prefs.getInt(kFullscreen, 0) == 1;
  if (!prefs.hasKey(kX) || !prefs.hasKey(kY) || !prefs.hasKey(kWidth) || !prefs.hasKey(kHeight))
    return p;
  PixelRect r{prefs.getInt(kX), prefs.getInt(kY), prefs.getInt(kWidth), prefs.getInt(kHeight)};
  bool sane = r.w > 0 && r.h > 0 && r.w <= kLargest && r.h <= kLargest && r.x > -kFarthest &&
              r.x < kFarthest && r.y > -kFarthest && r.y < kFarthest;
  if (sane) p.rect = r;
  return p;
}

void writeWindowPlacement(PrefStore& prefs, const WindowPlacement& p) {
  prefs.setInt(kFullscreen, p.fullscreen ? 1 : 0);
  if (!p.rect) return;
  prefs.setInt(kX, p.rect->x);
  prefs.setInt(kY, p.rect->y);
  prefs.setInt(kWidth, p.rect->w);
  prefs.setInt(kHeight, p.rect->h);
}

GameWindow::GameWindow(Engine& engine) : engine_(engine) {
  SDL_Window* window = windowOf(engine);
  fullscreen_ = window ? (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0
                       : readWindowPlacement(engine.prefs()).fullscreen;
  // Where the window really opened (a saved place may have been off every display).
  if (window) windowChanged();
}

void GameWindow::setFullscreen(bool on) {
  SDL_Window* window = windowOf(engine_);
  if (window) {
    // The windowed rectangle is what the next run opens with when it
    // leaves fullscreen: take it before the window fills the screen.
    if (on && !fullscreen_) windowChanged();
    if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      engine_.log().warning(fmt::format("Window: cannot switch to {}: {}",
                                        on ? "fullscreen" : "a window", SDL_GetError()));
      return;
    }
  }
  fullscreen_ = on;
  engine_.prefs().setInt(kFullscreen, on ? 1 : 0);
  engine_.prefs().save();
  engine_.log().info(on ? "Window: fullscreen" : "Window: windowed");
}

void GameWindow::windowChanged() {
  SDL_Window* window = windowOf(engine_);
  if (!window) return;
  Uint32 flags = SDL_GetWindowFlags(window);
  if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) return;
  PixelRect r;
  SDL_GetWindowPosition(window, &r.x, &r.y);
  SDL_GetWindowSize(window, &r.w, &r.h);
  if (r.w <= 0 || r.h <= 0) return;
  // X11 window managers put a new window's frame, not its inside, where it
  // asks to open: keep the frame's corner, or every run opens a title bar lower.
  int top = 0, left = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0) {
    r.x -= left;
    r.y -= top;
  }
  writeWindowPlacement(engine_.prefs(), {r, fullscreen_});
}

void* openGameWindow(const char* title, const WindowPlacement& placement, int defaultWidth,
                     int defaultHeight) {
  std::vector<PixelRect> displays;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayUsableBounds(i, &b) == 0 && b.w > 0 && b.h > 0)
      displays.push_back({b.x, b.y, b.w, b.h});
  }
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (displays.empty()) {
    return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, defaultWidth,
                            defaultHeight, flags);
  }
  PixelRect r = chooseWindowRect(placement.rect, displays, defaultWidth, defaultHeight);
  SDL_Window* window = SDL_CreateWindow(title, r.x, r.y, r.w, r.h, flags);
  // Fullscreen comes after the window exists, on the display it opened on,
  // so that leaving it returns to the rectangle chosen above.
  if (!window) return nullptr;
  SDL_SetWindowMinimumSize(window, kMinWindowWidth, kMinWindowHeight);
  if (placement.fullscreen) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  return window;
}

}  // namespace lumora
