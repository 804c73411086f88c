/*
 * Checks the payout mathematics in two independent ways. A machine small enough to enumerate has
 * each grid evaluated and weighted by its probability, and the sums must equal the computed exact
 * return. Simulated runs must then bracket the exact return with their confidence interval, keep
 * their counters consistent and repeat for a given seed. The summary formulas are checked last on
 * hand-made counters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "slot/exact_rtp.h"
#include "slot/machine_file.h"
#include "slot/payout_lab.h"

namespace Kiro {
namespace {

// Three reels of three rows, at most three symbols per reel, so that every
// grid can be enumerated: wilds of every kind, a full-column wild, scatters.
void buildEnumerableMachine(SlotMachine& m) {
  m.name = "enumerable";
  m.ReelCount = 3;
  m.RowCount = 3;
  // The ten weights are per reel, and the first three apply here. They leave three symbols on reel
  // 0, four on reel 1 and three on reel 2.
  m.Symbols = {
      Symbol("A", SymbolType::Normal, "3,2,2,0,0,0,0,0,0,0", "0,2,5"),
      Symbol("B", SymbolType::Normal, "1,0,1,0,0,0,0,0,0,0", "1,0,9"),
      Symbol("W", SymbolType::Wild, "0,1,0,0,0,0,0,0,0,0", "0"),
      Symbol("W2", SymbolType::Wild2X, "1,0,0,0,0,0,0,0,0,0", "0"),
      Symbol("W3", SymbolType::Wild3X, "0,1,0,0,0,0,0,0,0,0", "0"),
      Symbol("FC", SymbolType::WildFC, "0,0,1,0,0,0,0,0,0,0", "0"),
      Symbol("SC", SymbolType::Scatter, "0,1,0,0,0,0,0,0,0,0", "0,0,4"),
  };
  m.Lines = {Line(1, 1, 1, 0, 0, "FF0000"), Line(0, 1, 2, 0, 0, "00FF00"),
             Line(2, 0, 2, 0, 0, "0000FF")};
  m.BetTable = {1};
}

TEST(ExactReturn, EqualsTheSumOverEveryGrid) {
  SlotMachine m;
  buildEnumerableMachine(m);
  ASSERT_EQ(m.ConfigurationError(), "");
  // Builds the weighted tables in choice, which the enumeration reads directly.
  m.CreateChoice();
  const int cells = 9;
  std::vector<int> digit(cells, 0);
  double expectedUnits = 0, expectedFreeSpins = 0, totalProbability = 0;
  // At most every grid of nine cells with up to nine symbols each.
  for (long grids = 0; grids < 387420489; ++grids) {
    std::vector<std::int32_t> deck(cells);
    double p = 1;
    for (int c = 0; c < cells; ++c) {
      // Cells are stored by column, so cells 3 to 5 belong to reel 1.
      const KiroChoice& table = m.choice[c / 3];
      deck[c] = table.IDs[digit[c]];
      // Cells are drawn independently, so their chances multiply. A on reel 0 has weight 3 of 5,
      // hence 0.6. The cast prevents integer division.
      p *= static_cast<double>(table.Values[digit[c]]) / table.ValueTotal;
    }
    GameResult result;
    // The lines played and the bet are inputs and must be set before CheckSpinWin.
    result.Line = 3;
    result.RealBet = 1;
    m.CheckSpinWin(deck, result);
    expectedUnits += p * result.SpinWin;
    expectedFreeSpins += p * result.NewFreeSpinCount;
    totalProbability += p;
    // Advances the first digit and carries when it wraps. A carry out of the last cell means all
    // grids have been visited.
    int c = 0;
    while (c < cells && ++digit[c] == static_cast<int>(m.choice[c / 3].IDs.size())) digit[c++] = 0;
    if (c == cells) break;
  }
  // A sum of one shows that no grid was skipped or counted twice; without it the comparisons below
  // mean nothing.
  ASSERT_NEAR(totalProbability, 1.0, 1e-12);
  const ExactReturn exact = computeExactReturn(m);
  // The win is in units of the line bet and three lines are staked, so it is divided by 3.
  EXPECT_NEAR(exact.spinReturn, expectedUnits / 3, 1e-12);
  EXPECT_NEAR(exact.freeSpinsPerSpin, expectedFreeSpins, 1e-12);
  ASSERT_TRUE(exact.finite);
  // Free spins can award more free spins, so rtp = r + f * rtp, which gives r / (1 - f).
  EXPECT_NEAR(exact.rtp, exact.spinReturn / (1 - exact.freeSpinsPerSpin), 1e-12);
}

TEST(ExactReturn, ASeriesThatNeverEndsOnAverageIsUnbounded) {
  SlotMachine m;
  buildEnumerableMachine(m);
  // Index 6 is the scatter and reward[2] is for three of them. Reel 1 shows three with chance
  // 0.2^3 = 0.008, giving about 800 new free spins per spin, far above one.
  m.Symbols[6].reward[2] = 100000;
  EXPECT_FALSE(computeExactReturn(m).finite);
}

TEST(PayoutLab, SimulatedReturnAgreesWithTheExactOne) {
  SlotMachine m;
  ASSERT_EQ(readMachineFile(LUMORA_ASSET_DIR "/machines/tiny.json", m), "");
  const ExactReturn exact = computeExactReturn(m);
  for (LabGenerator generator : {LabGenerator::Xoshiro256, LabGenerator::MT19937}) {
    // The fixed seed makes this statistical check give the same answer on each run.
    PayoutLab lab(m, generator, 2024, 2);
    lab.run(400000);
    const LabSummary s = lab.summary();
    EXPECT_LT(s.rtpCiLow, exact.rtp);
    EXPECT_GT(s.rtpCiHigh, exact.rtp);
    // Without a limit on the width, a very wide interval would pass the two checks above.
    EXPECT_LT(s.rtpCiHigh - s.rtpCiLow, 0.02);
  }
}

TEST(PayoutLab, CountsAddUpAndRepeatForASeed) {
  SlotMachine m;
  ASSERT_EQ(readMachineFile(LUMORA_ASSET_DIR "/machines/sample.json", m), "");
  PayoutLab lab(m, LabGenerator::Xoshiro256, 99, 3);
  lab.run(100000);
  lab.run(50001);
  const LabStats s = lab.stats();
  EXPECT_EQ(s.spins, 150001u);
  EXPECT_EQ(s.chargedSpins + s.freeSpinsPlayed, s.spins);
  EXPECT_GT(s.seriesTriggered, 0u);
  // A run can stop in the middle of a series, leaving awarded spins unplayed.
  EXPECT_GE(s.freeSpinsAwarded, s.freeSpinsPlayed);
  std::uint64_t symbols = 0, lines = 0, games = 0;
  for (std::uint64_t w : s.symbolWinUnits) symbols += w;
  for (std::uint64_t w : s.lineWinUnits) lines += w;
  // The distribution counts games, a charged spin together with its free spins, so it adds up to
  // the charged spins.
  for (std::uint64_t g : s.distribution) games += g;
  EXPECT_EQ(symbols, s.totalWinUnits);
  EXPECT_EQ(lines, s.totalWinUnits);
  EXPECT_EQ(games, s.chargedSpins);
  EXPECT_GE(s.freeSpinWinUnits, 0u);

  PayoutLab again(m, LabGenerator::Xoshiro256, 99, 3);
  again.run(150001);
  EXPECT_EQ(again.stats().totalWinUnits, s.totalWinUnits)
      << "one stream per thread, whatever the rounds";
  EXPECT_EQ(again.stats().lineHits, s.lineHits);
}

TEST(PayoutLab, SummaryFigures) {
  LabStats s;
  s.spins = 4;
  s.chargedSpins = 4;
  s.winningSpins = 1;
  s.totalWinUnits = 20;  // one game won 20 units
  s.sumGameSquares = 400;
  s.maxGameUnits = 20;
  // A line bet of 0.5 and ten lines: 4 games stake 20 coins and 20 units win 10.
  const LabSummary sum = PayoutLab::summarize(s, 0.5, 10);
  EXPECT_DOUBLE_EQ(sum.totalBet, 4 * 10 * 0.5);
  EXPECT_DOUBLE_EQ(sum.totalWin, 10);
  EXPECT_DOUBLE_EQ(sum.rtp, 0.5);
  EXPECT_DOUBLE_EQ(sum.hitRate, 0.25);
  EXPECT_DOUBLE_EQ(sum.largestWin, 10);
  // Sample variance of {20, 0, 0, 0} is 100 units²: 5 coins at 0.5 a unit.
  EXPECT_DOUBLE_EQ(sum.gameWinStdDev, 5);
  // The standard deviation is 10 units. Over the root of 4 games and the 10 units staked per game,
  // the half width is about 0.98.
  EXPECT_NEAR((sum.rtpCiHigh - sum.rtpCiLow) / 2, 1.959963984540054 * 10 / 2 / 10, 1e-12);
}

}  // namespace
}  // namespace Kiro
