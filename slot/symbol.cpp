/*
 * Turns the text of a machine's configuration into the numbers of symbols and lines. Frequencies
 * and rewards pass through parseIntList into fixed arrays of ten, and line colours through
 * HexToColor. Malformed text never raises an error here: a bad piece becomes 0.
 */
#include "slot/symbol.h"

#include <charconv>

namespace Kiro {

std::size_t parseIntList(std::string_view text, std::int32_t* out, std::size_t capacity) {
  std::size_t count = 0;
  std::size_t start = 0;
  // The test is <= so that an empty last piece still counts: "5," gives 5 and 0, and empty text
  // gives a single 0. Entries of out past the returned count keep their old values.
  while (count < capacity && start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops at the first odd character, so "12x" would read as 12; requiring the whole
    // piece to be used makes it 0.
    if (ec != std::errc() || ptr != piece.data() + piece.size()) value = 0;
    out[count++] = value;
    start = end + 1;
  }
  return count;
}

Symbol::Symbol(std::string_view _path, SymbolType _type, std::string_view _frequency,
               std::string_view _reward) {
  BaseSet(_path, _type, _reward);
  frequencyPerReel = true;
  // Short text leaves the remaining reels at weight 0 rather than reading past it.
  parseIntList(_frequency, frequency.data(), frequency.size());
}

Symbol::Symbol(std::string_view _path, SymbolType _type, std::int32_t _frequency,
               std::string_view _reward) {
  BaseSet(_path, _type, _reward);
  frequencyPerReel = false;
  // Filling all ten entries lets frequency be indexed by reel whichever constructor was used.
  frequency.fill(_frequency);
}

void Symbol::BaseSet(std::string_view _path, SymbolType _type, std::string_view _reward) {
  type = _type;
  path = std::string(_path);
  parseIntList(_reward, reward.data(), reward.size());
}

void Symbol::SetTemplate(std::shared_ptr<SymbolTemplate> tmpl) {
  template_ = std::move(tmpl);
  if (template_) template_->addToPool(20);
}

bool Symbol::IsWild() const {
  return isLineWild(type);
}

Line::Line(std::int32_t s0, std::int32_t s1, std::int32_t s2, std::int32_t s3, std::int32_t s4,
           std::string_view strColor)
    : Slots{s0, s1, s2, s3, s4, 0, 0, 0, 0, 0}, color(HexToColor(strColor)) {}

// Reads two hex digits per channel from position 0, so there is no room for a leading '#'.
// "FF8000" gives 1, 128/255 (about 0.5) and 0; a missing pair gives 0.
Color Line::HexToColor(std::string_view hex) {
  auto byteAt = [&](std::size_t pos) -> float {
    int value = 0;
    if (pos + 2 <= hex.size()) {
      auto [ptr, ec] = std::from_chars(hex.data() + pos, hex.data() + pos + 2, value, 16);
      if (ec != std::errc() || ptr != hex.data() + pos + 2) value = 0;
    }
    return static_cast<float>(value) / 255.0f;
  };
  return Color{byteAt(0), byteAt(2), byteAt(4), 1.0f};
}

}  // namespace Kiro
