#pragma once

#include <array>
#include <string>
#include <vector>

#include "themed/model/themed_machine.h"

namespace lumora::themed {

// What a detector reads before any symbol has touched it.
inline constexpr const char* kNoSymbol = "...";

// One move of a strip: the wrap to lastvalue when it lies below ylastpos,
// then down by step. The reels move with exactly this, so the model and the
// game land on the same float.
inline float stripStep(float y, float step, float ylastpos, float lastvalue) {
  if (y < ylastpos) y = lastvalue;
  return y - step;
}

// The strip's y after a spin of r long steps: r − 1 long steps, then the
// short ones (r of 0 or 1 stops after its long steps).
float stopY(const ThemedMachine& machine, int reel, int r);

// The centre y of sprite k of a strip whose origin is at stripY, as the
// engine places it.
inline float spriteY(float stripY, float pitch, int k) {
  return stripY + static_cast<float>(k) * pitch;
}

using Column = std::array<std::string, kRows>;  // top, middle, bottom

// The tags under the reel's three detectors with its strip at stripY: the
// last sprite whose collider overlaps a detector's area wins, as in the
// physics; kNoSymbol when none does.
Column tagsAt(const ThemedMachine& machine, int reel, float stripY);
inline Column stopTags(const ThemedMachine& machine, int reel, int r) {
  return tagsAt(machine, reel, stopY(machine, reel, r));
}

// A problem with a reachable stop (a detector over no symbol, over two, or
// too near a symbol's edge for the physics to tell), or empty.
std::string checkStops(const ThemedMachine& machine);

}  // namespace lumora::themed
