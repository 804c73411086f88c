#include "engine/ui/rich_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace {

const Color kWhite = Color::white();
const Color kYellow = Color::rgba8(255, 255, 0);
const Color kRed = Color::rgba8(255, 0, 0);
const Color kTeal = Color::rgba8(0x12, 0x80, 0xAB);

TextRun run(std::string text, Color c = kWhite, bool bold = false, float size = 36) {
  return {std::move(text), c, bold, size, false};
}
TextRun lineBreak(Color c = kWhite, bool bold = false, float size = 36) {
  return {"", c, bold, size, true};
}

TEST(RichText, ParsesTagsAndKeepsWhatItCannotApply) {
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  };
  const std::vector<Case> cases = {
      {"plain", {run("plain")}},
      {"", {}},
      {"Win <color=yellow>500</color>!", {run("Win "), run("500", kYellow), run("!")}},
      {"<color=#1280AB>x</color>", {run("x", kTeal)}},
      {"<color=\"red\">x</color>", {run("x", kRed)}},
      {"<b>big <size=50><color=red>win</color></size></b> now",
       {run("big ", kWhite, true), run("win", kRed, true, 50), run(" now")}},
      {"<color=red>a<color=yellow>b</color>c</color>",
       {run("a", kRed), run("b", kYellow), run("c", kRed)}},
      // Unknown tags and values that do not parse are text.
      {"<i>x</i>", {run("<i>x</i>")}},
      {"<color=notacolor>x</color>", {run("<color=notacolor>x</color>")}},
      {"<size=-3>x</size>", {run("<size=-3>x</size>")}},
      {"<color=#12345>x</color>", {run("<color=#12345>x</color>")}},
      // Unclosed or stray tags stay as written; an outer tag survives an inner stray.
      {"<b>never closed", {run("<b>never closed")}},
      {"closed</b> only", {run("closed</b> only")}},
      {"<b><color=red>x</b>", {run("<color=red>x", kWhite, true)}},
      // A close drops what it leaves open inside; a later close of that finds nothing.
      {"<b><color=red>x</b></color>", {run("<color=red>x", kWhite, true), run("</color>")}},
      {"<color=red><b>a<color=yellow>b</b>c</color>",
       {run("a<color=yellow>b", kRed, true), run("c", kRed)}},
      // A "<" run with no tag in reach is text, however long.
      {"<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<b>x</b>",
       {run("<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<"), run("x", kWhite, true)}},
      {"a < b > c", {run("a < b > c")}},
      {"<color=red", {run("<color=red")}},
      // Line breaks keep the style they fall in.
      {"one\n<b>two\nthree</b>",
       {run("one"), lineBreak(), run("two", kWhite, true), lineBreak(kWhite, true),
        run("three", kWhite, true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseRichText(c.text, {}), c.runs);
  }
}

TEST(RichText, PlainModeSplitsOnlyLines) {
  EXPECT_EQ(parseRichText("<b>a</b>\nb", {}, false),
            (std::vector<TextRun>{run("<b>a</b>"), lineBreak(), run("b")}));
}

TEST(RichText, Utf8CountsCharactersNotBytes) {
  std::string s = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB0";  // a ä € 🎰
  EXPECT_EQ(utf8Length(s), 4u);
  EXPECT_EQ(utf8Offset(s, 2), 3u);
  EXPECT_EQ(utf8Offset(s, 3), 6u);
  EXPECT_EQ(utf8Offset(s, 9), s.size());
}

}  // namespace
}  // namespace lumora
