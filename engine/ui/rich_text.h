#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace lumora {

// A stretch of text in one style. A line break is a run of its own.
struct TextRun {
  std::string text;
  Color color;
  bool bold = false;
  float size = 0;
  bool lineBreak = false;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct TextStyle {
  Color color = Color::white();
  bool bold = false;
  float size = 36;
};

// Splits text into styled runs. Tags apply only when closed in order; an
// unknown, malformed or unclosed tag stays in the text as written. Runs of
// equal style are merged. With rich false only line breaks split the text.
std::vector<TextRun> parseRichText(std::string_view text, const TextStyle& base, bool rich = true);

// Named colours and #RRGGBB / #RRGGBBAA; false for anything else.
bool parseColorName(std::string_view name, Color& out);

// Counts and cuts UTF-8 text by characters (code points).
std::size_t utf8Length(std::string_view s);
std::size_t utf8Offset(std::string_view s, std::size_t characters);

}  // namespace lumora
