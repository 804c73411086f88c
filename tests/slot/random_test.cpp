/*
 * Tests the path from random numbers to a drawn grid: the weighted table, the Mersenne Twister,
 * its mapping to a range, and whole decks. MT19937 draws from one sequence shared by its
 * instances, and constructing an instance restarts it. Tests that compare exact values therefore
 * depend on when a generator is created. MtState holds its own state instead.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "slot/kiro_choice.h"
#include "slot/mt19937.h"
#include "slot/slot_machine.h"
#include "tests/slot/machine_fixture.h"

namespace Kiro {
namespace {

TEST(KiroChoice, SkipsZeroWeightsAndWalksInOrder) {
  KiroChoice table;
  table.Add(0, 5);
  table.Add(1, 0);
  table.Add(2, 3);
  EXPECT_EQ(table.IDs, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(table.ValueTotal, 8);
  // The weights 5 and 3 give numbers 0 to 4 to id 0 and 5 to 7 to id 2. Anything outside 0 to
  // ValueTotal - 1 gives -1.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {4, 0},  {5, 2},
                                                         {7, 2}, {8, -1}, {-1, -1}};
  for (auto [n, id] : cases) EXPECT_EQ(table.Choice(n), id) << n;
  table.Clear();
  EXPECT_EQ(table.ValueTotal, 0);
  EXPECT_EQ(table.Choice(0), -1);
}

TEST(MT19937, MatchesTheReferenceOutputs) {
  // mt19937ar's published check values after init_by_array(0x123, 0x234, 0x345, 0x456).
  MT19937 mt;
  const std::uint32_t expected[] = {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u};
  // The call is static, so it reads the shared state that the constructor has just seeded.
  for (std::uint32_t value : expected) EXPECT_EQ(MT19937::genrand_int32(), value);
  // A new generator restarts the shared sequence.
  MT19937 again;
  EXPECT_EQ(MT19937::genrand_int32(), 1067595299u);
}

TEST(MT19937, UnseededStateStartsFromTheDefaultSeed) {
  MtState state;
  MtState seeded;
  // 5489 is the standard default seed of this generator; a state nobody has seeded must behave as
  // if given it.
  seeded.init_genrand(5489u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(state.genrand_int32(), seeded.genrand_int32());
  MtState first;
  EXPECT_EQ(first.genrand_int32(), 3499211612u);
}

TEST(MT19937, RandomRangeStaysInBoundsAndReachesBothEnds) {
  MT19937 mt;
  const std::pair<std::int32_t, std::int32_t> ranges[] = {{0, 7}, {-3, 3}, {5, 5}, {0, 1}};
  for (auto [lo, hi] : ranges) {
    std::set<std::int32_t> seen;
    // With at most eight values in a range, 2000 draws make missing one practically impossible.
    for (int i = 0; i < 2000; ++i) {
      const std::int32_t v = mt.RandomRange(lo, hi);
      ASSERT_GE(v, lo);
      ASSERT_LE(v, hi);
      seen.insert(v);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(hi - lo + 1)) << lo << ".." << hi;
  }
  // Spans that would overflow or divide by zero stay defined.
  const std::int32_t full = mt.RandomRange(INT32_MIN, INT32_MAX);
  (void)full;
  // Reversed bounds return the lower argument instead of dividing by an empty span.
  EXPECT_EQ(mt.RandomRange(4, 3), 4);
}

TEST(MT19937, RandomRangeMapsTheReferenceOutputsReadAsSigned) {
  // The first outputs after the fixed key; the fourth to seventh are negative
  // read as signed, so they show the sign handling of the mapping.
  struct Case {
    std::int32_t lo, hi;
    std::array<std::int32_t, 8> first;
  };
  // The result is lo plus the magnitude of the signed output modulo the span. The fourth output,
  // 4107218783, reads as -187748513, whose magnitude modulo 8 is 1, so 0 to 7 gives 1. Read as
  // unsigned it would give 7.
  const Case cases[] = {
      {0, 7, {3, 7, 0, 1, 4, 6, 1, 2}},
      {-3, 3, {-2, -3, -1, -2, -3, -1, 2, -3}},
      {10, 109, {109, 33, 38, 23, 30, 92, 11, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    // A new generator per case restarts the sequence, so each row starts from the same first
    // output.
    MT19937 mt;
    std::array<std::int32_t, 8> drawn{};
    for (std::int32_t& v : drawn) v = mt.RandomRange(c.lo, c.hi);
    EXPECT_EQ(drawn, c.first);
  }
}

TEST(MT19937, TwoMachinesCreatedInTurnDrawTheSameGrids) {
  SlotMachine first;
  test::buildTestMachine(first);
  first.rngType = RNGType::MersenneTwister;
  first.CreateChoice();
  // Both grids must be drawn before the second machine is set up, because that restarts the
  // sequence they share.
  const auto deckA = first.GetDeck();
  const auto deckA2 = first.GetDeck();

  SlotMachine second;
  test::buildTestMachine(second);
  second.rngType = RNGType::MersenneTwister;
  second.CreateChoice();
  EXPECT_EQ(second.GetDeck(), deckA);
  EXPECT_EQ(second.GetDeck(), deckA2);
  // Rules out a generator that passes the two checks above by repeating one grid.
  EXPECT_NE(deckA, deckA2);
}

TEST(GetDeck, DrawsEveryGeneratorKindWithinTheTable) {
  for (RNGType type : {RNGType::EngineRandom, RNGType::InstanceRandom, RNGType::MersenneTwister}) {
    SlotMachine m;
    test::buildTestMachine(m);
    // Reel 0 can only show B.
    for (Symbol& s : m.Symbols) s.frequency[0] = 0;
    // With B as the sole weighted symbol on reel 0, any other symbol there means a zero weight was
    // drawn.
    m.Symbols[test::B].frequency[0] = 4;
    m.rngType = type;
    m.CreateChoice();
    for (int i = 0; i < 50; ++i) {
      const auto deck = m.GetDeck();
      ASSERT_EQ(deck.size(), 15u);
      // The first three cells of the deck are reel 0, from its first row to its last.
      for (int y = 0; y < 3; ++y) EXPECT_EQ(deck[y], test::B);
      for (std::int32_t cell : deck) EXPECT_TRUE(cell >= 0 && cell < 9);
    }
  }
}

}  // namespace
}  // namespace Kiro
