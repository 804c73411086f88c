/*
 * Runs the rules of a reel machine: table editing, bet and line selection, weighted drawing of the
 * grid, scoring and a bulk simulation. Start prepares the draw tables and opening bet, Spin takes
 * the stake, ApplyResult draws Deck and hands it out reel by reel, and CheckWin scores that Deck
 * and credits Gold. The grid is one flat list, reel after reel, so the cell at reel r and row y
 * sits at r * RowCount + y. CheckSpinWin writes only to the grid and result it is given, which
 * lets real play and Simulation share it. The on... hooks let a derived class follow each stage.
 */
#include "slot/slot_machine.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace Kiro {

namespace {

// A cell that names no symbol (a broken grid); it neither matches nor pays.
constexpr auto kNoType = static_cast<SymbolType>(-1);

// Text past 255 characters is cut off, since snprintf never writes beyond the buffer. The
// arguments pass through C varargs, so give it numbers or C strings, not std::string.
std::string format(const char* fmt, auto... args) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

}  // namespace

// This one generator serves both the InstanceRandom mode and the default engineRandomRange, so
// draws from either advance the same sequence.
SlotMachine::SlotMachine() : randomInstance(std::random_device{}()) {}

void SlotMachine::logError(const std::string& text) const {
  if (logger) {
    logger->error(text);
  } else {
    std::fprintf(stderr, "[error] %s\n", text.c_str());
  }
}

// ---- configuration editing -------------------------------------------------

void SlotMachine::SymbolInsert(std::int32_t ID) {
  // Tables are frozen once Start has set inPlay_. An ID equal to the size is allowed here and
  // appends, which is how SymbolAdd works; removal needs an ID below the size.
  if (inPlay_ || ID < 0 || ID > static_cast<std::int32_t>(Symbols.size())) return;
  auto it =
      Symbols.insert(Symbols.begin() + ID, Symbol("Noname", SymbolType::Normal, 0, "0,0,0,0,0"));
  // The hook gets a reference into the vector, valid only until the next insertion or removal
  // moves the elements.
  onSymbolInserted(*it);
}

std::int32_t SlotMachine::SymbolRemove(std::int32_t ID) {
  if (inPlay_ || ID < 0 || ID >= static_cast<std::int32_t>(Symbols.size())) return 0;
  Symbols.erase(Symbols.begin() + ID);
  return 1;
}

void SlotMachine::SymbolAdd() {
  SymbolInsert(static_cast<std::int32_t>(Symbols.size()));
}

std::int32_t SlotMachine::SymbolRemove() {
  // On an empty table this passes -1, which the range check turns into a return of 0, meaning
  // nothing was removed.
  return SymbolRemove(static_cast<std::int32_t>(Symbols.size()) - 1);
}

void SlotMachine::LineInsert(std::int32_t ID) {
  if (inPlay_ || ID < 0 || ID > static_cast<std::int32_t>(Lines.size())) return;
  Lines.insert(Lines.begin() + ID, Kiro::Line(0, 0, 0, 0, 0, "000000"));
}

std::int32_t SlotMachine::LineRemove(std::int32_t ID) {
  if (inPlay_ || ID < 0 || ID >= static_cast<std::int32_t>(Lines.size())) return 0;
  Lines.erase(Lines.begin() + ID);
  return 1;
}

void SlotMachine::LineAdd() {
  LineInsert(static_cast<std::int32_t>(Lines.size()));
}

std::int32_t SlotMachine::LineRemove() {
  return LineRemove(static_cast<std::int32_t>(Lines.size()) - 1);
}

void SlotMachine::BetInsert(std::int32_t ID) {
  if (inPlay_ || ID < 0 || ID > static_cast<std::int32_t>(BetTable.size())) return;
  BetTable.insert(BetTable.begin() + ID, 1.0f);
}

std::int32_t SlotMachine::BetRemove(std::int32_t ID) {
  if (inPlay_ || ID < 0 || ID >= static_cast<std::int32_t>(BetTable.size())) return 0;
  BetTable.erase(BetTable.begin() + ID);
  return 1;
}

