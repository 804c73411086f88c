/*
 * Predicts where a reel strip stops and which symbols its detectors then read, without running the
 * physics. stopY replays the strip's moves one at a time, tagsAt turns the resulting height into
 * tags, and checkStops tries each step count a reel can be given to find stops that would be
 * ambiguous.
 */
#include "themed/model/stop_model.h"

#include <cmath>
#include <string>

namespace lumora::themed {

namespace {

// Box2D counts shapes this close as touching; a stop must keep clear of it.
constexpr float kEdgeMargin = 0.05f;

}  // namespace

float stopY(const ThemedMachine& machine, int reel, int r) {
  const ThemedGeometry& g = machine.geometry;
  const float top = machine.lastvalue();
  const float bottom = machine.ylastpos(reel);
  float y = top;
  for (int i = 0; i < r; ++i) {
    // The moves are replayed and not computed in one multiplication, because each wrap and each
    // float rounding affects the final height.
    y = stripStep(y, g.gap, bottom, top);
    // With r at 5, i reaches 3 after the fourth long step, and the short steps then take the place
    // of the fifth. For r of 0 or 1 this never matches, and the loop simply runs out.
    if (i == r - 2) {
      for (int s = 0; s < g.ReelsCount; ++s) y = stripStep(y, g.smallgap, bottom, top);
      return y;
    }
  }
  return y;
}

Column tagsAt(const ThemedMachine& machine, int reel, float stripY) {
  const ThemedGeometry& g = machine.geometry;
  const auto& strip = machine.reels[reel].strip;
  // Two centred boxes overlap when their centres are closer than half the sum of their sizes.
  const float reach = (g.symbolSize + g.detectorSize) / 2;
  Column out;
  for (int row = 0; row < kRows; ++row) {
    out[row] = kNoSymbol;
    for (int k = 0; k < machine.spriteCount(reel); ++k)
      if (std::fabs(spriteY(stripY, g.pitch, k) - g.rowY[row]) < reach)
        out[row] = strip[static_cast<std::size_t>(k) % strip.size()];
  }
  return out;
}

std::string checkStops(const ThemedMachine& machine) {
  const ThemedGeometry& g = machine.geometry;
  const float reach = (g.symbolSize + g.detectorSize) / 2;
  if (g.pitch < g.symbolSize + g.detectorSize / 2 + kEdgeMargin)
    return "a detector may touch two symbols: the pitch must exceed the symbol size and half a "
           "detector";
  for (int reel = 0; reel < kReels; ++reel) {
    const ThemedReel& reelFile = machine.reels[reel];
    // Max itself is not tried: a Min of 20 and a Max of 30 test 20 to 29 steps.
    for (int r = reelFile.Min; r < reelFile.Max; ++r) {
      const float y = stopY(machine, reel, r);
      for (int row = 0; row < kRows; ++row) {
        int under = 0;
        for (int k = 0; k < machine.spriteCount(reel); ++k) {
          const float d = std::fabs(spriteY(y, g.pitch, k) - g.rowY[row]);
          // This rejects distances on both sides of the edge: a reach of 1 rules out about 0.95 to
          // 1.05. Whatever passes is clearly inside or clearly outside, so the count below can be
          // relied on.
          if (std::fabs(d - reach) <= kEdgeMargin)
            return "reel " + std::to_string(reel + 1) + " with " + std::to_string(r) +
                   " steps stops with a detector on a symbol's edge";
          if (d < reach) ++under;
        }
        if (under != 1)
          return "reel " + std::to_string(reel + 1) + " with " + std::to_string(r) +
                 " steps stops with " + std::to_string(under) + " symbols under a detector";
      }
    }
  }
  return {};
}

}  // namespace lumora::themed
