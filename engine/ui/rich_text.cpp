/*
 * Turns tagged text into styled runs and measures UTF-8 text by code points. parseRichText works
 * in passes: tokenize cuts the text into tag and text tokens, matchTags marks the tags that pair
 * up, and a last walk keeps a stack of styles that matched tags push and pop. Tags left unmatched
 * go out as plain text. Tokens only view the caller's text; the runs own their copies.
 */
#include "engine/ui/rich_text.h"

#include <charconv>
#include <optional>

namespace lumora {

namespace {

enum class TagKind { Color, Bold, Size };

struct Token {
  // The exact source of the token, which lets an unmatched tag be written out unchanged.
  std::string_view raw;
  bool isTag = false;
  bool closing = false;
  TagKind kind = TagKind::Bold;
  Color color;
  float size = 0;
  bool matched = false;
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the tag at the start of s ("<b>", "</size>"...), or nothing when it
// is not one we know in a form we accept.
std::optional<Token> readTag(std::string_view s) {
  // No tag we accept is longer, and looking further would make a long run of
  // "<" without ">" quadratic.
  constexpr std::size_t kLongestTag = 32;
  std::size_t end = s.substr(0, kLongestTag).find('>');
  if (end == std::string_view::npos) return std::nullopt;
  // Relies on s starting with '<', which tokenize checks before it calls.
  std::string_view body = s.substr(1, end - 1);
  Token t;
  t.raw = s.substr(0, end + 1);
  t.isTag = true;
  if (!body.empty() && body[0] == '/') {
    t.closing = true;
    body.remove_prefix(1);
    if (body == "color")
      t.kind = TagKind::Color;
    else if (body == "b")
      t.kind = TagKind::Bold;
    else if (body == "size")
      t.kind = TagKind::Size;
    else
      return std::nullopt;
    return t;
  }
  if (body == "b") {
    t.kind = TagKind::Bold;
    return t;
  }
  if (body.starts_with("color=")) {
    std::string_view value = body.substr(6);
    // Quotes are optional but must come in pairs; a lone one stays in the value and makes the
    // colour lookup fail.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    t.kind = TagKind::Color;
    if (!parseColorName(value, t.color)) return std::nullopt;
    return t;
  }
  if (body.starts_with("size=")) {
    std::string_view value = body.substr(5);
    float n = 0;
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be a number, so "20px" is refused, and !(n > 0) also turns away NaN.
    if (ec != std::errc() || p != value.data() + value.size() || !(n > 0) || n > 1000)
      return std::nullopt;
    t.kind = TagKind::Size;
    t.size = n;
    return t;
  }
  return std::nullopt;
}

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> out;
  std::size_t textStart = 0, i = 0;
  auto flush = [&](std::size_t upTo) {
    if (upTo > textStart) {
      Token t;
      t.raw = text.substr(textStart, upTo - textStart);
      out.push_back(t);
    }
  };
  while (i < text.size()) {
    if (text[i] == '<') {
      if (auto tag = readTag(text.substr(i))) {
        flush(i);
        i += tag->raw.size();
        textStart = i;
        out.push_back(*tag);
        continue;
      }
    }
    // Moves on by one character after a '<' that starts no tag, so "<<b>" still yields "<" and
    // then the tag.
    ++i;
  }
  flush(text.size());
  return out;
}

// A tag counts only when its closing tag follows with everything opened in
// between closed first; the rest is text.
void matchTags(std::vector<Token>& tokens) {
  std::vector<std::size_t> open;  // token indices, innermost last
  // Per kind, where its tags sit in open; entries that a close above them
  // dropped go stale and are skipped, so each close costs amortized O(1)
  // instead of a scan of everything open.
  struct Entry {
    std::size_t slot, token;
  };
  // Sized by Size being the last TagKind; a kind added after it would index past the end.
  std::vector<Entry> byKind[static_cast<int>(TagKind::Size) + 1];
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    if (!t.isTag) continue;
    std::vector<Entry>& mine = byKind[static_cast<int>(t.kind)];
    if (!t.closing) {
      mine.push_back({open.size(), i});
      open.push_back(i);
      continue;
    }
    while (!mine.empty() &&
           (mine.back().slot >= open.size() || open[mine.back().slot] != mine.back().token))
      mine.pop_back();
    if (mine.empty()) continue;
    tokens[mine.back().token].matched = t.matched = true;
    // Drops this tag and everything opened inside it. In "<b><size=20>x</b></size>" the </b> cuts
    // open to 0 entries, so the later </size> finds its entry stale and both size tags stay text.
    open.resize(mine.back().slot);
    mine.pop_back();
  }
}

}  // namespace

