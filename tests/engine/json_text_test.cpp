/*
 * Tests how parseJsonText refuses text: for nesting too deep, for bad syntax and for numbers out
 * of range. A refusal gives an empty result and puts the reason in error, and the tests compare
 * that reason because it tells the reader where to look.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/json_text.h"

namespace lumora {
namespace {

// Wraps inner in depth arrays: nested(2) is [[1]].
std::string nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonText, DepthIsCountedOnlyOutsideStrings) {
  // An enclosing object or array is a level too: with a limit of 64, one around 63 brackets passes
  // and one around 64 is refused.
  struct Case {
    std::string text;
    bool accepted;
  } cases[] = {
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth + 1), false},
      {"{\"a\":" + nested(kMaxJsonDepth - 1) + "}", true},
      {"{\"a\":" + nested(kMaxJsonDepth) + "}", false},
      // Brackets inside strings are text, however many.
      {"[\"" + std::string(500, '[') + "\"]", true},
      // An escaped quote does not end the string, so what follows is still text.
      {"[\"\\\"" + std::string(500, '{') + "\"]", true},
      // An escaped backslash does end it: the brackets after it count.
      {"[\"\\\\\"," + nested(kMaxJsonDepth) + "]", false},
      {"[\"\\\\\"," + nested(kMaxJsonDepth - 1) + "]", true},
  };
  for (const auto& c : cases) {
    std::string error;
    auto doc = parseJsonText(c.text, error);
    EXPECT_EQ(doc.has_value(), c.accepted) << c.text.substr(0, 80) << ": " << error;
    if (!c.accepted) {
      EXPECT_EQ(error, "it nests deeper than 64 levels");
      EXPECT_TRUE(jsonNestsDeeper(c.text));
    }
  }
}

TEST(JsonText, AFileNested60000LevelsIsRefusedWithoutRecursing) {
  std::string error;
  // A parser that called itself once per level could run out of stack here, so the depth has to be
  // settled first.
  EXPECT_FALSE(parseJsonText(nested(60000), error));
  EXPECT_EQ(error, "it nests deeper than 64 levels");
}

TEST(JsonText, RefusalsSayWhyAndWhere) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"{\"a\": }", "it is not valid JSON: parse error at line 1, column 7"},
      {"", "it is not valid JSON"},
      {"1e400", "it holds a number out of range: number overflow parsing '1e400'"},
      {R"({"ads": {"simulated": {"maxLatency": -1e400}}})",
       "it holds a number out of range at 'ads.simulated.maxLatency': number overflow parsing "
       "'-1e400'"},
      {R"({"rows": [{"w": 1}, [2, 3], {"w": 1e999}]})",
       "it holds a number out of range at 'rows[2].w'"},
      {R"({"a": [0, 1, 1e400]})", "it holds a number out of range at 'a[2]'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseJsonText(c.text, error)) << c.text;
    // rfind from position 0 matches only at the start, so a case may leave out the end of the
    // message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
  }
  std::string error;
  // Both values are near a limit yet fit: a double reaches about 1.8e308, and 18446744073709551615
  // is the largest unsigned 64-bit integer.
  auto doc = parseJsonText(R"({"big": 1e308, "int": 18446744073709551615})", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_DOUBLE_EQ((*doc)["big"].get<double>(), 1e308);
}

}  // namespace
}  // namespace lumora