void SlotMachine::BetAdd() {
  BetInsert(static_cast<std::int32_t>(BetTable.size()));
}

std::int32_t SlotMachine::BetRemove() {
  return BetRemove(static_cast<std::int32_t>(BetTable.size()) - 1);
}

void SlotMachine::SetReelCount(std::int32_t value) {
  // Out-of-range counts are clamped, not refused. The hook runs before RepositionSymbols, so a
  // derived class can adjust its reels before they are laid out.
  ReelCount = std::clamp(value, 3, kMaxReels);
  onReelCountChanged();
  RepositionSymbols();
}

void SlotMachine::SetRowCount(std::int32_t value) {
  RowCount = std::clamp(value, 3, 7);
  onRowCountChanged();
  RepositionSymbols();
}

void SlotMachine::SetSymbolSize(std::int32_t value) {
  SymbolSize = value;
  RepositionSymbols();
}

void SlotMachine::SetMarginSize(std::int32_t value) {
  MarginSize = value;
  RepositionSymbols();
}

std::vector<float> SlotMachine::ReelPositions(std::int32_t reelCount, std::int32_t step) {
  std::vector<float> xs;
  // Centres the reels on zero: 5 reels with a step of 100 start at 4 * 100 * -0.5 = -200 and end
  // at 200.
  float x = static_cast<float>((reelCount - 1) * step) * -0.5f;
  for (std::int32_t i = 0; i < reelCount; ++i, x += static_cast<float>(step)) xs.push_back(x);
  return xs;
}

std::vector<float> SlotMachine::SlotPositions(std::int32_t rowCount, std::int32_t step) {
  std::vector<float> ys;
  float y = static_cast<float>((rowCount - 1) * step) * -0.5f;
  // The <= yields one position more than there are rows. With 3 rows and a step of 100 the result
  // is -100, 0, 100 and 200, the last lying one step past the centred rows.
  for (std::int32_t k = 0; k <= rowCount; ++k, y += static_cast<float>(step)) ys.push_back(y);
  return ys;
}

// ---- bet and lines ----------------------------------------------------------

void SlotMachine::LineSet(std::int32_t value) {
  const auto count = static_cast<std::int32_t>(Lines.size());
  // The selection wraps at both ends, so a caller can step with Line + 1 or Line - 1. With 20
  // lines and LineMin 1, 21 becomes 1 and 0 becomes 20.
  Line = value;
  if (value > count) {
    Line = LineMin;
  } else if (value < LineMin) {
    Line = count;
  }
  TotalBet = RealBet * static_cast<float>(Line);
  onLinesSelected();
}

void SlotMachine::BetSet(std::int32_t value) {
  const auto count = static_cast<std::int32_t>(BetTable.size());
  // Wraps like LineSet, but over zero-based indices: in a table of 5 bets, 5 becomes 0 and -1
  // becomes 4.
  Bet = value;
  if (value >= count) {
    Bet = 0;
  } else if (value < 0) {
    Bet = count - 1;
  }
  // An empty table (a broken configuration) prices nothing instead of reading past it.
  RealBet = count > 0 ? BetTable[Bet] : 0.0f;
  TotalBet = RealBet * static_cast<float>(Line);
}

std::int32_t SlotMachine::GetSymbolIdxByType(SymbolType type) const {
  // The first entry in table order wins, so a second symbol of the same type is not found by this
  // lookup.
  for (std::size_t i = 0; i < Symbols.size(); ++i)
    if (Symbols[i].type == type) return static_cast<std::int32_t>(i);
  return -1;
}

const Symbol* SlotMachine::GetSymbolByType(SymbolType type) const {
  const std::int32_t idx = GetSymbolIdxByType(type);
  // The pointer refers to an element of Symbols and must not be kept across an insertion or
  // removal.
  return idx < 0 ? nullptr : &Symbols[idx];
}

// ---- validation and start ---------------------------------------------------

