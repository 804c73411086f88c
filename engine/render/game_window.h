#pragma once

#include <optional>

#include "engine/render/window_layout.h"
#include "engine/services.h"

namespace lumora {

class Engine;
class PrefStore;

// Fullscreen or a window, as the player chose (F11, or the settings).
class ScreenMode : public Service {
 public:
  virtual bool fullscreen() const = 0;
  virtual void setFullscreen(bool on) = 0;
  void toggleFullscreen() { setFullscreen(!fullscreen()); }
};

// The window's rectangle and mode between runs, in the preference store.
struct WindowPlacement {
  std::optional<PixelRect> rect;  // the windowed rectangle; none saved or none usable
  bool fullscreen = false;
};
WindowPlacement readWindowPlacement(const PrefStore& prefs);
void writeWindowPlacement(PrefStore& prefs, const WindowPlacement& placement);

// The game's window as a ScreenMode: it switches the window of the render
// system (fullscreen on the desktop's resolution) and keeps the windowed
// rectangle and the mode in the preference store, so that any way of
// quitting saves them. Headless it only keeps the choice.
class GameWindow : public ScreenMode {
 public:
  // Reads the mode from the render system's window, headless from the store.
  explicit GameWindow(Engine& engine);
  bool fullscreen() const override { return fullscreen_; }
  void setFullscreen(bool on) override;
  // The window moved or was resized: remembers its rectangle while it is
  // an ordinary window (not fullscreen, maximized or minimized).
  void windowChanged();

 private:
  Engine& engine_;
  bool fullscreen_ = false;
};

// Opens the game's window where the last run left it (see chooseWindowRect)
// and in the mode it had; an SDL_Window*, or null with SDL's error.
void* openGameWindow(const char* title, const WindowPlacement& placement, int defaultWidth,
                     int defaultHeight);

}  // namespace lumora
