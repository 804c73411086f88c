/*
 * Holds the wheel's arithmetic as pure functions: a raw rotation becomes a whole angle, the angle
 * a section index, and that section's text a number of coins. A separate function gives the waits
 * that slow a spin down.
 */
#include "themed/model/wheel_model.h"

#include <charconv>
#include <cmath>

namespace lumora::themed {

long long roundHalfEven(double value) {
  return std::llrint(value);
}

int restAngle(double zDegrees) {
  if (!std::isfinite(zDegrees)) return 0;
  double a = std::fmod(zDegrees, 360.0);
  if (a < 0) a += 360.0;
  // Rounding can reach the full circle: 359.6 becomes 360 and is returned as 0.
  const auto rounded = static_cast<int>(roundHalfEven(a));
  return rounded >= 360 ? rounded - 360 : rounded;
}

int sectionAngle(int sections) {
  return sections > 0 ? 360 / sections : 0;
}

int sectionAt(int angle, int sections) {
  const int each = sectionAngle(sections);
  if (each == 0) return -1;
  // Only an exact section start matches: with 8 sections 90 gives 2, while 91 gives -1.
  for (int j = 0; j < sections; ++j)
    if (each * j == angle) return j;
  return -1;
}

std::optional<std::int64_t> prizeValue(std::string_view text) {
  std::int64_t v = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // The ptr test rejects trailing text, so "50 coins" yields nothing rather than 50.
  if (text.empty() || ec != std::errc() || ptr != end || v < 0 || v > 1000000000)
    return std::nullopt;
  return v;
}

double stepWaitFrames(int i, int randVal) {
  // The thresholds are reckoned in single precision, where 85 × 0.7 is 59.5.
  const float n = static_cast<float>(randVal);
  double frames = 0.0001 * 2;
  if (roundHalfEven(n * 0.2f) < i) frames = 0.5;
  if (roundHalfEven(n * 0.5f) < i) frames = 1;
  if (roundHalfEven(n * 0.7f) < i) frames = 1.5;
  if (roundHalfEven(n * 0.8f) < i) frames = 2;
  if (roundHalfEven(n * 0.9f) < i) frames = 2.5;
  return frames;
}

}  // namespace lumora::themed