bool parseColorName(std::string_view name, Color& out) {
  struct Named {
    const char* name;
    int r, g, b;
  };
  static constexpr Named kNamed[] = {
      {"black", 0, 0, 0},           {"white", 255, 255, 255}, {"red", 255, 0, 0},
      {"green", 0, 128, 0},         {"lime", 0, 255, 0},      {"blue", 0, 0, 255},
      {"yellow", 255, 255, 0},      {"cyan", 0, 255, 255},    {"aqua", 0, 255, 255},
      {"magenta", 255, 0, 255},     {"fuchsia", 255, 0, 255}, {"orange", 255, 165, 0},
      {"purple", 128, 0, 128},      {"grey", 128, 128, 128},  {"gray", 128, 128, 128},
      {"silver", 192, 192, 192},    {"brown", 165, 42, 42},   {"maroon", 128, 0, 0},
      {"navy", 0, 0, 128},          {"olive", 128, 128, 0},   {"teal", 0, 128, 128},
      {"lightblue", 173, 216, 230}, {"darkblue", 0, 0, 160},
  };
  if (!name.empty() && name[0] == '#') {
    std::string_view hex = name.substr(1);
    // Also guarantees an even length, so hex[i + 1] below is in range.
    if (hex.size() != 6 && hex.size() != 8) return false;
    // Alpha stays 255 when only six digits are given: "#FF8000" becomes 255, 128, 0, 255.
    int v[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
      if (hi < 0 || lo < 0) return false;
      v[i / 2] = hi * 16 + lo;
    }
    out = Color::rgba8(v[0], v[1], v[2], v[3]);
    return true;
  }
  for (const Named& n : kNamed)
    if (name == n.name) {
      out = Color::rgba8(n.r, n.g, n.b);
      return true;
    }
  return false;
}

std::vector<TextRun> parseRichText(std::string_view text, const TextStyle& base, bool rich) {
  std::vector<Token> tokens;
  if (rich) {
    tokens = tokenize(text);
    matchTags(tokens);
  } else if (!text.empty()) {
    Token t;
    t.raw = text;
    tokens.push_back(t);
  }

  std::vector<TextRun> runs;
  std::vector<TextStyle> styles{base};
  // Splits s at line breaks and adds the pieces in the current style; "a\n\nb" gives a, two break
  // runs, then b.
  auto append = [&](std::string_view s) {
    const TextStyle& st = styles.back();
    std::size_t start = 0;
    while (start <= s.size()) {
      std::size_t nl = s.find('\n', start);
      std::string_view piece = s.substr(start, nl == std::string_view::npos ? s.npos : nl - start);
      if (!piece.empty()) {
        TextRun* last = runs.empty() ? nullptr : &runs.back();
        // Joins text cut apart by an unmatched tag, so "a</b>c" is one run. A break run is never
        // extended.
        if (last && !last->lineBreak && last->color == st.color && last->bold == st.bold &&
            last->size == st.size)
          last->text += piece;
        else
          runs.push_back({std::string(piece), st.color, st.bold, st.size, false});
      }
      if (nl == std::string_view::npos) break;
      runs.push_back({"", st.color, st.bold, st.size, true});
      start = nl + 1;
    }
  };
  for (const Token& t : tokens) {
    if (!t.isTag || !t.matched) {
      append(t.raw);
      continue;
    }
    if (t.closing) {
      // Matched tags are properly nested, so each pop undoes its own push and the base style stays
      // at the bottom.
      styles.pop_back();
      continue;
    }
    // Starting from the enclosing style lets nested tags add up, such as a size inside bold.
    TextStyle next = styles.back();
    if (t.kind == TagKind::Color) next.color = t.color;
    if (t.kind == TagKind::Bold) next.bold = true;
    if (t.kind == TagKind::Size) next.size = t.size;
    styles.push_back(next);
  }
  return runs;
}

std::size_t utf8Length(std::string_view s) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so "é" counts as 1.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Finds the byte where the given number of characters ends: 1 in "éa" gives 2. Asking for more
// than there are gives s.size(), so callers can resize to the result without growing the string.
std::size_t utf8Offset(std::string_view s, std::size_t characters) {
  std::size_t i = 0, seen = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == characters) return i;
      ++seen;
    }
  }
  return s.size();
}

}  // namespace lumora
