#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "slot/kiro_types.h"

namespace Kiro {

inline constexpr int kMaxReels = 10;

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Color&) const = default;
};

// The scene object a symbol is shown with. The model only holds it; the
// component layer supplies the implementation that knows the object pool.
class SymbolTemplate {
 public:
  virtual ~SymbolTemplate() = default;
  virtual std::string name() const = 0;
  virtual void addToPool(int size) = 0;
};

struct Symbol {
  // The resource path the template was looked up under; machine files call it the name.
  std::string path;
  // `template` is a keyword, hence the underscore.
  std::shared_ptr<SymbolTemplate> template_;
  SymbolType type = SymbolType::Normal;
  bool frequencyPerReel = false;
  std::array<std::int32_t, kMaxReels> frequency{};
  std::array<std::int32_t, kMaxReels> reward{};

  Symbol() = default;
  // Frequencies as text: the first ten comma-separated integers, one per reel.
  Symbol(std::string_view _path, SymbolType _type, std::string_view _frequency,
         std::string_view _reward);
  // One frequency for every reel.
  Symbol(std::string_view _path, SymbolType _type, std::int32_t _frequency,
         std::string_view _reward);

  void BaseSet(std::string_view _path, SymbolType _type, std::string_view _reward);
  void SetTemplate(std::shared_ptr<SymbolTemplate> tmpl);
  bool IsWild() const;
};

struct Line {
  std::array<std::int32_t, kMaxReels> Slots{};
  Color color;

  Line() = default;
  Line(std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3, std::int32_t s4,
       std::string_view strColor);

  static Color HexToColor(std::string_view hex);
};

// True for the three wilds that substitute on a line; a full-column wild is
// turned into a plain wild before lines are read.
constexpr bool isLineWild(SymbolType type) {
  return type == SymbolType::Wild || type == SymbolType::Wild2X || type == SymbolType::Wild3X;
}

// Splits a comma-separated list of integers into out; pieces that are not
// integers read as 0. Returns how many pieces there were (at most out.size()).
std::size_t parseIntList(std::string_view text, std::int32_t* out, std::size_t capacity);

}  // namespace Kiro
