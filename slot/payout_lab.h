#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "slot/slot_machine.h"

namespace Kiro {

// Generators of the payout lab. Each worker thread owns one stream.
enum class LabGenerator {
  // xoshiro256**, one stream per thread 2^128 draws apart (jump).
  Xoshiro256,
  // The reference MT19937 (not the kit's shared one), seeded per thread with
  // init_by_array(seed, thread); cells drawn as RandomRange does.
  MT19937,
};

// Win-distribution buckets, as multiples of the game's total bet.
inline constexpr std::array<std::uint64_t, 10> kLabBucketEdges{1,  2,   5,   10,  20,
                                                               50, 100, 200, 500, 1000};
inline constexpr std::size_t kLabBuckets = 12;  // no win, (0,1), [1,2) … [500,1000), 1000 and more

// Counters of simulated spins. Wins are counted in units of the bet per line,
// so that sums are exact integers.
struct LabStats {
  std::uint64_t spins = 0;
  std::uint64_t chargedSpins = 0;  // one per game: a paid spin and the free spins it led to
  std::uint64_t winningSpins = 0;
  std::uint64_t seriesTriggered = 0;
  std::uint64_t freeSpinsAwarded = 0;
  std::uint64_t freeSpinsPlayed = 0;
  std::uint64_t totalWinUnits = 0;
  std::uint64_t freeSpinWinUnits = 0;
  std::uint64_t maxGameUnits = 0;
  double sumGameSquares = 0;
  std::array<std::uint64_t, kLabBuckets> distribution{};
  std::vector<std::uint64_t> symbolHits, symbolWinUnits, lineHits, lineWinUnits;
  // While spinning: hits per line and outcome (see FastEvaluator::fold).
  std::vector<std::uint64_t> lineOutcomes;

  void merge(const LabStats& other);
};

// The figures a report shows, derived from merged counters.
struct LabSummary {
  double realBet = 0;
  int lines = 0;
  double totalBet = 0;
  double totalWin = 0;
  double rtp = 0;
  double rtpCiLow = 0, rtpCiHigh = 0;  // 95 %
  double hitRate = 0;                  // winning spins per spin
  double freeSpinTriggerRate = 0;      // series per charged game
  double meanSeriesWin = 0;
  double gameWinStdDev = 0;  // coins per charged game
  double largestWin = 0;     // coins, one game
};

// The kit's evaluation rules compiled for speed: a lookup table per reel for
// drawing and, where it fits, one table of every line's outcome indexed by
// its symbols. Results match SlotMachine::CheckSpinWin exactly.
class FastEvaluator {
 public:
  explicit FastEvaluator(const SlotMachine& machine);

  int reels() const { return reels_; }
  int rows() const { return rows_; }
  int lineCount() const { return static_cast<int>(lines_); }
  int symbolCount() const { return symbols_; }
  bool usesLineTable() const { return !table8_.empty() || !table16_.empty(); }

  // Evaluates a grid (symbol indices, reel-major, each a symbol its reel can
  // show: full-column wilds are looked for only where they are weighted) and returns the spin's win
  // in units; the free spins awarded go to newFreeSpins. Counts hits when stats is given.
  std::uint64_t evaluate(std::uint8_t* grid, std::int32_t& newFreeSpins, LabStats* stats) const {
    return evaluate_(*this, grid, newFreeSpins, stats);
  }

  template <class DrawCell>
  void draw(std::uint8_t* grid, DrawCell&& drawCell) const {
    for (int r = 0; r < reels_; ++r)
      for (int y = 0; y < rows_; ++y) grid[r * rows_ + y] = drawCell(reelTables_[r]);
  }

  struct Reel {
    std::uint32_t total = 0;
    std::vector<std::uint8_t> direct;       // number → symbol, when small enough
    std::vector<std::uint32_t> cumulative;  // else upper bounds per symbol
    std::vector<std::uint8_t> ids;
  };
  const Reel& reel(int r) const { return reelTables_[r]; }
  // Per cell: its reel's weight total and number → symbol table, when every
  // reel has such a table (weights adding up to 65536 at most).
  bool directDraw() const { return !cellDirect_.empty(); }
  // Whether evaluateClasses serves (table look-ups, direct draws, a CPU with
  // byte shuffles).
  bool classDraw() const { return evaluateClasses_ != nullptr; }
  // Draws a grid from one 32-bit random number per cell (the high half of
  // number × total picks the weight, as drawDirect does) and evaluates it.
  std::uint64_t evaluateClasses(const std::uint32_t* bits, std::int32_t& newFreeSpins,
                                LabStats* stats) const {
    return evaluateClasses_(*this, bits, newFreeSpins, stats);
  }
  const std::uint32_t* cellTotals() const { return cellTotal_.data(); }
  const std::uint8_t* const* cellTables() const { return cellDirect_.data(); }

