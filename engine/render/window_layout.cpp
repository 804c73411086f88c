/*
 * Turns output and display sizes into rectangles: where the 16:9 picture sits, which picture pixel
 * a window point hits, and where the window opens. Nothing is stored between calls; the point
 * functions expect the rectangle that letterbox returns. Areas and aspect products use 64 bits, so
 * large int coordinates do not overflow.
 */
#include "engine/render/window_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora {

namespace {

constexpr std::int64_t kAspectW = 16, kAspectH = 9;

std::int64_t overlapArea(const PixelRect& a, const PixelRect& b) {
  using I = std::int64_t;
  I w = std::min(I(a.x) + a.w, I(b.x) + b.w) - std::max(I(a.x), I(b.x));
  I h = std::min(I(a.y) + a.h, I(b.y) + b.h) - std::max(I(a.y), I(b.y));
  // Both extents must be positive, or two negative gaps would multiply into a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

int fitSize(int wanted, int minimum, int available) {
  // Keeps std::clamp from receiving a lower bound above its upper one, which is undefined.
  if (available <= minimum) return std::max(1, available);
  return std::clamp(wanted, minimum, available);
}

PixelRect centredOn(const PixelRect& display, int w, int h) {
  w = fitSize(w, kMinWindowWidth, display.w);
  h = fitSize(h, kMinWindowHeight, display.h);
  return {display.x + (display.w - w) / 2, display.y + (display.h - h) / 2, w, h};
}

}  // namespace

PixelRect letterbox(int outputWidth, int outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return {};
  std::int64_t w = outputWidth, h = outputHeight;
  if (w * kAspectH > h * kAspectW) {
    // Adding half the divisor rounds to the nearest pixel: 1000x500 gives 16009 / 18 = 889, with
    // 55 pixels left of the picture and 56 right.
    std::int64_t pw = (h * kAspectW * 2 + kAspectH) / (kAspectH * 2);
    return {int((w - pw) / 2), 0, int(pw), outputHeight};
  }
  std::int64_t ph = (w * kAspectH * 2 + kAspectW) / (kAspectW * 2);
  return {0, int((h - ph) / 2), outputWidth, int(ph)};
}

Vec2 windowToPicture(Vec2 p, Vec2 windowSize, Vec2 outputSize, const PixelRect& picture) {
  float sx = windowSize.x > 0 && outputSize.x > 0 ? outputSize.x / windowSize.x : 1;
  float sy = windowSize.y > 0 && outputSize.y > 0 ? outputSize.y / windowSize.y : 1;
  return {p.x * sx - float(picture.x), p.y * sy - float(picture.y)};
}

bool insidePicture(Vec2 p, const PixelRect& picture) {
  return p.x >= 0 && p.y >= 0 && p.x < float(picture.w) && p.y < float(picture.h);
}

PixelRect chooseWindowRect(const std::optional<PixelRect>& saved,
                           const std::vector<PixelRect>& displays, int defaultWidth,
                           int defaultHeight) {
  if (displays.empty()) return {0, 0, defaultWidth, defaultHeight};
  if (!saved || saved->w <= 0 || saved->h <= 0)
    return centredOn(displays.front(), defaultWidth, defaultHeight);
  const PixelRect* best = nullptr;
  std::int64_t bestArea = 0;
  for (const PixelRect& d : displays) {
    std::int64_t area = overlapArea(*saved, d);
    if (area > bestArea) {
      best = &d;
      bestArea = area;
    }
  }
  // With no overlap the saved size is kept and only the position is replaced.
  if (!best) return centredOn(displays.front(), saved->w, saved->h);
  const PixelRect& d = *best;
  int w = fitSize(saved->w, kMinWindowWidth, d.w), h = fitSize(saved->h, kMinWindowHeight, d.h);
  // Needs the fitted size: an 800-wide window saved at x 1500 on a 1920-wide display at 0 moves to
  // 1120.
  int x = std::clamp(saved->x, d.x, d.x + d.w - w), y = std::clamp(saved->y, d.y, d.y + d.h - h);
  return {x, y, w, h};
}

}  // namespace lumora
