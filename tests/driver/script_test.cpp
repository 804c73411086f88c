/*
 * Pins down the text format that parseScript reads, one "at SECONDS ACTION" entry per line, by
 * feeding it whole scripts and looking at the returned actions or at the error text. Two tables
 * cover single lines, one for what is accepted and one for what is refused; two further tests
 * cover how lines combine and how very large input behaves. A result that tests false means the
 * whole script was refused, and the error string then carries the reason behind a "script:LINE: "
 * prefix.
 */
#include "engine/driver/script.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora {
namespace {

using Kind = ScriptAction::Kind;

// Each line is parsed as a script of its own and every field of the action is compared, including
// those the action has no use for. A parser that left a stray value in such a field would fail
// here.
TEST(ParseScript, ReadsEveryActionWithItsArguments) {
  struct Case {
    const char* line;
    Kind kind;
    double at;
    // The defaults from here down are what an action must hold in the fields its line doesn't
    // fill, so a row lists values only as far as its last interesting one.
    const char* target = "";
    const char* text = "";
    Key key = Key::None;
    double seconds = 0;
    std::uint32_t seed = 0;
  };
  const Case cases[] = {
      {"at 1 tapdrawn Play", Kind::TapDrawn, 1, "Play"},
      {"at 1 tapdrawn Play again", Kind::TapDrawn, 1, "Play again"},
      {"at 2 seed 770", Kind::Seed, 2, "", "", Key::None, 0, 770},
      {"at 2 seed 4294967295", Kind::Seed, 2, "", "", Key::None, 0, 4294967295u},
      {"at 2.5 tap Lobby/Machines/Card2", Kind::Tap, 2.5, "Lobby/Machines/Card2"},
      {"at 0 tap Zizur Mini", Kind::Tap, 0, "Zizur Mini"},  // names may hold spaces
      {"  at\t3   key Escape  ", Kind::Key, 3, "", "", Key::Escape},
      {"at 3 key space", Kind::Key, 3, "", "", Key::Space},
      {"at 3 key Return", Kind::Key, 3, "", "", Key::Return},
      {"at 3 key Q", Kind::Key, 3, "", "", letterKey('q')},
      {"at 3 key 7", Kind::Key, 3, "", "", static_cast<Key>('7')},
      {"at 4 type Login/Email ann@example.com", Kind::Type, 4, "Login/Email", "ann@example.com"},
      {"at 4 type Name  Ann  Lee", Kind::Type, 4, "Name", "Ann  Lee"},
      {"at 5 pause", Kind::Pause, 5},
      {"at 5 resume", Kind::Resume, 5},
      {"at 5 focus", Kind::Focus, 5},
      {"at 5 blur", Kind::Blur, 5},
      {"at 6 stall 90000", Kind::Stall, 6, "", "", Key::None, 90000},
      {"at 6 stall 0.5", Kind::Stall, 6, "", "", Key::None, 0.5},
      {"at 7 shot out/lobby.PNG", Kind::Shot, 7, "out/lobby.PNG"},
      {"at 8 dump ui.json", Kind::Dump, 8, "ui.json"},
      {"at 1e1 quit\r", Kind::Quit, 10},
  };
  for (const Case& c : cases) {
    std::string error;
    auto actions = parseScript(c.line, error);
    // The ASSERTs leave the test at once, since reading through a refused result or calling
    // front() on an empty list would be undefined.
    ASSERT_TRUE(actions) << c.line << ": " << error;
    ASSERT_EQ(actions->size(), 1u) << c.line;
    const ScriptAction& a = actions->front();
    EXPECT_EQ(a.kind, c.kind) << c.line;
    // Exact comparison of doubles works because both sides come from the same decimal value: 1e1
    // is exactly 10, and 2.5 and 0.5 have exact binary forms.
    EXPECT_EQ(a.at, c.at) << c.line;
    EXPECT_EQ(a.target, c.target) << c.line;
    EXPECT_EQ(a.text, c.text) << c.line;
    EXPECT_EQ(a.key, c.key) << c.line;
    EXPECT_EQ(a.seconds, c.seconds) << c.line;
    EXPECT_EQ(a.seed, c.seed) << c.line;
    EXPECT_EQ(a.line, 1) << c.line;
  }
}

// Several rows sit just beyond a value the first table accepts: seed 4294967295 is the largest
// that fits 32 bits and 4294967296 is refused, and stall 0.5 passes where 0 doesn't.
TEST(ParseScript, RefusesAMalformedLineNamingItsNumber) {
  using namespace std::string_literals;
  struct Case {
    // A std::string and not a char pointer, because one script holds a zero byte. A pointer would
    // end that script at "at 1 tap A", which is a valid line, and the row would fail.
    std::string script;
    const char* error;  // the whole message starts with it
  };
  const Case cases[] = {
      {"tap Play", "script:1: expected 'at SECONDS ACTION'"},
      {"# ok\n\nat", "script:3: 'at' needs a number"},
      {"at soon tap Play", "script:1: the time 'soon' is not a number"},
      {"at -1 tap Play", "script:1: the time '-1'"},
      {"at nan tap Play", "script:1: the time 'nan'"},
      {"at inf tap Play", "script:1: the time 'inf'"},
      {"at 1e400 tap Play", "script:1: the time '1e400'"},
      {"at 20000000 tap Play", "script:1: the time '20000000'"},
      {"at 0x10 tap Play", "script:1: the time '0x10'"},
      {"at 2", "script:1: nothing to do at 2"},
      {"at 2 jump", "script:1: unknown action 'jump'"},
      {"at 2 TAP Play", "script:1: unknown action 'TAP'"},
      {"at 2 tap", "script:1: tap needs an object"},
      {"at 2 type Login/Email", "script:1: type needs an object and a text"},
      {"at 2 key", "script:1: key needs one key"},
      {"at 2 key Escape Space", "script:1: key needs one key"},
      {"at 2 key F1", "script:1: key needs one key"},
      {"at 2 stall", "script:1: stall needs a number of seconds above 0"},
      {"at 2 stall 0", "script:1: stall needs a number of seconds above 0"},
      {"at 2 stall 1e9", "script:1: stall needs"},
      {"at 2 stall -5", "script:1: stall needs"},
      {"at 2 shot picture.jpg", "script:1: shot needs a file ending in .png"},
      {"at 2 shot .png", "script:1: shot needs a file ending in .png"},
      {"at 2 dump", "script:1: dump needs a file"},
      {"at 2 tapdrawn", "script:1: tapdrawn needs the text of a drawn button"},
      {"at 2 seed", "script:1: seed needs a whole number"},
      {"at 2 seed -1", "script:1: seed needs a whole number"},
      {"at 2 seed 4294967296", "script:1: seed needs a whole number"},
      {"at 2 seed 7 8", "script:1: seed needs a whole number"},
      {"at 2 pause now", "script:1: pause takes nothing after it"},
      {"at 1 quit\nat 2 quit please", "script:2: quit takes nothing"},
      {"at 1 tap A\0B"s, "script:1: a control character (code 0)"},
      {"at 1 tap A\x1b[2J", "script:1: a control character (code 27)"},
      {"at 1 tap \xff\xfe", "script:1: not UTF-8 text"},
      {"at 1 tap \xc0\xaf", "script:1: not UTF-8 text"},      // an overlong '/'
      {"at 1 tap \xed\xa0\x80", "script:1: not UTF-8 text"},  // a surrogate
      {"at 1 tap Caf\xc3", "script:1: not UTF-8 text"},       // cut short
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parseScript(c.script, error)) << c.script;
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" check. Rows may therefore give just the first part of a message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.script << " gave: " << error;
  }
}

