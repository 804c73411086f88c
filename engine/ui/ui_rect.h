#pragma once

#include "engine/component.h"
#include "engine/math.h"

namespace lumora {

// The reference canvas every widget is laid out on; it is scaled to the
// window and letterboxed to keep its shape.
inline constexpr Vec2 kCanvasSize{1920, 1080};

// A 2D affine map: p' = (a·x + b·y + tx, c·x + d·y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
  friend Affine2 operator*(const Affine2& l, const Affine2& r) {
    return {l.a * r.a + l.b * r.c, l.a * r.b + l.b * r.d,          l.c * r.a + l.d * r.c,
            l.c * r.b + l.d * r.d, l.a * r.tx + l.b * r.ty + l.tx, l.c * r.tx + l.d * r.ty + l.ty};
  }
  // False when the map is flat (a scale of 0), which hides what it maps.
  bool invert(Affine2& out) const {
    float det = a * d - b * c;
    if (std::fabs(det) < 1e-12f) return false;
    float i = 1.0f / det;
    out = {d * i, -b * i, -c * i, a * i, (b * ty - d * tx) * i, (c * tx - a * ty) * i};
    return true;
  }
};

// Where the canvas lands in a window of a given size: uniformly scaled and
// centred. Canvas y points up, window y down.
struct CanvasView {
  float scale = 1, offsetX = 0, offsetY = 0;
  static CanvasView fit(Vec2 screen) {
    CanvasView v;
    v.scale = std::fmin(screen.x / kCanvasSize.x, screen.y / kCanvasSize.y);
    if (!(v.scale > 0)) v.scale = 1;
    v.offsetX = (screen.x - kCanvasSize.x * v.scale) / 2;
    v.offsetY = (screen.y - kCanvasSize.y * v.scale) / 2;
    return v;
  }
  Vec2 toScreen(Vec2 c) const {
    return {offsetX + c.x * scale, offsetY + (kCanvasSize.y - c.y) * scale};
  }
  Vec2 toCanvas(Vec2 s) const {
    return {(s.x - offsetX) / scale, kCanvasSize.y - (s.y - offsetY) / scale};
  }
};

// The rectangle of a widget inside its parent's rectangle (or the canvas).
// Anchors are fractions of the parent, (0, 0) its bottom left; the object's
// Transform local position is the anchored position (the pivot's offset from
// the anchors' reference point), its local scale and rotation apply about
// the pivot. With anchors apart, size adds to the stretched span.
class UiRect : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{100, 100};

  void setAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
  }
  // Fills the parent, inset by nothing.
  void stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    size = {0, 0};
  }
  // The size in canvas units at the last layout.
  Vec2 computedSize() const { return computedSize_; }

 private:
  friend class UiSystem;
  Vec2 computedSize_{100, 100};
};

// Keeps a screen's root panel clear of what covers the top of the window
// (a banner advert), the way a phone screen keeps clear of its notch. The
// UiSystem's top inset, in canvas units, is set by whoever covers the top.
// With scaleContent the layout, drawn for the whole canvas, is scaled
// uniformly into the space left (centred, its bottom edge kept); without it
// the rectangle only loses the inset at its top.
class SafeArea : public Component {
 public:
  bool scaleContent = true;
};

}  // namespace lumora
