/*
 * Converts two of the enums to and from their text names by a linear search through one constant
 * table per enum. Both directions read the same table, so a new enumerator needs just one new row
 * to work both ways.
 */
#include "slot/kiro_types.h"

#include <array>
#include <utility>

namespace Kiro {

namespace {

constexpr std::array<std::pair<std::string_view, SymbolType>, 7> kSymbolTypes{{
    {"Normal", SymbolType::Normal},
    {"Wild", SymbolType::Wild},
    {"Wild2X", SymbolType::Wild2X},
    {"Wild3X", SymbolType::Wild3X},
    {"Scatter", SymbolType::Scatter},
    {"Bonus", SymbolType::Bonus},
    {"WildFC", SymbolType::WildFC},
}};

constexpr std::array<std::pair<std::string_view, RNGType>, 3> kRngTypes{{
    {"EngineRandom", RNGType::EngineRandom},
    {"InstanceRandom", RNGType::InstanceRandom},
    {"MersenneTwister", RNGType::MersenneTwister},
}};

}  // namespace

std::string_view symbolTypeName(SymbolType type) {
  for (const auto& [name, value] : kSymbolTypes)
    if (value == type) return name;
  // A value without a row, such as a number cast to the enum, gives an empty name.
  return "";
}

// The match is exact and case-sensitive: "Wild2X" is found, "wild2x" gives nullopt.
std::optional<SymbolType> symbolTypeFromName(std::string_view name) {
  for (const auto& [text, value] : kSymbolTypes)
    if (text == name) return value;
  return std::nullopt;
}

std::string_view rngTypeName(RNGType type) {
  for (const auto& [name, value] : kRngTypes)
    if (value == type) return name;
  return "";
}

std::optional<RNGType> rngTypeFromName(std::string_view name) {
  for (const auto& [text, value] : kRngTypes)
    if (text == name) return value;
  return std::nullopt;
}

}  // namespace Kiro