TEST(ParseScript, PlaysInTimeOrderAndKeepsTheFileOrderAtOneMoment) {
  std::string error;
  auto actions = parseScript(
      "# a comment\n"
      "at 3 tap C\r\n"
      "\n"
      "   # an indented comment\n"
      "at 1 tap A\n"
      "at 3 tap D\n"
      "at 1 tap B\n"
      "at 0.5 key Escape",
      error);
  ASSERT_TRUE(actions) << error;
  std::string order;
  // The key action has no target, so "esc" marks its place in the order.
  for (const ScriptAction& a : *actions) order += a.target.empty() ? std::string("esc") : a.target;
  EXPECT_EQ(order, "escABCD");
  EXPECT_EQ((*actions)[0].line, 8);
  EXPECT_EQ((*actions)[3].line, 2);

  // An empty script is a success with no actions, which callers must tell apart from a refusal.
  auto empty = parseScript("", error);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(ParseScript, HostileInputEndsInAShortMessageOrAPlainScript) {
  std::string error;
  // A very long line: refused with its start quoted, not all of it.
  std::string longWord = "at 1 " + std::string(1 << 20, 'x');
  EXPECT_FALSE(parseScript(longWord, error));
  EXPECT_LT(error.size(), 200u) << error.substr(0, 300);

  // A hundred thousand nines is far beyond the range of a double, and the message must not quote
  // them all.
  std::string longTime = "at " + std::string(100000, '9') + " quit";
  EXPECT_FALSE(parseScript(longTime, error));
  EXPECT_LT(error.size(), 200u);

  // The cut of a quoted word falls on a character boundary.
  std::string emoji;
  // Each of these characters takes four bytes, so the word is 120 bytes long and a cut at a fixed
  // byte count could land inside one.
  for (int i = 0; i < 30; ++i) emoji += "\xF0\x9F\x8E\xB0";
  EXPECT_FALSE(parseScript("at 1 " + emoji, error));
  EXPECT_NE(error.find("…'"), std::string::npos) << error;
  // Three of the four bytes followed directly by the closing quote would mean that the last
  // character was split.
  EXPECT_EQ(error.find("\xF0\x9F\x8E'"), std::string::npos) << "a character cut in half";

  // Many lines are many actions; the line numbers count past them all.
  std::string many;
  for (int i = 0; i < 50000; ++i) many += "at 1 key a\n";
  // A single bad line at the end refuses everything, even with 50000 good lines before it.
  auto actions = parseScript(many + "at 1 jump\n", error);
  EXPECT_FALSE(actions);
  EXPECT_EQ(error.rfind("script:50001: ", 0), 0u) << error;
  auto fine = parseScript(many, error);
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->size(), 50000u);
}

}  // namespace
}  // namespace lumora