std::string SlotMachine::ConfigurationError() const {
  // The order of checks matters: the reel count is proven first because later loops use it to
  // index frequencies and line slots, and the row count before lines are compared with it. Callers
  // take any non-empty text as a failure.
  if (ReelCount < 3 || ReelCount > kMaxReels)
    return format("reel count %d is outside 3 to 10", ReelCount);
  if (RowCount < 3 || RowCount > 7) return format("row count %d is outside 3 to 7", RowCount);
  if (Symbols.empty()) return "the symbol table is empty";
  for (std::size_t s = 0; s < Symbols.size(); ++s)
    for (std::int32_t r = 0; r < ReelCount; ++r)
      if (Symbols[s].frequency[r] < 0)
        return format("symbol %zu has a negative frequency on reel %d", s, r);
  for (std::int32_t r = 0; r < ReelCount; ++r) {
    // Summed in 64 bits so that large frequencies cannot overflow before the limit is tested;
    // drawNumber takes the total as a 32-bit value. Negatives were rejected above, so a zero total
    // means every frequency on the reel is zero.
    std::int64_t total = 0;
    for (const Symbol& symbol : Symbols) total += symbol.frequency[r];
    if (total == 0) return format("reel %d has no symbol with a non-zero frequency", r);
    if (total > std::numeric_limits<std::int32_t>::max())
      return format("the frequencies of reel %d add up to more than 2147483647", r);
  }
  if (Lines.empty()) return "the line table is empty";
  for (std::size_t l = 0; l < Lines.size(); ++l)
    for (std::int32_t r = 0; r < ReelCount; ++r)
      if (Lines[l].Slots[r] < 0 || Lines[l].Slots[r] >= RowCount)
        return format("line %zu has row %d on reel %d, outside 0 to %d", l, Lines[l].Slots[r], r,
                      RowCount - 1);
  // CheckSpinWin overwrites a WildFC reel with the index of the Wild symbol; without one it would
  // write -1, and those cells would match nothing.
  if (GetSymbolIdxByType(SymbolType::WildFC) >= 0 && GetSymbolIdxByType(SymbolType::Wild) < 0)
    return "the machine has a WildFC symbol but no Wild symbol";
  if (BetTable.empty()) return "the bet table is empty";
  if (LineMin < 1 || LineMin > static_cast<std::int32_t>(Lines.size()))
    return format("LineMin %d is outside 1 to %zu", LineMin, Lines.size());
  return "";
}

bool SlotMachine::Start() {
  // The tables are built before the configuration is checked, so CreateChoice has to cope with bad
  // reel counts itself.
  CreateChoice();
  SymbolSizePlusMargin = static_cast<float>(SymbolSize + MarginSize);
  DampingHeight = static_cast<float>(SymbolSize) * 0.4f;
  onStarting();
  // LineSet still multiplies by the previous RealBet; BetSet then recomputes TotalBet from the new
  // bet and the line count chosen here.
  LineSet(LineMin);
  BetSet(0);
  onStarted();
  gameResult.ResetGame();
  // Set even when the check below fails, so a machine that returns false also refuses table edits.
  inPlay_ = true;
  const std::string error = ConfigurationError();
  if (!error.empty()) {
    logError("Machine \"" + name + "\" has a broken configuration: " + error);
    return false;
  }
  return true;
}

// ---- spinning ---------------------------------------------------------------

// A free spin charges nothing, so it needs no gold: a series goes on when
// the balance has fallen below the total bet.
bool SlotMachine::Spinable() const {
  return (TotalBet <= Gold || gameResult.InFreeSpin()) && !InSpin && !InResult;
}

