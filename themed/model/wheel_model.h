#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumora::themed {

// Rounds to the nearest integer, halves to the even neighbour.
long long roundHalfEven(double value);

// The rest angle as the wheel reads it: the z angle turned into [0, 360)
// and rounded (a rounding to 360 counts as 0).
int restAngle(double zDegrees);

// The angle of one section: 360 / sections with integer division, 0 for
// no sections.
int sectionAngle(int sections);

// The section whose start lies at the angle, or -1 when none does.
int sectionAt(int angle, int sections);

// A prize text as coins: a decimal integer from 0 to 10^9, else nothing.
std::optional<std::int64_t> prizeValue(std::string_view text);

// The wait after step i of a spin of randVal steps, in frames: the last of
// the thresholds round(randVal × 0.2, 0.5, 0.7, 0.8, 0.9) < i that holds
// sets 0.5, 1, 1.5, 2 or 2.5 frames; before the first, 0.0002 frames.
double stepWaitFrames(int i, int randVal);

// Sections a spin of randVal half-section steps moves on, the snap included.
inline int sectionsAdvanced(int randVal) {
  return (randVal + 1) / 2;
}

}  // namespace lumora::themed
