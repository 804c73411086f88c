/*
 * Defines the enums shared by the slot code, with fixed numeric values, and the name conversions
 * for two of them.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace Kiro {

enum class SymbolType : std::int32_t {
  Normal = 0,
  Wild = 1,
  Wild2X = 2,
  Wild3X = 3,
  Scatter = 4,
  Bonus = 5,
  WildFC = 6,
};

enum class SlotReturnCode : std::int32_t {
  Success = 0,
  InSpin = 1,
  NoGold = 2,
  // A machine whose configuration breaks one of its rules does not spin.
  InvalidConfiguration = 3,
};

enum class RNGType : std::int32_t {
  EngineRandom = 0,
  InstanceRandom = 1,
  MersenneTwister = 2,
};

enum class SplashType : std::int32_t {
  None = -1,
  FiveInRow = 0,
  BigWin = 1,
  Line = 2,
  FreeSpin = 3,
  FreeSpinEnd = 4,
  // One past the last real kind. As those count from 0, it is also their number: FiveInRow to
  // FreeSpinEnd are 5.
  Max = 5,
};

std::string_view symbolTypeName(SymbolType type);
std::optional<SymbolType> symbolTypeFromName(std::string_view name);
std::string_view rngTypeName(RNGType type);
std::optional<RNGType> rngTypeFromName(std::string_view name);

}  // namespace Kiro