SlotReturnCode SlotMachine::Spin() {
  if (InSpin) return SlotReturnCode::InSpin;
  if (const std::string error = ConfigurationError(); !error.empty()) {
    logError("Machine \"" + name + "\" refuses to spin: " + error);
    return SlotReturnCode::InvalidConfiguration;
  }
  if (Gold < TotalBet && !gameResult.InFreeSpin()) return SlotReturnCode::NoGold;
  // Line count and bet are copied into the result, and CheckSpinWin scores from these copies.
  // Changing the selection while the reels turn therefore does not alter what this spin pays.
  gameResult.Line = Line;
  gameResult.RealBet = BetTable[Bet];
  gameResult.Spin();
  // GameWin is cleared only outside a free-spin series, so during one it keeps adding up the wins
  // of successive spins.
  if (gameResult.FreeSpinCount == 0) {
    gameResult.GameWin = 0;
    Gold -= TotalBet;
  }
  // Clears the flags CheckWin set for the previous spin, so its splashes are not carried into this
  // one.
  SplashCount.fill(0);
  onSpinStarted();
  SpinAge = 0;
  ActiveReel = -1;
  InSpin = true;
  return SlotReturnCode::Success;
}

void SlotMachine::CreateChoice() {
  // A negative reel count gives no tables, and reels from kMaxReels on keep an empty one, so
  // frequencies are not read past the supported reels.
  choice.assign(static_cast<std::size_t>(std::max(ReelCount, 0)), KiroChoice{});
  for (std::int32_t r = 0; r < ReelCount; ++r) {
    KiroChoice& table = choice[r];
    table.Clear();
    if (r >= kMaxReels) continue;
    for (std::size_t s = 0; s < Symbols.size(); ++s)
      table.Add(static_cast<std::int32_t>(s), Symbols[s].frequency[r]);
  }
}

std::int32_t SlotMachine::engineRandomRange(std::int32_t minInclusive, std::int32_t maxExclusive) {
  // The distribution includes both ends, hence the - 1. The range must hold at least one number;
  // drawNumber ensures this by rejecting totals of zero or less.
  return std::uniform_int_distribution<std::int32_t>(minInclusive,
                                                     maxExclusive - 1)(randomInstance);
}

std::int32_t SlotMachine::drawNumber(std::int32_t total) {
  // An empty table draws -1 (an unknown symbol) instead of an empty range.
  if (total <= 0) return -1;
  switch (rngType) {
    case RNGType::EngineRandom:
      return engineRandomRange(0, total);
    case RNGType::InstanceRandom:
      return std::uniform_int_distribution<std::int32_t>(0, total - 1)(randomInstance);
    case RNGType::MersenneTwister:
      return randomMersenneTwister.RandomRange(0, total - 1);
  }
  return -1;
}

std::vector<std::int32_t> SlotMachine::GetDeck() {
  // This notices only a changed reel count. After frequencies are edited CreateChoice must be
  // called explicitly, as Start and Simulation do.
  if (static_cast<std::int32_t>(choice.size()) != ReelCount) CreateChoice();
  std::vector<std::int32_t> deck;
  deck.reserve(static_cast<std::size_t>(ReelCount * RowCount));
  for (std::int32_t r = 0; r < ReelCount; ++r) {
    const KiroChoice& table = choice[r];
    // Each cell is drawn on its own and nothing is removed from the table, so a symbol can appear
    // several times on one reel.
    for (std::int32_t y = 0; y < RowCount; ++y)
      deck.push_back(table.Choice(drawNumber(table.ValueTotal)));
  }
  return deck;
}

SymbolType SlotMachine::typeOf(std::int32_t idx) const {
  return validIdx(idx) ? Symbols[idx].type : kNoType;
}

void SlotMachine::ApplyResult() {
  Deck = GetDeck();
  std::int32_t scatters = 0, bonuses = 0;
  for (std::int32_t r = 0; r < ReelCount; ++r) {
    std::vector<std::int32_t> values(Deck.begin() + r * RowCount,
                                     Deck.begin() + (r + 1) * RowCount);
    // Judged before this reel's own symbols are counted, so only earlier reels matter. With
    // scatters on reels 0 and 2, reels 3 and 4 get the long travel. Taking the maximum means one
    // scatter plus one bonus is not enough.
    const bool longTravel = std::max(scatters, bonuses) >= 2;
    for (std::int32_t v : values) {
      if (typeOf(v) == SymbolType::Scatter) ++scatters;
      if (typeOf(v) == SymbolType::Bonus) ++bonuses;
    }
    onReelResult(r, values, longTravel);
  }
}

