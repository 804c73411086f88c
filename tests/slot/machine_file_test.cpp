/*
 * Reads slot machine definitions from JSON, writes one back and damages a small valid one in many
 * ways to pin down the reader's error texts. The reader fills a machine passed by reference and
 * returns an error text, which is empty on success. The round trip goes from the sample to a
 * changed machine, a temporary file and a second machine, then compares the two. The refusal test
 * works on text in memory and also requires that a failed read leaves the caller's machine alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "slot/machine_file.h"

namespace Kiro {
namespace {

// The two strings join at compile time, so LUMORA_ASSET_DIR must be defined as a string literal.
const char* kSample = LUMORA_ASSET_DIR "/machines/sample.json";

TEST(MachineFile, ReadsTheSampleMachine) {
  SlotMachine m;
  ASSERT_EQ(readMachineFile(kSample, m), "");
  EXPECT_EQ(m.name, "Lucky Sevens");
  EXPECT_EQ(m.ReelCount, 5);
  EXPECT_EQ(m.RowCount, 3);
  EXPECT_EQ(m.Lines.size(), 20u);
  EXPECT_EQ(m.rngType, RNGType::MersenneTwister);
  EXPECT_EQ(m.BetTable.front(), 1);
  const Symbol& cherry = m.Symbols[0];
  EXPECT_FALSE(cherry.frequencyPerReel);
  // Index 9 is past the machine's five reels: a single weight fills the entries of unused reels
  // too.
  EXPECT_EQ(cherry.frequency[9], 30) << "one weight stands for every reel";
  const Symbol& wild = m.Symbols[m.GetSymbolIdxByType(SymbolType::Wild)];
  EXPECT_TRUE(wild.frequencyPerReel);
  EXPECT_EQ(wild.frequency[0], 0);
  EXPECT_EQ(m.ConfigurationError(), "");
}

TEST(MachineFile, WritesWhatItReads) {
  SlotMachine original;
  ASSERT_EQ(readMachineFile(kSample, original), "");
  // 0.1 has no exact binary form, so this bet shows whether a float survives being written as
  // decimal text.
  original.BetTable.push_back(0.1f);
  original.Lines[3].color = Line::HexToColor("FF8000");
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("lumora_machine_roundtrip_" + std::to_string(getpid()) + ".json");
  ASSERT_EQ(writeMachineFile(path, original), "");
  SlotMachine copy;
  ASSERT_EQ(readMachineFile(path, copy), "");
  std::filesystem::remove(path);
  // Comparing the JSON covers what the writer emits. A field it left out would be missing on both
  // sides, so the important ones are also compared directly below.
  EXPECT_EQ(writeMachineJson(copy), writeMachineJson(original));
  EXPECT_EQ(copy.BetTable.back(), 0.1f);
  // The float must be written in its short form; widened to double first, it would print as
  // 0.10000000149011612.
  EXPECT_EQ(writeMachineJson(copy)["bets"].back().dump(), "0.1");
  EXPECT_EQ(copy.Lines[3].color, original.Lines[3].color);
  for (std::size_t s = 0; s < copy.Symbols.size(); ++s) {
    EXPECT_EQ(copy.Symbols[s].frequency, original.Symbols[s].frequency);
    EXPECT_EQ(copy.Symbols[s].reward, original.Symbols[s].reward);
    EXPECT_EQ(copy.Symbols[s].type, original.Symbols[s].type);
  }
}

TEST(MachineFile, RefusesBrokenFilesNamingTheField) {
  const std::string good = R"({"name": "m", "reels": 3, "rows": 3, "lineMin": 1, "bets": [1],
    "rng": "MersenneTwister",
    "symbols": [{"name": "A", "type": "Normal", "frequency": 1, "reward": [0, 0, 5]}],
    "lines": [{"slots": [1, 1, 1], "color": "FF0000"}]})";
  {
    // The unchanged text has to be accepted first, or the cases below could fail for a reason
    // other than their own edit.
    SlotMachine m;
    ASSERT_EQ(readMachineText(good, m), "");
  }
  struct Case {
    std::string from;
    std::string to;
    std::string message;
  };
  // Each case replaces one piece of the valid text and names the message expected. Some limits
  // follow from other fields: three rows allow slots 0 to 2, and one line allows a lineMin of 1 at
  // most. The bet 1e-50 fits a double but would become zero as a float.
  const Case cases[] = {
      {R"("reels": 3)", R"("reels": 11)", "reels: 11 is outside 3 to 10"},
      {R"("rows": 3)", R"("rows": "3")", "rows: must be an integer"},
      {R"("lineMin": 1)", R"("lineMin": 2)", "lineMin: 2 is outside 1 to 1"},
      {R"("bets": [1])", R"("bets": [])", "bets: must hold at least one bet"},
      {R"("bets": [1])", R"("bets": [1, -2])", "bets[1]: must be a positive number"},
      {R"("MersenneTwister")", R"("Dice")", "rng: \"Dice\" is not"},
      {R"("type": "Normal")", R"("type": "Joker")",
       "symbols[0].type: \"Joker\" is not a symbol type"},
      {R"("frequency": 1)", R"("frequency": [1, 1])",
       "symbols[0].frequency: needs one weight per reel (3), has 2"},
      {R"("frequency": 1)", R"("frequency": -1)", "symbols[0].frequency: -1 is outside"},
      {R"("frequency": 1)", R"("frequency": 0)",
       "symbols: no symbol has a non-zero frequency on reel 0"},
      {R"("reward": [0, 0, 5])", R"("reward": [0,0,0,0,0,0,0,0,0,0,0])",
       "symbols[0].reward: has 11 entries"},
      {R"("reward": [0, 0, 5])", R"("reward": [0, 0.5])",
       "symbols[0].reward[1]: must be an integer"},
      {R"("slots": [1, 1, 1])", R"("slots": [1, 3, 1])", "lines[0].slots[1]: 3 is outside 0 to 2"},
      {R"("color": "FF0000")", R"("color": "red")", "lines[0].color: must be a text of six"},
      {R"("name": "m")", R"("name": "m", "reel": 5)", "reel: unknown field"},
      {R"("name": "A")", R"("name": "A", "weight": 2)", "symbols[0].weight: unknown field"},
      {R"("lines": [{"slots": [1, 1, 1], "color": "FF0000"}])", R"("lines": 7)",
       "lines: must be an array"},
      {R"("type": "Normal")", R"("type": "WildFC")",
       "symbols: a WildFC symbol needs a Wild symbol"},
      {R"("name": "m",)", R"()", "name: missing"},
      {R"(})", R"()", "(file): it is not valid JSON"},
      // Numbers beyond a double or a float, and nesting beyond the reader's limit.
      {R"("bets": [1])", R"("bets": [1e400])", "bets[0]: 1e400 is out of range"},
      {R"("bets": [1])", R"("bets": [2, 1e-50])", "bets[1]: 1e-50 is out of range"},
      {R"("reels": 3)", R"("reels": -1e999)", "reels: -1e999 is out of range"},
      {R"("reward": [0, 0, 5])", R"("reward": [0, 0, 5e400])",
       "symbols[0].reward[2]: 5e400 is out of range"},
      {R"("slots": [1, 1, 1])", R"("slots": [1, 1e400, 1])",
       "lines[0].slots[1]: 1e400 is out of range"},
      {R"("bets": [1])", "\"bets\": " + std::string(70, '[') + std::string(70, ']'),
       "(file): it nests deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    std::string text = good;
    // Searching from the end makes the lone brace case remove the brace that closes the whole
    // document.
    const std::size_t at = text.rfind(c.from);
    // Stops the test if an edit of the valid text has left a case with nothing to replace.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    SlotMachine m;
    // A marker value that differs from the name in the text, so a partly applied read would show.
    m.name = "untouched";
    const std::string error = readMachineText(text, m);
    // The expected text may be just a part of the message, as with the open-ended range messages.
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    EXPECT_EQ(m.name, "untouched");
  }
}

TEST(MachineFile, ReportsAMissingFile) {
  SlotMachine m;
  EXPECT_EQ(readMachineFile("/nonexistent/machine.json", m),
            "/nonexistent/machine.json: cannot be read");
}

}  // namespace
}  // namespace Kiro
