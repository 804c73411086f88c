/*
 * Provides small value types for vectors, rotations and colours, with the arithmetic the rest of
 * the engine builds on. They are passed by value or const reference and hold no shared state.
 * Default values are neutral ones: zero vectors, the identity rotation and opaque white. Angles
 * enter in degrees and are converted to radians only inside the Euler conversion.
 */
#pragma once

#include <cmath>

namespace lumora {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  // Exact, without tolerance, so that physics notices even the smallest move of a transform. A
  // vector holding NaN differs from itself.
  friend bool operator==(Vec2 a, Vec2 b) = default;
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
  Vec2 xy() const { return {x, y}; }
  float length() const { return std::sqrt(x * x + y * y + z * z); }
};

// Row-major 3×3 rotation matrix, enough for Euler rotations of 2D scenes
// (cards flip about y, wheels turn about z).
struct Mat3 {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  static Mat3 fromEulerDegrees(Vec3 e);
  Mat3 transposed() const;
  friend Mat3 operator*(const Mat3& a, const Mat3& b);
  friend Vec3 operator*(const Mat3& a, Vec3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
  }
};

// With e = (0, 180, 90), the vector (0, 1, 0) first turns about z to (-1, 0, 0), then about y to
// (1, 0, 0), up to rounding.
inline Mat3 Mat3::fromEulerDegrees(Vec3 e) {
  constexpr float kRad = 3.14159265358979323846f / 180.0f;
  float cx = std::cos(e.x * kRad), sx = std::sin(e.x * kRad);
  float cy = std::cos(e.y * kRad), sy = std::sin(e.y * kRad);
  float cz = std::cos(e.z * kRad), sz = std::sin(e.z * kRad);
  Mat3 rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
  Mat3 ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  Mat3 rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
  // z first, then x, then y: a wheel turned about z stays in its plane
  // when its parent flips about y.
  return ry * rx * rz;
}

// For a pure rotation the transpose is also the inverse, so this turns vectors back.
inline Mat3 Mat3::transposed() const {
  Mat3 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.m[r][c] = m[c][r];
  return t;
}

inline Mat3 operator*(const Mat3& a, const Mat3& b) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color, Color) = default;
  friend Color operator*(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
  // Divides by 255 without clamping: 255 gives 1 and 51 gives 0.2, while 510 gives 2.
  static Color rgba8(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

// NaN fails both comparisons and comes back unchanged.
inline float clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}
// t is not clamped, so values outside 0 to 1 extrapolate: lerp(2, 6, 1.5) is 8.
inline float lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

}  // namespace lumora
