#pragma once

#include <optional>
#include <vector>

#include "engine/math.h"

namespace lumora {

// A rectangle in whole pixels, y down.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where the 16:9 picture sits in an output of this size: as large as fits,
// centred, bars above and below (letterbox) or left and right (pillarbox).
PixelRect letterbox(int outputWidth, int outputHeight);

// A window point (the window's own units, as mouse events give them) in
// picture pixels: scaled to the output's pixels, which differ on high-DPI
// screens, then taken from the picture's corner. Points on the bars fall
// outside 0…w, 0…h.
Vec2 windowToPicture(Vec2 windowPoint, Vec2 windowSize, Vec2 outputSize, const PixelRect& picture);
bool insidePicture(Vec2 picturePoint, const PixelRect& picture);

// The smallest window the game opens, whatever was saved.
inline constexpr int kMinWindowWidth = 480, kMinWindowHeight = 270;

// Where the window opens. The saved rectangle comes back on the display it
// overlaps most, shrunk to fit and moved fully onto it; a rectangle on no
// display (a screen unplugged since) or none saved opens at the default
// size centred on the first display. Displays are their usable areas.
PixelRect chooseWindowRect(const std::optional<PixelRect>& saved,
                           const std::vector<PixelRect>& displays, int defaultWidth,
                           int defaultHeight);

}  // namespace lumora