  // Outcomes a line can have (index 0: no win); LabStats::lineOutcomes holds
  // lines × outcomeCount() counters.
  std::size_t outcomeCount() const { return outcomes_.size(); }
  // Moves the per-outcome counters into the per-line and per-symbol figures.
  void fold(LabStats& stats) const;
  std::uint8_t symbolAt(const Reel& reel, std::uint32_t n) const {
    if (!reel.direct.empty()) return reel.direct[n];
    return symbolAtSlow(reel, n);
  }

 private:
  using EvaluateFn = std::uint64_t (*)(const FastEvaluator&, std::uint8_t*, std::int32_t&,
                                       LabStats*);
  struct Outcome {
    std::uint32_t units = 0;
    std::uint8_t paying = 0;
  };

  template <int R, class Entry>
  static std::uint64_t evaluateTable(const FastEvaluator& ev, std::uint8_t* grid,
                                     std::int32_t& newFreeSpins, LabStats* stats);
  static std::uint64_t evaluateScan(const FastEvaluator& ev, std::uint8_t* grid,
                                    std::int32_t& newFreeSpins, LabStats* stats);
  template <class Entry>
  EvaluateFn pickTable() const;
  using EvaluateClassesFn = std::uint64_t (*)(const FastEvaluator&, const std::uint32_t*,
                                              std::int32_t&, LabStats*);
  template <class Entry>
  __attribute__((target("ssse3"))) static std::uint64_t evaluateClassesSsse3(
      const FastEvaluator& ev, const std::uint32_t* bits, std::int32_t& newFreeSpins,
      LabStats* stats);
  std::uint8_t symbolAtSlow(const Reel& reel, std::uint32_t n) const;
  std::uint32_t scanLine(const std::uint8_t* sym, std::uint8_t& paying) const;
  void convertFullColumns(std::uint8_t* grid) const;
  std::int32_t freeSpinsOf(const std::uint8_t* grid) const;

  int reels_ = 0, rows_ = 0, symbols_ = 0;
  std::size_t lines_ = 0;
  std::vector<Reel> reelTables_;
  std::vector<std::uint8_t> type_;     // SymbolType per symbol
  std::vector<std::uint32_t> reward_;  // symbols × 10
  std::vector<std::uint8_t> scatter_;  // 1 for a scatter symbol
  std::uint8_t wild_ = 0;
  bool hasFullColumn_ = false;
  std::vector<std::uint8_t> lineCells_;  // lines × reels cell indices
  // Symbols that a line cannot tell apart share a class (all scatters, bonus
  // symbols and full-column wilds block alike). A line is looked up in two
  // steps small enough for the first-level cache: its first split_ reels give
  // a scan state (paying class, where the run ended, wild multipliers seen),
  // and that state with the remaining reels gives the outcome.
  int split_ = 0;
  std::uint32_t suffixSize_ = 0;
  std::vector<std::uint32_t> keyOf_;   // reels × symbols: class × classes^(reel within its part)
  std::vector<std::uint16_t> prefix_;  // prefix key → state
  std::vector<std::uint8_t> table8_;   // state × suffixSize_ + suffix key → outcome
  std::vector<std::uint16_t> table16_;
  std::vector<std::uint16_t> units_;      // the same index → the outcome's units
  std::vector<Outcome> outcomes_;         // index 0: no win
  std::vector<std::int32_t> freeSpins_;   // by scatter count
  std::vector<std::uint8_t> fullColumn_;  // 1 for a full-column wild symbol
  std::vector<int> fullColumnReels_;      // reels where one can land
  std::vector<std::uint32_t> cellTotal_;
  std::vector<const std::uint8_t*> cellDirect_;
  std::uint8_t scatterClass_ = 0xff, fullColumnClass_ = 0xff, wildClass_ = 0;
  std::uint64_t wildColumn_ = 0;                        // a column of plain wilds, a byte per row
  std::vector<std::vector<std::uint8_t>> classDirect_;  // per reel: number → class
  std::vector<const std::uint8_t*> cellClassTable_;
  std::vector<std::uint16_t> classPower_;  // per reel: classes^(reel within its part)
  std::vector<std::uint8_t> lineRows_;     // 16-line chunks × reels × 16: each line's row
  EvaluateFn evaluate_ = nullptr;
  EvaluateClassesFn evaluateClasses_ = nullptr;
};

// Runs simulated spins across threads and keeps their counters apart until asked.
class PayoutLab {
 public:
  PayoutLab(const SlotMachine& machine, LabGenerator generator, std::uint64_t seed, int threads);
  ~PayoutLab();

  // Runs spins more spins, split over the threads; progress (if given) is
  // called on this thread about ten times a second with the spins done so far.
  void run(std::uint64_t spins, const std::function<void(std::uint64_t)>& progress = {});

  LabStats stats() const;
  LabSummary summary() const;
  static LabSummary summarize(const LabStats& stats, double realBet, int lines);
  int threads() const { return static_cast<int>(workers_.size()); }
  const FastEvaluator& evaluator() const { return evaluator_; }

  struct Worker;

 private:
  FastEvaluator evaluator_;
  LabGenerator generator_;
  double realBet_;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace Kiro
