/*
 * Turns script text into a list of timed actions. The text is cut into lines, and each is checked
 * for encoding and control characters before blank lines and comments are skipped; the others are
 * split word by word into a time, an action and its arguments. The first bad line ends the reading
 * with a message carrying its number, and the actions read so far are dropped. The word tables
 * drive the lookup, and the action table also serves to turn a kind back into its word.
 */
#include "engine/driver/script.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumora {

namespace {

using Kind = ScriptAction::Kind;

struct ActionWord {
  const char* word;
  Kind kind;
};

// A new kind needs a row here, or no script can name it and scriptActionName answers "?". The list
// in the unknown-action message is written out separately and has to be kept in step.
constexpr ActionWord kActions[] = {
    {"tap", Kind::Tap},     {"tapdrawn", Kind::TapDrawn}, {"key", Kind::Key},
    {"type", Kind::Type},   {"pause", Kind::Pause},       {"resume", Kind::Resume},
    {"focus", Kind::Focus}, {"blur", Kind::Blur},         {"stall", Kind::Stall},
    {"seed", Kind::Seed},   {"shot", Kind::Shot},         {"dump", Kind::Dump},
    {"quit", Kind::Quit},
};

struct KeyWord {
  const char* word;
  Key key;
};

constexpr KeyWord kKeys[] = {
    {"Escape", Key::Escape},       {"Space", Key::Space}, {"Return", Key::Return},
    {"Backspace", Key::Backspace}, {"Tab", Key::Tab},     {"Delete", Key::Delete},
    {"Left", Key::Left},           {"Right", Key::Right}, {"Up", Key::Up},
    {"Down", Key::Down},           {"Home", Key::Home},   {"End", Key::End},
};

bool isSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits off the first word; rest keeps what follows, spaces trimmed.
std::string_view firstWord(std::string_view s, std::string_view& rest) {
  // s is a copy of the view, so callers may pass the same variable as input and rest to walk along
  // a line: "2.5 tap Play" returns "2.5" and leaves "tap Play".
  s = trim(s);
  std::size_t end = 0;
  while (end < s.size() && !isSpace(s[end])) ++end;
  rest = trim(s.substr(end));
  return s.substr(0, end);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. Only
  // ASCII letters are folded.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool endsWithIgnoringCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         equalsIgnoringCase(s.substr(s.size() - suffix.size()), suffix);
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra = 0;
    // min is the smallest code point that needs this many bytes, which exposes overlong forms: C0
    // AF decodes to 0x2F, below 0x80, and is refused.
    unsigned min = 0, cp = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and all its continuation bytes must be present before the loop below indexes
    // them.
    if (s.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (n & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// A word as quoted in a message: long ones are cut, at a character boundary.
std::string quoted(std::string_view word) {
  constexpr std::size_t kLongest = 40;
  if (word.size() <= kLongest) return fmt::format("'{}'", word);
  // word[cut] is the first byte left out; while it is a continuation byte the cut would split a
  // character, so it moves back to the lead byte. This counts on text that has passed validUtf8.
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
  return fmt::format("'{}…'", word.substr(0, cut));
}

// A decimal number of seconds in [0, max] (above 0 when positive is set).
bool parseSeconds(std::string_view word, double max, bool positive, double& out) {
  if (word.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  // The whole word must be consumed, so "2.5s" fails. from_chars also accepts "inf" and "nan",
  // which the finite test turns away.
  if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return false;
  if (v < 0 || v > max || (positive && !(v > 0))) return false;
  out = v;
  return true;
}

std::optional<Key> keyNamed(std::string_view word) {
  for (const KeyWord& k : kKeys)
    if (equalsIgnoringCase(word, k.word)) return k.key;
  if (word.size() == 1) {
    char c = word[0];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return letterKey(c);
    // Digit keys are taken to have their character code as their Key value, so this cast depends
    // on how Key is numbered.
    if (c >= '0' && c <= '9') return static_cast<Key>(c);
  }
  return std::nullopt;
}

// Reads one non-blank, non-comment line; false with the reason otherwise.
bool parseLine(std::string_view line, ScriptAction& action, std::string& why) {
  std::string_view rest;
  std::string_view at = firstWord(line, rest);
  if (at != "at") {
    why = fmt::format("expected 'at SECONDS ACTION', as in 'at 2.5 tap Lobby/Play', not {}",
                      quoted(at));
    return false;
  }
  std::string_view time = firstWord(rest, rest);
  if (time.empty()) {
    why = "'at' needs a number of seconds and an action";
    return false;
  }
  if (!parseSeconds(time, kMaxScriptTime, false, action.at)) {
    why = fmt::format("the time {} is not a number of seconds from 0 to {:.0f}", quoted(time),
                      kMaxScriptTime);
    return false;
  }
  std::string_view word = firstWord(rest, rest);
  if (word.empty()) {
    why = fmt::format("nothing to do at {}", time);
    return false;
  }
  const ActionWord* found = nullptr;
  for (const ActionWord& a : kActions)
    if (word == a.word) found = &a;
  if (!found) {
    why = fmt::format(
        "unknown action {} (tap, tapdrawn, key, type, pause, resume, focus, blur, stall, seed, "
        "shot, dump, quit)",
        quoted(word));
    return false;
  }
  action.kind = found->kind;
  switch (action.kind) {
    case Kind::Tap:
      if (rest.empty()) {
        why = "tap needs an object path or name";
        return false;
      }
      // The whole remainder is the target, so a name may contain spaces.
      action.target = rest;
      return true;
    case Kind::TapDrawn:
      if (rest.empty()) {
        why = "tapdrawn needs the text of a drawn button, as in 'tapdrawn Play'";
        return false;
      }
      action.target = rest;
      return true;
    case Kind::Seed: {
      // Reading into a wider signed type lets -1 and 4294967296 reach the range test instead of
      // wrapping into a valid seed.
      long long n = -1;
      auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
      if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size() || n < 0 ||
          n > 0xFFFFFFFFLL) {
        why = fmt::format("seed needs a whole number from 0 to 4294967295, not {}", quoted(rest));
        return false;
      }
      action.seed = static_cast<std::uint32_t>(n);
      return true;
    }
    case Kind::Type: {
      std::string_view text;
      // The first word is the target, so here it cannot contain spaces. The text keeps its inner
      // spaces but loses those at either end.
      std::string_view target = firstWord(rest, text);
      if (target.empty() || text.empty()) {
        why = "type needs an object and a text, as in 'type Login/Email ann@example.com'";
        return false;
      }
      action.target = target;
      action.text = text;
      return true;
    }
    case Kind::Key: {
      std::string_view more;
      std::string_view name = firstWord(rest, more);
      // A second word makes the key invalid, so "key Tab Tab" fails instead of pressing Tab once.
      std::optional<Key> key = name.empty() || !more.empty() ? std::nullopt : keyNamed(name);
      if (!key) {
        why = fmt::format(
            "key needs one key: Escape, Space, Return, Backspace, Tab, Delete, Left, Right, Up, "
            "Down, Home, End, a letter or a digit, not {}",
            quoted(rest));
        return false;
      }
      action.key = *key;
      return true;
    }
    case Kind::Stall:
      if (!parseSeconds(rest, kMaxStallSeconds, true, action.seconds)) {
        why = fmt::format("stall needs a number of seconds above 0 and at most {:.0f}, not {}",
                          kMaxStallSeconds, quoted(rest));
        return false;
      }
      return true;
    case Kind::Shot:
      // A length of 4 means the argument is just ".png", with no name before it.
      if (!endsWithIgnoringCase(rest, ".png") || rest.size() == 4) {
        why = fmt::format("shot needs a file ending in .png, not {}", quoted(rest));
        return false;
      }
      action.target = rest;
      return true;
    case Kind::Dump:
      if (rest.empty()) {
        why = "dump needs a file to write";
        return false;
      }
      action.target = rest;
      return true;
    case Kind::Pause:
    case Kind::Resume:
    case Kind::Focus:
    case Kind::Blur:
    case Kind::Quit:
      if (!rest.empty()) {
        why = fmt::format("{} takes nothing after it, not {}", found->word, quoted(rest));
        return false;
      }
      return true;
  }
  return false;
}

}  // namespace

const char* scriptActionName(ScriptAction::Kind kind) {
  for (const ActionWord& a : kActions)
    if (a.kind == kind) return a.word;
  return "?";
}

std::optional<std::vector<ScriptAction>> parseScript(std::string_view text, std::string& error) {
  std::vector<ScriptAction> actions;
  std::size_t lineNumber = 0;
  // The line number test lets an empty script pass through once as a single blank line, giving an
  // empty list. A final newline adds no extra line, since nothing is left after it.
  while (!text.empty() || lineNumber == 0) {
    ++lineNumber;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The carriage return of a CRLF ending has to go before the control character check, which
    // would reject it as code 13.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    auto fail = [&](const std::string& why) {
      error = fmt::format("script:{}: {}", lineNumber, why);
      return std::nullopt;
    };
    // Comment lines are checked too, because this comes before they are skipped.
    if (!validUtf8(line)) return fail("not UTF-8 text");
    for (char c : line)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
        return fail(fmt::format("a control character (code {})", static_cast<int>(c)));
    std::string_view content = trim(line);
    // A '#' starts a comment only at the front of a line; later on it belongs to the action's
    // arguments.
    if (content.empty() || content.front() == '#') continue;

    ScriptAction action;
    // The cap keeps the conversion to int in range for any line count.
    action.line = static_cast<int>(std::min<std::size_t>(lineNumber, 2'000'000'000));
    std::string why;
    if (!parseLine(content, action, why)) return fail(why);
    actions.push_back(std::move(action));
  }
  // Stable: actions at the same moment keep the order of the file.
  std::stable_sort(actions.begin(), actions.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.at < b.at; });
  // Clears what an earlier failed call may have left in the caller's string.
  error.clear();
  return actions;
}

}  // namespace lumora
