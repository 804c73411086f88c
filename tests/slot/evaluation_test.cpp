/*
 * Checks the rules that turn a grid of symbols into money, and the spin cycle around them.
 * Evaluation feeds hand-made grids to CheckSpinWin; Play runs whole spins, replacing the drawn
 * grid, to follow the balance, free spins and splash flags. Further tests script the random draws,
 * break the configuration and run the simulation. The last two compare the payout lab's fast
 * evaluator with CheckSpinWin, and its vector path with its scalar one, on random grids. A grid is
 * stored reel by reel with the bottom row first, so a cell is at reel * rows + row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "engine/log.h"
#include "slot/machine_file.h"
#include "slot/payout_lab.h"
#include "slot/slot_machine.h"
#include "tests/slot/machine_fixture.h"

namespace Kiro {
namespace {

using namespace test;

// The result is kept between calls of check, so a test that calls it twice also sees what carries
// over from one spin to the next.
class Evaluation : public ::testing::Test {
 protected:
  void SetUp() override {
    buildTestMachine(machine);
    result.Line = 1;
    result.RealBet = 2;
  }

  GameResult& check(std::vector<std::int32_t> grid) {
    // The grid is kept in a member because CheckSpinWin can rewrite it, and the full-column test
    // reads the changed cells afterwards.
    deck = std::move(grid);
    return machine.CheckSpinWin(deck, result);
  }

  SlotMachine machine;
  GameResult result;
  std::vector<std::int32_t> deck;
};

struct LineCase {
  const char* name;
  std::vector<std::int32_t> cells;
  std::int32_t paying;  // -1: no win
  std::int32_t matches;
  float win;  // at 2 per line
};

TEST_F(Evaluation, ScansLinesFromTheLeftWithWildsAndMultipliers) {
  // A win is bet * reward * multiplier, with a bet of 2. Doubling wilds multiply each other, so
  // two give 2 * 4 * 4 = 32, while a tripling wild replaces them: 2 * 4 * 3 = 24. Multipliers
  // count anywhere on the line, even behind the end of the run. Five wilds have no symbol to stand
  // for and pay nothing.
  const LineCase cases[] = {
      {"leading wilds count for the first symbol", {W, W, A, A, B}, A, 4, 2 * 4},
      {"a wild inside the run", {A, W, B, A, A}, A, 2, 2 * 2},
      {"five wilds pay nothing", {W, W, W, W, W}, -1, 0, 0},
      {"a one-symbol win", {X, A, A, A, A}, X, 1, 2 * 7},
      {"scatter at the head pays no line", {SC, A, A, A, A}, -1, 0, 0},
      {"full line", {B, B, B, B, B}, B, 5, 2 * 50},
      {"doubling wild after the run still doubles", {A, A, A, B, W2}, A, 3, 2 * 3 * 2},
      {"two doubling wilds make four", {W2, A, W2, A, B}, A, 4, 2 * 4 * 4},
      {"a tripling wild beats doubling ones", {W2, W3, A, W2, B}, A, 4, 2 * 4 * 3},
      {"tripling wild alone", {A, W3, A, B, B}, A, 3, 2 * 3 * 3},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GameResult& r = check(middleRow(c.cells));
    if (c.paying < 0) {
      EXPECT_TRUE(r.Wins.empty());
      EXPECT_EQ(r.SpinWin, 0);
      continue;
    }
    ASSERT_EQ(r.Wins.size(), 1u);
    EXPECT_EQ(r.Wins[0].Line, 0);
    EXPECT_EQ(r.Wins[0].SymbolIdx, c.paying);
    EXPECT_EQ(r.Wins[0].Matches, c.matches);
    EXPECT_FLOAT_EQ(r.Wins[0].WinGold, c.win);
    EXPECT_FLOAT_EQ(r.SpinWin, c.win);
  }
}

TEST_F(Evaluation, OnlyPlayedLinesAreReadAndWinsAddUp) {
  auto grid = middleRow({A, A, A, B, B});
  for (int r = 0; r < 5; ++r) grid[static_cast<std::size_t>(r * 3 + 2)] = B;  // top row: five B
  result.Line = 1;
  EXPECT_FLOAT_EQ(check(grid).SpinWin, 2 * 3);
  result.Line = 2;
  const GameResult& r = check(grid);
  ASSERT_EQ(r.Wins.size(), 2u);
  EXPECT_EQ(r.Wins[1].Line, 1);
  EXPECT_FLOAT_EQ(r.SpinWin, 2 * 3 + 2 * 50);
  // Wins and SpinWin start afresh with each check, while GameWin adds up over both: 6 + 106 = 112.
  EXPECT_FLOAT_EQ(r.GameWin, 2 * 3 + (2 * 3 + 2 * 50));
}

TEST_F(Evaluation, FullColumnWildTurnsItsReelAndRemovesItsScatter) {
  auto grid = middleRow({A, A, B, A, B});
  // Three scatters lie on the grid at first, enough for free spins. The conversion overwrites the
  // one on reel 2, which leaves two and no award. It also makes the middle row A, A, W, A, B, a
  // run of four.
  grid[2 * 3 + 0] = FC;  // reel 2, bottom row
  grid[2 * 3 + 2] = SC;  // reel 2, top row
  grid[0 * 3 + 0] = SC;
  grid[1 * 3 + 0] = SC;
  const GameResult& r = check(grid);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(deck[static_cast<std::size_t>(2 * 3 + y)], W);
  ASSERT_EQ(r.Wins.size(), 1u);
  EXPECT_EQ(r.Wins[0].Matches, 4);
  EXPECT_EQ(r.NewFreeSpinCount, 0) << "two scatters left after the conversion";
  EXPECT_EQ(machine.GetResultSymbolCount(deck, SymbolType::Scatter), 2);
}

TEST_F(Evaluation, ScatterCountsAwardFreeSpinsOnlyFromThreeToTheReelCount) {
  struct Case {
    int scatters;
    int reels, rows;
    std::int32_t awarded;
  };
  // The last case needs a fourth row. Six scatters exceed the five reels and award nothing.
  const Case cases[] = {{2, 5, 3, 0}, {3, 5, 3, 10}, {4, 5, 3, 15}, {5, 5, 3, 20}, {6, 5, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scatters);
    // The machine is shared by the cases, so the row count is set anew each time.
    machine.RowCount = c.rows;
    std::vector<std::int32_t> grid(static_cast<std::size_t>(c.reels * c.rows), BO);
    // Every second cell is used, so one reel can hold two scatters: cells 0 and 2 are both on reel
    // 0. Scatters are thus counted by cell, not by reel.
    for (int i = 0; i < c.scatters; ++i) grid[static_cast<std::size_t>(i * 2)] = SC;
    // A fresh result keeps FreeSpinAccumCount from adding up over the cases.
    result = GameResult{};
    result.Line = 1;
    const GameResult& r = check(grid);
    EXPECT_EQ(r.NewFreeSpinCount, c.awarded);
    EXPECT_EQ(r.FreeSpinAccumCount, c.awarded);
  }
}

TEST_F(Evaluation, BrokenCellsNeitherMatchNorCrash) {
  auto grid = middleRow({A, -1, A, A, A});
  // Cells 0 to 6 remain. The middle row needs cells 1, 4, 7, 10 and 13, so its last three lie past
  // the end as well.
  grid.resize(7);  // a grid shorter than the machine
  const GameResult& r = check(grid);
  // A, then a cell that names no symbol: the run ends after one match.
  ASSERT_EQ(r.Wins.size(), 1u);
  EXPECT_EQ(r.Wins[0].Matches, 1);
  EXPECT_FLOAT_EQ(r.SpinWin, 2 * 1);
}

// The spin cycle: Spin charges, CheckWin settles.
class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    buildTestMachine(machine);
    machine.logger = &log;
    machine.Start();
    machine.Gold = 100;
  }

  // Runs one spin with the given grid instead of a drawn one.
  SlotReturnCode spinWith(std::vector<std::int32_t> grid) {
    // Spin charges the bet and draws a grid, which is then replaced. The lines below do by hand
    // what ends a spin: InSpin is cleared before CheckWin settles the win, and InResult afterwards
    // so that the next spin can start. A refused spin returns early and settles nothing.
    const SlotReturnCode code = machine.Spin();
    if (code != SlotReturnCode::Success) return code;
    machine.Deck = std::move(grid);
    machine.InSpin = false;
    machine.CheckWin();
    machine.InResult = false;
    return code;
  }

  // Three scatters on the bottom row, and the given middle row.
  std::vector<std::int32_t> threeScatters(const std::vector<std::int32_t>& middle = {BO, BO, BO, BO,
                                                                                     BO}) {
    auto grid = middleRow(middle);
    // With three rows, cells 0, 3 and 6 are the bottom cells of the first three reels.
    grid[0] = grid[3] = grid[6] = SC;
    return grid;
  }

  lumora::Logger log;
  SlotMachine machine;
};

TEST_F(Play, StartSelectsTheFirstLineCountAndBet) {
  EXPECT_EQ(machine.Line, 1);
  EXPECT_EQ(machine.Bet, 0);
  EXPECT_FLOAT_EQ(machine.TotalBet, 1);
  EXPECT_FLOAT_EQ(machine.SymbolSizePlusMargin, 185);
  EXPECT_FLOAT_EQ(machine.DampingHeight, 64);
  // There is one table of drawable symbols for each reel.
  EXPECT_EQ(machine.choice.size(), 5u);
}

TEST_F(Play, ASeriesOfTenFreeSpinsChargesOnlyTheSpinThatWonIt) {
  machine.LineSet(2);
  ASSERT_FLOAT_EQ(machine.TotalBet, 2);
  const auto empty = middleRow({BO, BO, BO, BO, BO});
  // The awarding spin pays a line too: its win is the game's, not the series'.
  ASSERT_EQ(spinWith(threeScatters({A, A, A, BO, BO})), SlotReturnCode::Success);
  // 100 less the bet of 2 leaves 98, and three A at a bet of 1 pay 3.
  EXPECT_FLOAT_EQ(machine.Gold, 98 + 3);
  EXPECT_EQ(machine.SplashCount[static_cast<int>(SplashType::FreeSpin)], 1);
  // The count already stands at 1, the free spin to be played next, so InFreeSpin holds before the
  // first of them.
  EXPECT_EQ(machine.gameResult.FreeSpinCount, 1);
  EXPECT_EQ(machine.gameResult.FreeSpinTotalCount, 10);
  EXPECT_FLOAT_EQ(machine.gameResult.FreeSpinTotalWins, 0);
  EXPECT_FLOAT_EQ(machine.gameResult.FreeSpinAccumWins, 0);

  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(machine.gameResult.InFreeSpin());
    ASSERT_EQ(spinWith(i == 4 ? middleRow({A, A, A, BO, BO}) : empty), SlotReturnCode::Success);
    // Free spins cost nothing, so the balance moves only with the win of 3 on the fourth.
    EXPECT_FLOAT_EQ(machine.Gold, i < 4 ? 101 : 101 + 3);
    // The end splash comes with the last spin of the series and with none before it.
    EXPECT_EQ(machine.SplashCount[static_cast<int>(SplashType::FreeSpinEnd)], i == 10 ? 1 : 0);
  }
  EXPECT_FALSE(machine.gameResult.InFreeSpin());
  EXPECT_FLOAT_EQ(machine.gameResult.FreeSpinTotalWins, 3);
  EXPECT_FLOAT_EQ(machine.gameResult.FreeSpinAccumWins, 3);
  // GameWin covers the charged spin and its series together, 3 from each, while the two free spin
  // totals leave out the first 3.
  EXPECT_FLOAT_EQ(machine.gameResult.GameWin, 3 + 3);

  ASSERT_EQ(spinWith(empty), SlotReturnCode::Success);
  // A charged spin opens a new game: 104 - 2 = 102, with the free spin count and GameWin back at
  // 0.
  EXPECT_FLOAT_EQ(machine.Gold, 104 - 2) << "the 11th spin is charged";
  EXPECT_EQ(machine.gameResult.FreeSpinCount, 0);
  EXPECT_FLOAT_EQ(machine.gameResult.GameWin, 0);
}

TEST_F(Play, FreeSpinsNeedNoGoldButTheSpinAfterTheSeriesDoes) {
  ASSERT_EQ(spinWith(threeScatters()), SlotReturnCode::Success);
  // Less than the bet of 1, so a charged spin would be refused from here on.
  machine.Gold = 0.5f;
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(machine.Spinable());
    ASSERT_EQ(spinWith(middleRow({BO, BO, BO, BO, BO})), SlotReturnCode::Success);
    EXPECT_FLOAT_EQ(machine.Gold, 0.5f);
  }
  EXPECT_FALSE(machine.Spinable());
  // A refusal must leave no trace: the balance stays as it was and InSpin is not set.
  EXPECT_EQ(machine.Spin(), SlotReturnCode::NoGold);
  EXPECT_FLOAT_EQ(machine.Gold, 0.5f);
  EXPECT_FALSE(machine.InSpin);
}

TEST_F(Play, RefusesASpinWhileSpinning) {
  ASSERT_EQ(machine.Spin(), SlotReturnCode::Success);
  const float gold = machine.Gold;
  const GameResult before = machine.gameResult;
  // The second call may neither charge again nor advance the free spin count.
  EXPECT_EQ(machine.Spin(), SlotReturnCode::InSpin);
  EXPECT_EQ(static_cast<int>(SlotReturnCode::InSpin), 1);
  EXPECT_FLOAT_EQ(machine.Gold, gold);
  EXPECT_EQ(machine.gameResult.FreeSpinCount, before.FreeSpinCount);
}

TEST_F(Play, SplashFlagsFollowTheResult) {
  auto grid = middleRow({B, B, B, B, B});
  ASSERT_EQ(spinWith(grid), SlotReturnCode::Success);
  // Five B pay 50 on a bet of 1 and raise flags 0 and 2. The losing spin that follows must clear
  // them, or an old splash would be shown again.
  EXPECT_EQ(machine.SplashCount, (std::array<std::int32_t, 5>{1, 0, 1, 0, 0}));
  EXPECT_EQ(machine.SplashActive, 0);
  EXPECT_FLOAT_EQ(machine.Gold, 100 - 1 + 50);
  ASSERT_EQ(spinWith(middleRow({BO, BO, BO, BO, BO})), SlotReturnCode::Success);
  EXPECT_EQ(machine.SplashCount, (std::array<std::int32_t, 5>{0, 0, 0, 0, 0}));
}

TEST(Anticipation, ReelsRightOfTwoScattersOrTwoBonusSymbolsTravelLonger) {
  // Each reel's cells, bottom first: S a scatter, B a bonus symbol, . a plain one.
  struct Recorder : SlotMachine {
    std::vector<std::int32_t> script;
    std::size_t next = 0;
    std::vector<bool> longTravel;
    // Replaces the engine's random source: each draw takes the next scripted position, and 0 once
    // the script is used up.
    std::int32_t engineRandomRange(std::int32_t, std::int32_t) override {
      return next < script.size() ? script[next++] : 0;
    }
    // Called for the reels in order, so entry i of longTravel belongs to reel i.
    void onReelResult(std::int32_t, const std::vector<std::int32_t>&, bool slow) override {
      longTravel.push_back(slow);
    }
  };
  struct Case {
    const char* name;
    std::array<const char*, 5> reels;
    std::vector<bool> longTravel;
  };
  // A reel travels longer once the reels to its left hold two scatters or two bonus symbols. In
  // the fifth case the scatter and the first B are on reel 0 and the second B on reel 2, so only
  // reels 3 and 4 are slow.
  const Case cases[] = {
      {"three scatters on the first reel",
       {"SSS", "...", "...", "...", "..."},
       {false, true, true, true, true}},
      {"two scatters on two reels",
       {"S..", ".S.", "...", "...", "..."},
       {false, false, true, true, true}},
      {"two bonus symbols", {"...", "B.B", "...", "...", "..."}, {false, false, true, true, true}},
      {"a scatter and a bonus symbol do not add up",
       {"S..", "B..", "...", "...", "..."},
       {false, false, false, false, false}},
      {"the second bonus symbol counts, not the scatter",
       {"SB.", "...", "..B", "...", "..."},
       {false, false, false, true, true}},
      {"two scatters on the last reel lengthen nothing",
       {"...", "...", "...", "...", "SS."},
       {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder m;
    buildTestMachine(m);
    // Every reel draws A, SC or BO (positions 0, 1, 2 of its table).
    for (Symbol& symbol : m.Symbols) symbol.frequency.fill(0);
    for (std::int32_t s : {A, SC, BO}) m.Symbols[s].frequency.fill(1);
    // Draws pass through the override only with this source, and the tables must be rebuilt after
    // the frequencies have changed.
    m.rngType = RNGType::EngineRandom;
    m.CreateChoice();
    for (const char* reel : c.reels)
      for (const char* cell = reel; *cell; ++cell)
        m.script.push_back(*cell == 'S' ? 1 : *cell == 'B' ? 2 : 0);
    m.ApplyResult();
    // Comparing the scatters of the finished grid with the script proves that the draws reached
    // the cells as intended.
    EXPECT_EQ(m.GetResultSymbolCount(m.Deck, SymbolType::Scatter),
              static_cast<std::int32_t>(std::count(m.script.begin(), m.script.end(), 1)));
    EXPECT_EQ(m.longTravel, c.longTravel);
  }
}

TEST(Configuration, ABrokenMachineIsReportedAtStartAndDoesNotSpin) {
  struct Case {
    const char* rule;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*breakIt)(SlotMachine&);
  };
  // Each text is a fragment of the expected error message. The fields are set directly, since
  // SetReelCount and SetRowCount would clamp the values. Row 3 is invalid because three rows are
  // numbered 0 to 2, and LineMin 3 exceeds the two lines.
  const Case cases[] = {
      {"reel count", [](SlotMachine& m) { m.ReelCount = 2; }},
      {"row count", [](SlotMachine& m) { m.RowCount = 8; }},
      {"reel 3 has no symbol",
       [](SlotMachine& m) {
         for (Symbol& s : m.Symbols) s.frequency[3] = 0;
       }},
      {"negative frequency", [](SlotMachine& m) { m.Symbols[1].frequency[0] = -1; }},
      {"line 1 has row 3", [](SlotMachine& m) { m.Lines[1].Slots[4] = 3; }},
      {"WildFC symbol but no Wild", [](SlotMachine& m) { m.Symbols[W].type = SymbolType::Normal; }},
      {"bet table is empty", [](SlotMachine& m) { m.BetTable.clear(); }},
      {"LineMin 3", [](SlotMachine& m) { m.LineMin = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    lumora::Logger log;
    // The capture is in place before Start, so that it receives the errors logged there.
    lumora::LogCapture capture(log);
    SlotMachine m;
    test::buildTestMachine(m);
    m.logger = &log;
    c.breakIt(m);
    EXPECT_FALSE(m.Start());
    EXPECT_TRUE(capture.contains(lumora::LogLevel::Error, c.rule)) << m.ConfigurationError();
    EXPECT_EQ(m.Spin(), SlotReturnCode::InvalidConfiguration);
    EXPECT_FALSE(m.InSpin);
    EXPECT_TRUE(capture.contains(lumora::LogLevel::Error, "refuses to spin"));
  }
}

TEST(Simulation, PlaysAllLinesAtTheFirstBetWithoutTouchingTheBalance) {
  SlotMachine m;
  buildTestMachine(m);
  // The first bet is the larger one, so RealBet 3 shows that the choice goes by position and not
  // by size.
  m.BetTable = {3, 1};
  m.rngType = RNGType::MersenneTwister;
  m.SimulationCount = 200;
  m.Gold = 10;
  m.Simulation();
  EXPECT_FLOAT_EQ(m.Gold, 10);
  EXPECT_EQ(m.resultTest.Line, 2);
  EXPECT_FLOAT_EQ(m.resultTest.RealBet, 3);
  ASSERT_EQ(m.resultTest.TestSymbols.size(), 9u);
  ASSERT_EQ(m.resultTest.TestLines.size(), 2u);
  float symbols = 0, lines = 0;
  for (const TestItem& t : m.resultTest.TestSymbols) symbols += t.WinGold;
  for (const TestItem& t : m.resultTest.TestLines) lines += t.WinGold;
  // Without a win the two sums below would match trivially as 0.
  EXPECT_GT(m.resultTest.GameWin, 0);
  // Each win is booked once under its symbol and once under its line, so both sums must equal the
  // total.
  EXPECT_FLOAT_EQ(symbols, m.resultTest.GameWin);
  EXPECT_FLOAT_EQ(lines, m.resultTest.GameWin);
}

// The shipped sample machine and the hand-built one: the two machines the
// lab's compiled rules are checked on.
void loadLabMachines(SlotMachine& sample, SlotMachine& test) {
  // An empty string means that the file was read. A failed ASSERT leaves this function but not its
  // caller, which is why the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(readMachineFile(LUMORA_ASSET_DIR "/machines/sample.json", sample), "");
  buildTestMachine(test);
}

// The payout lab's compiled rules must agree with CheckSpinWin on any grid.
TEST(FastEvaluator, AgreesWithCheckSpinWinOnRandomGrids) {
  SlotMachine sample, test;
  ASSERT_NO_FATAL_FAILURE(loadLabMachines(sample, test));
  for (SlotMachine* m : {&sample, &test}) {
    const FastEvaluator ev(*m);
    EXPECT_TRUE(ev.usesLineTable());
    // Any symbol that the reel can show, all equally likely, so that rare
    // combinations come up as often as common ones.
    m->CreateChoice();
    // A fixed seed gives the same grids on each run, so a failing grid number can be found again.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
      std::vector<std::int32_t> deck(static_cast<std::size_t>(m->ReelCount * m->RowCount));
      std::vector<std::uint8_t> grid(deck.size());
      for (std::size_t c = 0; c < deck.size(); ++c) {
        // Dividing the cell by the row count gives its reel: with three rows, cell 7 is on reel 2.
        const auto& ids = m->choice[c / static_cast<std::size_t>(m->RowCount)].IDs;
        deck[c] = ids[random() % ids.size()];
        // Copied before CheckSpinWin runs, because that call can turn cells of deck into wilds
        // while the evaluator must see the grid as drawn.
        grid[c] = static_cast<std::uint8_t>(deck[c]);
      }
      GameResult reference;
      reference.Line = static_cast<std::int32_t>(m->Lines.size());
      // At a bet of 1 the win is a whole number of reward units, which allows an exact comparison
      // with the evaluator's integer.
      reference.RealBet = 1;
      m->CheckSpinWin(deck, reference);
      std::int32_t freeSpins = 0;
      const std::uint64_t units = ev.evaluate(grid.data(), freeSpins, nullptr);
      ASSERT_EQ(static_cast<float>(units), reference.SpinWin) << m->name << " grid " << i;
      ASSERT_EQ(freeSpins, reference.NewFreeSpinCount) << m->name << " grid " << i;
    }
  }
}

// The lab's vector path draws from the same numbers as the scalar one and
// must count the same wins on every line.
TEST(FastEvaluator, VectorPathMatchesTheScalarPath) {
  SlotMachine sample, test;
  ASSERT_NO_FATAL_FAILURE(loadLabMachines(sample, test));
  for (SlotMachine* m : {&sample, &test}) {
    const FastEvaluator ev(*m);
    // The vector path needs a CPU feature; without it there is nothing to compare and the test
    // ends here.
    if (!ev.classDraw()) GTEST_SKIP() << "no byte shuffles on this CPU";
    const int cells = ev.reels() * ev.rows();
    auto counters = [&] {
      LabStats s;
      // One counter for each pair of line and outcome, starting at 0.
      s.lineOutcomes.assign(static_cast<std::size_t>(ev.lineCount()) * ev.outcomeCount(), 0);
      return s;
    };
    LabStats scalar = counters(), vector = counters();
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
      // Room for 16 cells, so both machines must have no more than that; five reels of three rows
      // use 15.
      std::uint32_t bits[16];
      std::uint8_t grid[16];
      for (int c = 0; c < cells; ++c) {
        bits[c] = static_cast<std::uint32_t>(random());
        const auto& reel = ev.reel(c / ev.rows());
        // Scales 32 random bits to a position from 0 to total - 1: with a total of 100, half the
        // range, 2^31, gives 50. The product needs 64 bits. evaluateClasses receives the raw bits
        // and has to arrive at the same symbols itself.
        grid[c] = reel.direct[(std::uint64_t{bits[c]} * reel.total) >> 32];
      }
      std::int32_t freeA = 0, freeB = 0;
      const std::uint64_t a = ev.evaluate(grid, freeA, &scalar);
      const std::uint64_t b = ev.evaluateClasses(bits, freeB, &vector);
      ASSERT_EQ(a, b) << m->name << " grid " << i;
      ASSERT_EQ(freeA, freeB) << m->name << " grid " << i;
    }
    // Equal totals could hide wins booked on the wrong line, so the counters are compared as well.
    EXPECT_EQ(scalar.lineOutcomes, vector.lineOutcomes) << m->name;
  }
}

}  // namespace
}  // namespace Kiro