GameResult& SlotMachine::CheckSpinWin(std::vector<std::int32_t>& iDeck, GameResult& result) const {
  const std::int32_t R = ReelCount;
  const std::int32_t rows = RowCount;
  // A short grid reads its missing cells as empty instead of past its end.
  auto cell = [&](std::int32_t r, std::int32_t y) -> std::int32_t {
    if (y < 0 || y >= rows) return -1;
    const std::size_t at = static_cast<std::size_t>(r * rows + y);
    return at < iDeck.size() ? iDeck[at] : -1;
  };

  // Expansion comes before any scoring and changes the caller's grid. A single WildFC turns its
  // whole reel into Wild, so scatters on that reel are gone when they are counted further down.
  const std::int32_t wild = GetSymbolIdxByType(SymbolType::Wild);
  for (std::int32_t r = 0; r < R; ++r) {
    for (std::int32_t y = 0; y < rows; ++y) {
      if (typeOf(cell(r, y)) != SymbolType::WildFC) continue;
      for (std::int32_t k = 0; k < rows; ++k) {
        const std::size_t at = static_cast<std::size_t>(r * rows + k);
        if (at < iDeck.size()) iDeck[at] = wild;
      }
      break;
    }
  }

  result.ResetSpin();
  const auto lineCount =
      std::min<std::int32_t>(result.Line, static_cast<std::int32_t>(Lines.size()));
  for (std::int32_t l = 0; l < lineCount; ++l) {
    const Kiro::Line& L = Lines[l];
    std::array<std::int32_t, kMaxReels> sym{};
    for (std::int32_t r = 0; r < R; ++r) sym[r] = cell(r, L.Slots[r]);

    // Leading wilds are counted without fixing the paying symbol; the first other cell fixes it.
    // Cells of wild, 4, 4, wild, 7 give paying = 4 and a stop at i = 4, so matches is 4 and the
    // reward is reward[3].
    std::int32_t paying = -1;
    bool started = false;
    std::int32_t i = 0;
    for (; i < R; ++i) {
      const bool wildCell = isLineWild(typeOf(sym[i]));
      if (!started) {
        if (!wildCell) {
          paying = sym[i];
          started = true;
        }
      } else if (sym[i] != paying && !wildCell) {
        break;
      }
    }
    const std::int32_t matches = i;
    // A line made only of wilds never starts and pays nothing. The type test also drops lines led
    // by scatters, bonuses or unknown cells, which keeps an index of -1 out of the Symbols lookup
    // below.
    if (!started || typeOf(paying) != SymbolType::Normal) continue;
    const std::int32_t reward = Symbols[paying].reward[matches - 1];
    if (reward == 0) continue;

    float win = result.RealBet * static_cast<float>(reward);
    std::int32_t x2 = 0, x3 = 0;
    for (std::int32_t r = 0; r < R; ++r) {
      const SymbolType t = typeOf(sym[r]);
      if (t == SymbolType::Wild2X) ++x2;
      if (t == SymbolType::Wild3X) ++x3;
    }
    // The multipliers do not combine freely: any Wild3X gives 3 whatever else is there, otherwise
    // two or more Wild2X give 4 and one gives 2. A bet of 0.5 with reward 20 wins 10, or 20 with
    // one Wild2X.
    if (x3 > 0) {
      win *= 3;
    } else if (x2 >= 2) {
      win *= 4;
    } else if (x2 == 1) {
      win *= 2;
    }

    result.Wins.push_back(WinItem{l, paying, matches, win});
    result.SpinWin += win;
    // Simulation fills these lists for its own result; when either is empty the statistics are
    // skipped.
    if (!result.TestSymbols.empty() && !result.TestLines.empty()) {
      if (paying < static_cast<std::int32_t>(result.TestSymbols.size())) {
        result.TestSymbols[paying].Hit += 1;
        result.TestSymbols[paying].WinGold += win;
      }
      if (l < static_cast<std::int32_t>(result.TestLines.size())) {
        result.TestLines[l].Hit += 1;
        result.TestLines[l].WinGold += win;
      }
    }
  }

  result.GameWin += result.SpinWin;
  // Asked before the counters below change, so it reflects the state the spin was played in, not
  // free spins it has just won.
  if (result.InFreeSpin()) {
    result.FreeSpinTotalWins += result.SpinWin;
    result.FreeSpinAccumWins += result.SpinWin;
  }

  const std::int32_t n = GetResultSymbolCount(iDeck, SymbolType::Scatter);
  if (n >= 3 && n <= R) {
    const Symbol* scatter = GetSymbolByType(SymbolType::Scatter);
    // For a scatter the reward table holds numbers of free spins, not pay: three scatters read
    // reward[2]. At least three were counted, so the symbol lookup cannot return null.
    result.NewFreeSpinCount = scatter->reward[n - 1];
    result.FreeSpinAccumCount += result.NewFreeSpinCount;
  }

  result.FreeSpinTotalCount += result.NewFreeSpinCount;
  // The spin that wins the series is counted too. A first award of 10 gives a total of 10 and a
  // count of 1, so the count reaches 11 after ten free spins, and CheckWin reads a count above the
  // total as the end.
  if (result.FreeSpinTotalCount > 0) result.FreeSpinCount += 1;
  return result;
}

