/*
 * Pins down how a slot machine keeps its tables and its chosen line count and bet consistent. The
 * Selection tests work on the shared test machine after Start, when a choice outside the range
 * wraps round and table edits are refused. The Editing tests take a fresh machine that was never
 * started, where the same edits succeed. The remaining tests cover the position helpers, the text
 * constructors, the lookups by index and type, and the hex colours.
 */
#include <gtest/gtest.h>

#include "slot/slot_machine.h"
#include "tests/slot/machine_fixture.h"

namespace Kiro {
namespace {

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    test::buildTestMachine(machine);
    for (int i = 0; i < 3; ++i) machine.LineAdd();  // five lines
    // With five lines this makes 2 to 5 the valid line counts.
    machine.LineMin = 2;
    machine.BetTable = {1, 2, 5};
    // Start comes last because table edits are refused afterwards, as EditingIsRefusedInPlay
    // shows.
    machine.Start();
  }
  SlotMachine machine;
};

TEST_F(Selection, LinesAndBetsWrapAtBothEnds) {
  struct Step {
    const char* what;
    bool lines;
    std::int32_t value;
    std::int32_t expected;
  };
  const Step steps[] = {
      {"start at LineMin", true, 2, 2},
      {"up to the last", true, 5, 5},
      {"past the last", true, 6, 2},
      {"below LineMin", true, 1, 5},
      {"first bet", false, 0, 0},
      {"past the last bet", false, 3, 0},
      {"before the first bet", false, -1, 2},
      {"a middle bet", false, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The steps share one machine, so the bet steps run with the 5 lines left by the step below
    // LineMin. The step before the first bet then selects index 2, a bet of 5, and TotalBet is 5 *
    // 5 = 25.
    if (s.lines) {
      machine.LineSet(s.value);
      EXPECT_EQ(machine.Line, s.expected);
    } else {
      machine.BetSet(s.value);
      EXPECT_EQ(machine.Bet, s.expected);
      EXPECT_FLOAT_EQ(machine.RealBet, machine.BetTable[machine.Bet]);
    }
    EXPECT_FLOAT_EQ(machine.TotalBet, machine.RealBet * static_cast<float>(machine.Line));
  }
}

// Removals answer with the number removed, here 0. The additions are judged by the sizes, still
// nine symbols and three bets.
TEST_F(Selection, EditingIsRefusedInPlay) {
  EXPECT_EQ(machine.SymbolRemove(3), 0);
  EXPECT_EQ(machine.LineRemove(), 0);
  EXPECT_EQ(machine.BetRemove(0), 0);
  machine.SymbolAdd();
  machine.BetInsert(0);
  EXPECT_EQ(machine.Symbols.size(), 9u);
  EXPECT_EQ(machine.BetTable.size(), 3u);
}

TEST(Editing, InsertsDefaultsAndIgnoresPositionsOutsideTheTable) {
  SlotMachine m;
  m.SymbolAdd();
  m.SymbolInsert(0);
  // Position 5 lies past the two entries and is dropped, not clamped to the end.
  m.SymbolInsert(5);
  ASSERT_EQ(m.Symbols.size(), 2u);
  EXPECT_EQ(m.Symbols[0].path, "Noname");
  EXPECT_EQ(m.Symbols[0].type, SymbolType::Normal);
  EXPECT_FALSE(m.Symbols[0].frequencyPerReel);
  EXPECT_EQ(m.SymbolRemove(7), 0);
  // Without an argument each call takes one entry, until the empty table answers 0.
  EXPECT_EQ(m.SymbolRemove(), 1);
  EXPECT_EQ(m.SymbolRemove(), 1);
  EXPECT_EQ(m.SymbolRemove(), 0);

  m.LineAdd();
  EXPECT_EQ(m.Lines[0].Slots, (std::array<std::int32_t, 10>{}));
  EXPECT_EQ(m.Lines[0].color, (Color{0, 0, 0, 1}));
  m.BetAdd();
  m.BetInsert(0);
  EXPECT_EQ(m.BetTable, (std::vector<float>{1, 1}));
}

TEST(Editing, ReelAndRowCountsAreClamped) {
  // Each pair holds the value asked for and the count kept: reels stay within 3 to 10, rows within
  // 3 to 7.
  const std::pair<std::int32_t, std::int32_t> reels[] = {{12, 10}, {1, 3}, {5, 5}};
  const std::pair<std::int32_t, std::int32_t> rows[] = {{9, 7}, {2, 3}, {4, 4}};
  SlotMachine m;
  for (auto [value, expected] : reels) {
    m.SetReelCount(value);
    EXPECT_EQ(m.ReelCount, expected);
  }
  for (auto [value, expected] : rows) {
    m.SetRowCount(value);
    EXPECT_EQ(m.RowCount, expected);
  }
}

TEST(Layout, ReelsAreCentredAndSlotZeroIsTheBottomRow) {
  // Reel i sits at (i - (count - 1) / 2) * step, so the first of four reels below is at -1.5 * 100
  // = -150.
  EXPECT_EQ(SlotMachine::ReelPositions(5, 185), (std::vector<float>{-370, -185, 0, 185, 370}));
  // There is one position more than there are rows: 370 lies one step above the top row at 185.
  EXPECT_EQ(SlotMachine::SlotPositions(3, 185), (std::vector<float>{-185, 0, 185, 370}));
  EXPECT_EQ(SlotMachine::ReelPositions(4, 100), (std::vector<float>{-150, -50, 50, 150}));
  EXPECT_EQ(SlotMachine::SlotPositions(7, 185).size(), 8u);
}

TEST(Symbols, TextConstructorsAndTypes) {
  const Symbol perReel("Cherry", SymbolType::Normal, "1,2,3,4,5,6,7,8,9,10", "0,0,5,20,100");
  EXPECT_TRUE(perReel.frequencyPerReel);
  EXPECT_EQ(perReel.frequency, (std::array<std::int32_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(perReel.reward, (std::array<std::int32_t, 10>{0, 0, 5, 20, 100}));
  // Short or malformed text leaves zeros instead of reading past it.
  const Symbol shortText("Lemon", SymbolType::Normal, "4,x,6", "1,2,3,4,5,6,7,8,9,10,11,12");
  // The unreadable x becomes 0 without ending the list, so 6 still lands in the third entry. Of
  // the twelve rewards the last two do not fit and are dropped.
  EXPECT_EQ(shortText.frequency, (std::array<std::int32_t, 10>{4, 0, 6}));
  EXPECT_EQ(shortText.reward[9], 10);

  // WildFC is not a wild by itself; evaluation turns its whole reel into Wild cells instead.
  const std::pair<SymbolType, bool> wilds[] = {
      {SymbolType::Wild, true},    {SymbolType::Wild2X, true},  {SymbolType::Wild3X, true},
      {SymbolType::WildFC, false}, {SymbolType::Normal, false}, {SymbolType::Scatter, false}};
  for (auto [type, wild] : wilds) EXPECT_EQ(Symbol("s", type, 1, "0").IsWild(), wild);

  SlotMachine m;
  test::buildTestMachine(m);
  EXPECT_EQ(m.GetSymbolIdxByType(SymbolType::Scatter), test::SC);
  EXPECT_EQ(m.GetSymbolByType(SymbolType::Wild3X), &m.Symbols[test::W3]);
  EXPECT_EQ(m.GetSymbol(1), &m.Symbols[1]);
  EXPECT_EQ(m.GetSymbol(9), nullptr);
  EXPECT_EQ(m.GetLine(-1), nullptr);
  EXPECT_EQ(m.GetLine(1), &m.Lines[1]);
  // The last symbol is the only Bonus one, so removing it makes both lookups miss.
  m.Symbols.pop_back();
  EXPECT_EQ(m.GetSymbolIdxByType(SymbolType::Bonus), -1);
  EXPECT_EQ(m.GetSymbolByType(SymbolType::Bonus), nullptr);
}

TEST(Lines, HexColours) {
  // Each channel is two hex digits in either case, divided by 255, so 80 gives 128 / 255. The text
  // carries no alpha, which is set to 1.
  const std::pair<const char*, Color> cases[] = {
      {"000000", {0, 0, 0, 1}},
      {"FF8000", {1, 128 / 255.0f, 0, 1}},
      {"ffffff", {1, 1, 1, 1}},
  };
  for (auto [hex, color] : cases) EXPECT_EQ(Line::HexToColor(hex), color) << hex;
  const Line line(0, 1, 2, 1, 0, "00FF00");
  EXPECT_EQ(line.Slots, (std::array<std::int32_t, 10>{0, 1, 2, 1, 0}));
  EXPECT_EQ(line.color, (Color{0, 1, 0, 1}));
}

}  // namespace
}  // namespace Kiro