std::int32_t SlotMachine::GetResultSymbolCount(const std::vector<std::int32_t>& iDeck,
                                               SymbolType eSymbol) const {
  std::int32_t count = 0;
  for (std::int32_t idx : iDeck)
    if (typeOf(idx) == eSymbol) ++count;
  return count;
}

void SlotMachine::CheckWin() {
  CheckSpinWin(Deck, gameResult);
  WinOffset = 0;
  WinShowAge = 0;
  Gold += gameResult.SpinWin;
  // Despite the flag's name the test is a match across every reel, so a machine with 7 reels needs
  // 7.
  for (const WinItem& win : gameResult.Wins)
    if (win.Matches == ReelCount) SplashCount[static_cast<int>(SplashType::FiveInRow)] = 1;
  if (gameResult.SpinWin > 0.001f) SplashCount[static_cast<int>(SplashType::Line)] = 1;
  if (gameResult.NewFreeSpinCount >= 1) SplashCount[static_cast<int>(SplashType::FreeSpin)] = 1;
  if (gameResult.FreeSpinTotalCount >= 1 &&
      gameResult.FreeSpinCount > gameResult.FreeSpinTotalCount)
    SplashCount[static_cast<int>(SplashType::FreeSpinEnd)] = 1;
  SplashActive = 0;
  // Spinable stays false while this is set, so the result can be shown before another spin is
  // offered.
  InResult = true;
}

void SlotMachine::Simulation() {
  if (const std::string error = ConfigurationError(); !error.empty()) {
    logError("Machine \"" + name + "\" cannot be simulated: " + error);
    return;
  }
  CreateChoice();
  // Works on its own result, leaving Gold, Deck and gameResult alone, though it draws from the
  // same random generators as real play. Every line is played at the first bet in the table.
  resultTest = GameResult{};
  resultTest.ResetGame();
  resultTest.Line = static_cast<std::int32_t>(Lines.size());
  resultTest.RealBet = BetTable[0];
  for (std::size_t s = 0; s < Symbols.size(); ++s)
    resultTest.TestSymbols.push_back(TestItem{static_cast<std::int32_t>(s), 0, 0, 0});
  for (std::size_t l = 0; l < Lines.size(); ++l)
    resultTest.TestLines.push_back(TestItem{static_cast<std::int32_t>(l), 0, 0, 0});
  for (std::int32_t i = 0; i < SimulationCount; ++i) {
    resultTest.Spin();
    std::vector<std::int32_t> deck = GetDeck();
    CheckSpinWin(deck, resultTest);
  }
}

}  // namespace Kiro
