/*
 * Plays large numbers of slot machine spins at speed and sums up what they pay. FastEvaluator
 * turns a machine into look-up tables: the symbols of a line form a prefix key and a suffix key,
 * and together these find the line's win. PayoutLab gives each worker thread its own generators
 * and counters and splits the spins among them; stats() merges copies of the counters and
 * summarize() derives the rates. Wins are counted in whole units of one line's bet and become
 * money in the summary. Results must be read between runs, since the workers write their counters
 * without locks.
 */
#include "slot/payout_lab.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace Kiro {

namespace {

// Upper limit, 4194304 entries, for the key tables. Machines that would need more are evaluated
// line by line in evaluateScan.
constexpr std::size_t kMaxLineTable = std::size_t{1} << 22;
// Reels whose weights add up to 65536 or less get a table with one entry per unit of weight;
// heavier reels keep just their cumulative weights.
constexpr std::uint32_t kMaxDirect = 1u << 16;

// Advances x itself, so repeated calls give successive words. The mixing is one-to-one, which
// means that four successive words cannot all be zero, a state Xoshiro256 could not leave.
std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

struct Xoshiro256 {
  std::uint64_t s[4];

  explicit Xoshiro256(std::uint64_t seed) {
    for (auto& word : s) word = splitmix64(seed);
  }
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t operator()() {
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    // Taken before s[1] changes. The steps below build on one another, so their order is part of
    // the sequence.
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }
  // 2^128 steps ahead: streams of different threads never overlap.
  void jump() {
    static constexpr std::uint64_t kJump[] = {0x180ec6d33cfd0aba, 0xd5a61266f0c9392c,
                                              0xa9582618e03fc9aa, 0x39abdc4529b1661c};
    // Collects the XOR of the states met at the set bits while stepping 256 times, then installs
    // it as the new state. The outputs of these steps are dropped.
    std::uint64_t t[4] = {0, 0, 0, 0};
    for (std::uint64_t word : kJump)
      for (int b = 0; b < 64; ++b) {
        if (word & (std::uint64_t{1} << b))
          for (int i = 0; i < 4; ++i) t[i] ^= s[i];
        (*this)();
      }
    for (int i = 0; i < 4; ++i) s[i] = t[i];
  }
};

// The random numbers of a grid first, two cells per 64-bit draw, then the
// table look-ups: the two chains overlap instead of alternating. The high half
// of the multiply picks the weight (bias below total / 2^32).
void drawDirect(const FastEvaluator& ev, Xoshiro256& gen, std::uint8_t* grid) {
  const int cells = ev.reels() * ev.rows();
  // One element is spare: with an odd count such as 15, the last draw also writes bits[15], which
  // no cell reads.
  std::uint32_t bits[kMaxReels * 7 + 1];
  for (int c = 0; c < cells; c += 2) {
    const std::uint64_t x = gen();
    bits[c] = static_cast<std::uint32_t>(x);
    bits[c + 1] = static_cast<std::uint32_t>(x >> 32);
  }
  const std::uint32_t* totals = ev.cellTotals();
  const std::uint8_t* const* tables = ev.cellTables();
  // The shifted product stays below the total: with a total of 10, bits of 0x80000000 give index
  // 5.
  for (int c = 0; c < cells; ++c) grid[c] = tables[c][(std::uint64_t{bits[c]} * totals[c]) >> 32];
}

// Bucket 0 is for games that won nothing. The edges are multiples of the game's bet of one unit
// per line, and a win equal to an edge belongs to the next bucket. What lies beyond the edges goes
// to the last bucket.
std::size_t bucketOf(std::uint64_t units, int lines) {
  if (units == 0) return 0;
  for (std::size_t i = 0; i < kLabBucketEdges.size(); ++i)
    if (units < kLabBucketEdges[i] * static_cast<std::uint64_t>(lines)) return i + 1;
  return kLabBuckets - 1;
}

}  // namespace

// Adding into an empty LabStats works because the vectors grow to the size of the other side.
// Counters add up, while the largest game is a maximum.
void LabStats::merge(const LabStats& o) {
  spins += o.spins;
  chargedSpins += o.chargedSpins;
  winningSpins += o.winningSpins;
  seriesTriggered += o.seriesTriggered;
  freeSpinsAwarded += o.freeSpinsAwarded;
  freeSpinsPlayed += o.freeSpinsPlayed;
  totalWinUnits += o.totalWinUnits;
  freeSpinWinUnits += o.freeSpinWinUnits;
  maxGameUnits = std::max(maxGameUnits, o.maxGameUnits);
  sumGameSquares += o.sumGameSquares;
  for (std::size_t i = 0; i < distribution.size(); ++i) distribution[i] += o.distribution[i];
  auto add = [](std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    if (a.size() < b.size()) a.resize(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) a[i] += b[i];
  };
  add(symbolHits, o.symbolHits);
  add(symbolWinUnits, o.symbolWinUnits);
  add(lineHits, o.lineHits);
  add(lineWinUnits, o.lineWinUnits);
  add(lineOutcomes, o.lineOutcomes);
}

// ---- FastEvaluator ----------------------------------------------------------

FastEvaluator::FastEvaluator(const SlotMachine& machine)
    : reels_(machine.ReelCount),
      rows_(machine.RowCount),
      symbols_(static_cast<int>(machine.Symbols.size())),
      lines_(machine.Lines.size()) {
  // The constructor prepares the plain data first, then tries for the line tables and last for the
  // vector path. An early return leaves a complete evaluator of a slower kind.
  for (const Symbol& symbol : machine.Symbols) {
    type_.push_back(static_cast<std::uint8_t>(symbol.type));
    scatter_.push_back(symbol.type == SymbolType::Scatter ? 1 : 0);
    // Rewards lie flat, kMaxReels per symbol, so the pay for a run of n is found at symbol *
    // kMaxReels + n - 1.
    for (std::int32_t reward : symbol.reward) reward_.push_back(static_cast<std::uint32_t>(reward));
  }
  const std::int32_t wild = machine.GetSymbolIdxByType(SymbolType::Wild);
  // A missing Wild becomes 0. The value is used when a full-column wild fills its reel.
  wild_ = static_cast<std::uint8_t>(std::max(wild, 0));
  hasFullColumn_ = machine.GetSymbolIdxByType(SymbolType::WildFC) >= 0;

  // Symbols of weight 0 are left out, so the cumulative weights rise strictly. Weights 2, 0, 3
  // give ids {0, 2}, cumulative {2, 5} and direct {0, 0, 2, 2, 2}.
  for (int r = 0; r < reels_; ++r) {
    Reel table;
    std::uint32_t total = 0;
    for (int s = 0; s < symbols_; ++s) {
      const auto f = static_cast<std::uint32_t>(machine.Symbols[s].frequency[r]);
      if (f == 0) continue;
      total += f;
      table.ids.push_back(static_cast<std::uint8_t>(s));
      table.cumulative.push_back(total);
    }
    table.total = total;
    if (total <= kMaxDirect) {
      table.direct.reserve(total);
      for (std::size_t i = 0; i < table.ids.size(); ++i)
        while (table.direct.size() < table.cumulative[i]) table.direct.push_back(table.ids[i]);
    }
    reelTables_.push_back(std::move(table));
  }

  // One reel without a direct table rules out direct drawing for the whole machine. The pointers
  // are taken after the last reel table is stored, and those tables must not change afterwards.
  bool direct = true;
  for (const Reel& table : reelTables_) direct = direct && !table.direct.empty();
  if (direct)
    for (int r = 0; r < reels_; ++r)
      for (int y = 0; y < rows_; ++y) {
        cellTotal_.push_back(reelTables_[r].total);
        cellDirect_.push_back(reelTables_[r].direct.data());
      }
  for (const Symbol& symbol : machine.Symbols)
    fullColumn_.push_back(symbol.type == SymbolType::WildFC ? 1 : 0);
  // Lists the reels on which a full-column wild has weight, so the conversion need not look at the
  // others.
  for (int r = 0; r < reels_; ++r)
    for (int s = 0; s < symbols_; ++s)
      if (fullColumn_[s] && machine.Symbols[s].frequency[r] > 0) {
        fullColumnReels_.push_back(r);
        break;
      }

  // Cells are numbered column by column: with 3 rows, row 1 of reel 2 is cell 7.
  for (const Kiro::Line& line : machine.Lines)
    for (int r = 0; r < reels_; ++r)
      lineCells_.push_back(static_cast<std::uint8_t>(r * rows_ + line.Slots[r]));

  const int cells = reels_ * rows_;
  // Indexed by the number of scatters in the grid, which can be as high as the number of cells.
  // Counts below 3 or above the reel count keep 0; three scatters award reward[2].
  freeSpins_.assign(static_cast<std::size_t>(cells + 1), 0);
  if (const Symbol* scatter = machine.GetSymbolByType(SymbolType::Scatter))
    for (int n = 3; n <= reels_ && n <= cells; ++n) freeSpins_[n] = scatter->reward[n - 1];

  // Classes: each normal symbol its own; one per wild kind; one for the
  // scatters and one for the full-column wilds (so that a grid of classes
  // still tells them); one for the rest.
  std::vector<std::uint8_t> classOf(static_cast<std::size_t>(symbols_));
  // Sharing classes shrinks the tables. Normal, Wild, Normal, Scatter, Scatter become classes 0,
  // 1, 2, 3, 3, and the first symbol of a class represents it.
  std::vector<std::uint8_t> representative;
  int wildClass[3] = {-1, -1, -1}, scatterClass = -1, fullColumnClass = -1, blocker = -1;
  for (int s = 0; s < symbols_; ++s) {
    const auto t = machine.Symbols[s].type;
    int* shared = t == SymbolType::Wild      ? &wildClass[0]
                  : t == SymbolType::Wild2X  ? &wildClass[1]
                  : t == SymbolType::Wild3X  ? &wildClass[2]
                  : t == SymbolType::Scatter ? &scatterClass
                  : t == SymbolType::WildFC  ? &fullColumnClass
                  : t == SymbolType::Normal  ? nullptr
                                             : &blocker;
    if (shared && *shared >= 0) {
      classOf[s] = static_cast<std::uint8_t>(*shared);
      continue;
    }
    classOf[s] = static_cast<std::uint8_t>(representative.size());
    if (shared) *shared = static_cast<int>(representative.size());
    representative.push_back(static_cast<std::uint8_t>(s));
  }
  const std::size_t classes = representative.size();

  const auto C = static_cast<std::uint64_t>(classes);
  // The first half takes the extra reel, so 5 reels split into 3 and 2. With 12 classes that makes
  // 1728 prefixes and 144 suffixes in place of 248832 whole lines.
  split_ = (reels_ + 1) / 2;
  std::uint64_t prefixSize = 1, suffixSize = 1;
  for (int r = 0; r < reels_; ++r) (r < split_ ? prefixSize : suffixSize) *= C;
  if (reels_ < 3 || reels_ > kMaxReels || prefixSize > kMaxLineTable ||
      suffixSize > kMaxLineTable) {
    evaluate_ = &FastEvaluator::evaluateScan;
    return;
  }
  suffixSize_ = static_cast<std::uint32_t>(suffixSize);
  keyOf_.assign(static_cast<std::size_t>(reels_ * symbols_), 0);
  // A key is a number in base C with the reels' classes as digits, and the suffix starts again at
  // power 1. With 12 classes and 5 reels the powers are 1, 12, 144 and then 1, 12.
  for (int r = 0; r < reels_; ++r) {
    std::uint32_t power = 1;
    for (int k = r < split_ ? 0 : split_; k < r; ++k) power *= static_cast<std::uint32_t>(C);
    for (int s = 0; s < symbols_; ++s) keyOf_[r * symbols_ + s] = classOf[s] * power;
  }
  // Undoes a key, lowest digit first, into one representative symbol per reel.
  auto decode = [&](std::uint64_t key, int count, std::uint8_t* out) {
    for (int r = 0; r < count; ++r) {
      out[r] = representative[key % C];
      key /= C;
    }
  };

  // The scan state after the prefix; two prefixes with the same state end
  // every line alike.
  std::map<std::array<int, 4>, std::uint16_t> stateIds;
  std::vector<std::array<std::uint8_t, kMaxReels>> statePrefix;
  prefix_.assign(prefixSize, 0);
  for (std::uint64_t key = 0; key < prefixSize; ++key) {
    std::array<std::uint8_t, kMaxReels> sym{};
    decode(key, split_, sym.data());
    // pay is a class and ended the reel that broke the run, both -1 while unknown. x2 stops at 2
    // and x3 at 1 because scanLine makes no difference beyond that, and the caps let more prefixes
    // share a state.
    int pay = -1, ended = -1, x2 = 0, x3 = 0;
    for (int r = 0; r < split_; ++r) {
      const auto t = static_cast<SymbolType>(type_[sym[r]]);
      x2 = std::min(x2 + (t == SymbolType::Wild2X), 2);
      x3 = std::max(x3, t == SymbolType::Wild3X ? 1 : 0);
      // Comes after the two counts because scanLine counts multiplier wilds on the whole line,
      // even behind the end of the run.
      if (ended >= 0) continue;
      if (pay < 0) {
        if (!isLineWild(t)) pay = classOf[sym[r]];
      } else if (classOf[sym[r]] != pay && !isLineWild(t)) {
        ended = r;
      }
    }
    // A line whose run already ended unpaid, or that starts with a symbol
    // that pays no line, pays nothing whatever follows: one shared state.
    const bool dead =
        (pay >= 0 && static_cast<SymbolType>(type_[representative[pay]]) != SymbolType::Normal) ||
        (ended >= 0 &&
         reward_[static_cast<std::size_t>(representative[pay]) * kMaxReels + (ended - 1)] == 0);
    const std::array<int, 4> state =
        dead ? std::array<int, 4>{-2, -2, -2, -2} : std::array<int, 4>{pay, ended, x2, x3};
    // A state met for the first time gets the next id and keeps this prefix as its example for the
    // table built below.
    auto [it, added] = stateIds.emplace(state, static_cast<std::uint16_t>(statePrefix.size()));
    if (added) statePrefix.push_back(sym);
    prefix_[key] = it->second;
  }
  // A second size check is needed here, because the number of distinct states is known only now.
  if (statePrefix.size() * suffixSize > kMaxLineTable) {
    prefix_.clear();
    evaluate_ = &FastEvaluator::evaluateScan;
    return;
  }

  // Outcome 0 is the unpaid one and the index starts out as zeros, so lines without a win need no
  // entry of their own.
  std::vector<std::uint32_t> index(statePrefix.size() * suffixSize, 0);
  outcomes_.push_back(Outcome{});
  for (std::size_t state = 0; state < statePrefix.size(); ++state) {
    std::array<std::uint8_t, kMaxReels> sym = statePrefix[state];
    for (std::uint64_t key = 0; key < suffixSize; ++key) {
      decode(key, reels_ - split_, sym.data() + split_);
      std::uint8_t paying = 0;
      // Scanning one example prefix stands for all prefixes of the state. The paying symbol is
      // exact, because a normal symbol is alone in its class.
      const std::uint32_t units = scanLine(sym.data(), paying);
      if (units == 0) continue;
      // Outcomes are distinct pairs of units and symbol, so fold() can later split their counts by
      // symbol. The search skips the unpaid outcome at 0.
      std::size_t at = 1;
      while (at < outcomes_.size() &&
             (outcomes_[at].units != units || outcomes_[at].paying != paying))
        ++at;
      if (at == outcomes_.size()) outcomes_.push_back(Outcome{units, paying});
      index[state * suffixSize + key] = static_cast<std::uint32_t>(at);
    }
  }
  std::uint32_t largest = 0;
  for (const Outcome& o : outcomes_) largest = std::max(largest, o.units);
  // units_ has 16 bits per entry, so a single larger win sends the whole machine to the scan.
  if (largest > 0xffff) {
    prefix_.clear();
    evaluate_ = &FastEvaluator::evaluateScan;
    return;
  }
  units_.resize(index.size());
  for (std::size_t i = 0; i < index.size(); ++i)
    units_[i] = static_cast<std::uint16_t>(outcomes_[index[i]].units);
  // Outcome numbers are stored as bytes if they fit and as 16-bit values otherwise; the smaller
  // table takes less cache.
  if (outcomes_.size() <= 256) {
    table8_.assign(index.begin(), index.end());
    evaluate_ = pickTable<std::uint8_t>();
  } else if (outcomes_.size() <= 65536) {
    table16_.assign(index.begin(), index.end());
    evaluate_ = pickTable<std::uint16_t>();
  } else {
    prefix_.clear();
    evaluate_ = &FastEvaluator::evaluateScan;
    return;
  }

  // The vector path: grids of classes, 16 lines' keys at a time.
  if (!directDraw() || prefixSize > 65536 || suffixSize > 65536 || !__builtin_cpu_supports("ssse3"))
    return;
  // A kind the machine lacks turns from -1 into 255, a number no cell has as long as there are
  // fewer than 256 classes.
  scatterClass_ = static_cast<std::uint8_t>(scatterClass);
  fullColumnClass_ = static_cast<std::uint8_t>(fullColumnClass);
  wildClass_ = static_cast<std::uint8_t>(std::max(wildClass[0], 0));
  // Repeats the wild class in one byte per row, ready to replace a reel's column in a single step.
  for (int y = 0; y < rows_; ++y) wildColumn_ |= std::uint64_t{wildClass_} << (8 * y);
  // These are the direct tables with classes in place of symbols, so the vector path saves one
  // look-up per cell. Pointers into them are taken after they are filled.
  classDirect_.resize(static_cast<std::size_t>(reels_));
  for (int r = 0; r < reels_; ++r)
    for (std::uint8_t sym : reelTables_[r].direct) classDirect_[r].push_back(classOf[sym]);
  for (int r = 0; r < reels_; ++r)
    for (int y = 0; y < rows_; ++y) cellClassTable_.push_back(classDirect_[r].data());
  for (int r = 0; r < reels_; ++r) {
    std::uint32_t power = 1;
    for (int k = r < split_ ? 0 : split_; k < r; ++k) power *= static_cast<std::uint32_t>(C);
    classPower_.push_back(static_cast<std::uint16_t>(power));
  }
  const std::size_t chunks = (lines_ + 15) / 16;
  lineRows_.assign(chunks * static_cast<std::size_t>(reels_) * 16, 0x80);
  for (std::size_t l = 0; l < lines_; ++l)
    for (int r = 0; r < reels_; ++r)
      lineRows_[((l / 16) * static_cast<std::size_t>(reels_) + static_cast<std::size_t>(r)) * 16 +
                l % 16] = static_cast<std::uint8_t>(machine.Lines[l].Slots[r]);
  evaluateClasses_ = outcomes_.size() <= 256 ? &evaluateClassesSsse3<std::uint8_t>
                                             : &evaluateClassesSsse3<std::uint16_t>;
}

// Sixteen lines at a time: a byte shuffle picks each line's row on a reel
// from the reel's column of classes, and the keys are summed in 16-bit lanes.
// Only the two table look-ups per line stay scalar.
template <class Entry>
__attribute__((target("ssse3"))) std::uint64_t FastEvaluator::evaluateClassesSsse3(
    const FastEvaluator& ev, const std::uint32_t* bits, std::int32_t& newFreeSpins,
    LabStats* stats) {
  // Each reel's column of classes is built in a register, a byte per row:
  // bytes stored one by one and read back as a vector would stall the load.
  const int rows = ev.rows_, reels = ev.reels_;
  const std::uint32_t* totals = ev.cellTotal_.data();
  const std::uint8_t* const* tables = ev.cellClassTable_.data();
  std::uint64_t column[kMaxReels];
  int scatters = 0;
  for (int r = 0, c = 0; r < reels; ++r) {
    std::uint64_t v = 0;
    int reelScatters = 0;
    bool fullColumn = false;
    for (int y = 0; y < rows; ++y, ++c) {
      // Scales as drawDirect does, so equal random bits give the same grid on both paths.
      const std::uint8_t cls = tables[c][(std::uint64_t{bits[c]} * totals[c]) >> 32];
      v |= std::uint64_t{cls} << (8 * y);
      reelScatters += cls == ev.scatterClass_;
      fullColumn = fullColumn || cls == ev.fullColumnClass_;
    }
    // The wilds cover the whole column, so scatters on this reel no longer count. The other paths
    // reach the same result by converting the grid before freeSpinsOf counts it.
    if (fullColumn) {
      v = ev.wildColumn_;
      reelScatters = 0;
    }
    column[r] = v;
    scatters += reelScatters;
  }
  newFreeSpins = ev.freeSpins_[scatters];

  const Entry* table;
  if constexpr (sizeof(Entry) == 1) {
    table = ev.table8_.data();
  } else {
    table = ev.table16_.data();
  }
  const std::uint16_t* prefix = ev.prefix_.data();
  const std::uint16_t* units = ev.units_.data();
  const std::uint32_t stride = ev.suffixSize_;
  const std::size_t n = ev.outcomes_.size();
  std::uint64_t* counts = stats ? stats->lineOutcomes.data() : nullptr;
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t win = 0;
  const std::size_t lines = ev.lines_;
  for (std::size_t base = 0; base < lines; base += 16) {
    const std::uint8_t* rowsOf =
        ev.lineRows_.data() + (base / 16) * static_cast<std::size_t>(reels) * 16;
    // The Lo registers hold the keys of the group's first eight lines and the Hi registers those
    // of the other eight, separately for prefix and suffix.
    __m128i kpLo = zero, kpHi = zero, ksLo = zero, ksHi = zero;
    for (int r = 0; r < reels; ++r) {
      // The column sits in the low eight bytes of the register, and a line's row number picks the
      // byte it needs.
      const __m128i picked =
          _mm_shuffle_epi8(_mm_cvtsi64_si128(static_cast<long long>(column[r])),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowsOf + r * 16)));
      const __m128i power = _mm_set1_epi16(static_cast<short>(ev.classPower_[r]));
      // Bytes are widened to 16 bits before the multiplication. The sums cannot overflow, as the
      // constructor admits no key above 65535 here.
      const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(picked, zero), power);
      const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(picked, zero), power);
      if (r < ev.split_) {
        kpLo = _mm_add_epi16(kpLo, lo);
        kpHi = _mm_add_epi16(kpHi, hi);
      } else {
        ksLo = _mm_add_epi16(ksLo, lo);
        ksHi = _mm_add_epi16(ksHi, hi);
      }
    }
    alignas(16) std::uint16_t kp[16], ks[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(kp), kpLo);
    _mm_store_si128(reinterpret_cast<__m128i*>(kp + 8), kpHi);
    _mm_store_si128(reinterpret_cast<__m128i*>(ks), ksLo);
    _mm_store_si128(reinterpret_cast<__m128i*>(ks + 8), ksHi);
    // The last group may hold fewer than 16 lines; its padding lanes are computed but not read.
    const std::size_t count = std::min<std::size_t>(16, lines - base);
    std::uint32_t at[16];
    std::uint32_t winning = 0;
    for (std::size_t i = 0; i < count; ++i) {
      at[i] = prefix[kp[i]] * stride + ks[i];
      const std::uint32_t w = units[at[i]];
      win += w;
      winning |= std::uint32_t{w != 0} << i;
    }
    // Clearing the lowest set bit in each round visits just the winning lines. Counters are
    // ordered by line and then by outcome, n per line.
    if (counts)
      for (; winning != 0; winning &= winning - 1) {
        const auto i = static_cast<std::size_t>(std::countr_zero(winning));
        ++counts[(base + i) * n + table[at[i]]];
      }
  }
  return win;
}

template <class Entry>
FastEvaluator::EvaluateFn FastEvaluator::pickTable() const {
  // The reel count becomes a template argument, which gives the loops fixed bounds. The
  // constructor has limited it to 3 to 10 by now, so the default stands for 10.
  switch (reels_) {
    case 3:
      return &evaluateTable<3, Entry>;
    case 4:
      return &evaluateTable<4, Entry>;
    case 5:
      return &evaluateTable<5, Entry>;
    case 6:
      return &evaluateTable<6, Entry>;
    case 7:
      return &evaluateTable<7, Entry>;
    case 8:
      return &evaluateTable<8, Entry>;
    case 9:
      return &evaluateTable<9, Entry>;
    default:
      return &evaluateTable<10, Entry>;
  }
}

// The first symbol that is no wild decides what the line pays, and the run goes on through wilds.
// For wild A A B A it stops at i = 3, so reward[2] of A applies. paying is written on a win alone,
// so callers set it beforehand.
std::uint32_t FastEvaluator::scanLine(const std::uint8_t* sym, std::uint8_t& paying) const {
  auto wildType = [&](std::uint8_t s) { return isLineWild(static_cast<SymbolType>(type_[s])); };
  int i = 0;
  int pay = -1;
  for (; i < reels_; ++i) {
    if (pay < 0) {
      if (!wildType(sym[i])) pay = sym[i];
    } else if (sym[i] != pay && !wildType(sym[i])) {
      break;
    }
  }
  // A line of wilds alone pays nothing, and neither does one whose deciding symbol is not Normal.
  if (pay < 0 || static_cast<SymbolType>(type_[pay]) != SymbolType::Normal) return 0;
  const std::uint32_t reward = reward_[static_cast<std::size_t>(pay) * kMaxReels + (i - 1)];
  if (reward == 0) return 0;
  int x2 = 0, x3 = 0;
  for (int r = 0; r < reels_; ++r) {
    const auto t = static_cast<SymbolType>(type_[sym[r]]);
    x2 += t == SymbolType::Wild2X;
    x3 += t == SymbolType::Wild3X;
  }
  // One Wild3X gives 3 even next to Wild2X symbols. Without it, two or more Wild2X give 4 and a
  // single one gives 2.
  const std::uint32_t multiplier = x3 > 0 ? 3 : x2 >= 2 ? 4 : x2 == 1 ? 2 : 1;
  paying = static_cast<std::uint8_t>(pay);
  return reward * multiplier;
}

// n must be below the reel's total. The search finds the first cumulative weight greater than n:
// with {2, 5}, n = 1 gives the first id and n = 2 the second.
std::uint8_t FastEvaluator::symbolAtSlow(const Reel& reel, std::uint32_t n) const {
  const auto it = std::upper_bound(reel.cumulative.begin(), reel.cumulative.end(), n);
  return reel.ids[static_cast<std::size_t>(it - reel.cumulative.begin())];
}

// Has to run before lines and scatters are read, because one full-column wild overwrites its whole
// reel, including any scatter there.
void FastEvaluator::convertFullColumns(std::uint8_t* grid) const {
  for (int r : fullColumnReels_) {
    std::uint8_t* column = grid + r * rows_;
    std::uint8_t any = 0;
    for (int y = 0; y < rows_; ++y) any |= fullColumn_[column[y]];
    if (any) std::fill(column, column + rows_, wild_);
  }
}

// Turns the outcome counters kept during play into hits and wins by line and by symbol. Counters
// are cleared once moved, so a second call adds nothing. Statistics from evaluateScan already have
// that form and come without lineOutcomes.
void FastEvaluator::fold(LabStats& stats) const {
  const std::size_t n = outcomes_.size();
  if (stats.lineOutcomes.size() < lines_ * n) return;
  for (std::size_t l = 0; l < lines_; ++l)
    for (std::size_t at = 1; at < n; ++at) {
      std::uint64_t& hits = stats.lineOutcomes[l * n + at];
      if (hits == 0) continue;
      const Outcome& o = outcomes_[at];
      stats.lineHits[l] += hits;
      stats.lineWinUnits[l] += hits * o.units;
      stats.symbolHits[o.paying] += hits;
      stats.symbolWinUnits[o.paying] += hits * o.units;
      hits = 0;
    }
}

std::int32_t FastEvaluator::freeSpinsOf(const std::uint8_t* grid) const {
  int scatters = 0;
  const int cells = reels_ * rows_;
  for (int c = 0; c < cells; ++c) scatters += scatter_[grid[c]];
  return freeSpins_[scatters];
}

template <int R, class Entry>
std::uint64_t FastEvaluator::evaluateTable(const FastEvaluator& ev, std::uint8_t* grid,
                                           std::int32_t& newFreeSpins, LabStats* stats) {
  if (ev.hasFullColumn_) ev.convertFullColumns(grid);
  const int rows = ev.rows_;
  const int symbols = ev.symbols_;
  // A cell's share of the key is looked up once here, so a line just adds up R numbers, however
  // many lines cross the same cell.
  std::uint32_t key[R * 7];
  for (int r = 0; r < R; ++r) {
    const std::uint32_t* keyOf = ev.keyOf_.data() + r * symbols;
    for (int y = 0; y < rows; ++y) key[r * rows + y] = keyOf[grid[r * rows + y]];
  }
  const Entry* table;
  if constexpr (sizeof(Entry) == 1) {
    table = ev.table8_.data();
  } else {
    table = ev.table16_.data();
  }
  std::uint64_t win = 0;
  const std::uint8_t* cell = ev.lineCells_.data();
  const std::size_t n = ev.outcomes_.size();
  std::uint64_t* counts = stats ? stats->lineOutcomes.data() : nullptr;
  // Must equal split_, the point at which the constructor cut the keys.
  constexpr int M = (R + 1) / 2;
  const std::uint16_t* prefix = ev.prefix_.data();
  const std::uint32_t stride = ev.suffixSize_;
  const std::uint16_t* units = ev.units_.data();
  // No branch on a line's win inside the loop: wins are rare and random, and a
  // mispredicted branch there would throw away the overlap of the lines'
  // look-ups. Winning lines are marked and counted afterwards.
  const std::size_t lines = ev.lines_;
  if (lines <= 64) {
    std::uint32_t at[64];
    std::uint64_t winning = 0;
    for (std::size_t l = 0; l < lines; ++l, cell += R) {
      std::uint32_t kp = 0, ks = 0;
      for (int r = 0; r < M; ++r) kp += key[cell[r]];
      for (int r = M; r < R; ++r) ks += key[cell[r]];
      // The prefix key leads to a state, the state to its row of suffixSize_ entries, and the
      // suffix key to the entry in that row.
      at[l] = prefix[kp] * stride + ks;
      const std::uint32_t w = units[at[l]];
      win += w;
      winning |= std::uint64_t{w != 0} << l;
    }
    if (counts)
      for (; winning != 0; winning &= winning - 1) {
        const auto l = static_cast<std::size_t>(std::countr_zero(winning));
        ++counts[l * n + table[at[l]]];
      }
  } else {
    // More than 64 lines do not fit the mask of winners, so this loop counts each win as it finds
    // it.
    for (std::size_t l = 0; l < lines; ++l, cell += R) {
      std::uint32_t kp = 0, ks = 0;
      for (int r = 0; r < M; ++r) kp += key[cell[r]];
      for (int r = M; r < R; ++r) ks += key[cell[r]];
      const std::uint32_t at = prefix[kp] * stride + ks;
      const std::uint32_t w = units[at];
      win += w;
      if (counts && w != 0) ++counts[l * n + table[at]];
    }
  }
  newFreeSpins = ev.freeSpinsOf(grid);
  return win;
}

// Reads the symbols of each line and needs no key tables. Hits and wins go straight into the
// statistics, so fold() has nothing left to do for them.
std::uint64_t FastEvaluator::evaluateScan(const FastEvaluator& ev, std::uint8_t* grid,
                                          std::int32_t& newFreeSpins, LabStats* stats) {
  if (ev.hasFullColumn_) ev.convertFullColumns(grid);
  std::uint64_t win = 0;
  std::uint8_t sym[kMaxReels];
  const std::uint8_t* cell = ev.lineCells_.data();
  for (std::size_t l = 0; l < ev.lines_; ++l, cell += ev.reels_) {
    for (int r = 0; r < ev.reels_; ++r) sym[r] = grid[cell[r]];
    std::uint8_t paying = 0;
    const std::uint32_t w = ev.scanLine(sym, paying);
    if (w == 0) continue;
    win += w;
    if (stats) {
      ++stats->lineHits[l];
      stats->lineWinUnits[l] += w;
      ++stats->symbolHits[paying];
      stats->symbolWinUnits[paying] += w;
    }
  }
  newFreeSpins = ev.freeSpinsOf(grid);
  return win;
}

// ---- PayoutLab --------------------------------------------------------------

struct alignas(64) PayoutLab::Worker {
  Xoshiro256 xoshiro;
  MtState mt;
  LabStats stats;
  std::int64_t freeSpinCount = 0;  // as GameResult.FreeSpinCount
  std::int64_t freeSpinTotal = 0;  // as GameResult.FreeSpinTotalCount
  std::uint64_t gameUnits = 0;
  bool gameOpen = false;
  // Written by the worker and read by the thread that reports progress. The counters above are not
  // atomic and belong to the worker while a run lasts.
  std::atomic<std::uint64_t> done{0};

  explicit Worker(std::uint64_t seed) : xoshiro(seed) {}

  // Enters a game, meaning a paid spin with its free spins, into the given statistics. It changes
  // no member, so stats() can close a running game in a copy.
  void closeGame(LabStats& into, int lines) const {
    if (!gameOpen) return;
    into.maxGameUnits = std::max(into.maxGameUnits, gameUnits);
    into.sumGameSquares += static_cast<double>(gameUnits) * static_cast<double>(gameUnits);
    ++into.distribution[bucketOf(gameUnits, lines)];
  }

  // run() draws symbol by symbol and runGrids() fills whole grids; both end in runSpins(), where
  // the counting is done.
  template <class Draw>
  void run(const FastEvaluator& ev, std::uint64_t spins, Draw&& drawCell) {
    runGrids(ev, spins, [&](std::uint8_t* grid) { ev.draw(grid, drawCell); });
  }

  template <class Fill>
  void runGrids(const FastEvaluator& ev, std::uint64_t spins, Fill&& fill) {
    std::uint8_t grid[kMaxReels * 7];
    runSpins(ev, spins, [&](std::int32_t& awarded, LabStats& counters) {
      fill(grid);
      return ev.evaluate(grid, awarded, &counters);
    });
  }

  // spinOnce plays one grid, sets awarded and returns the win. The free spin counters outlive the
  // call, so a series cut off by the end of one run goes on in the next.
  template <class SpinOnce>
  void runSpins(const FastEvaluator& ev, std::uint64_t spins, SpinOnce&& spinOnce) {
    const int lines = ev.lineCount();
    for (std::uint64_t i = 0; i < spins; ++i) {
      // The count runs one ahead. A paid spin that awards 10 leaves total 10 and count 1; ten free
      // spins take the count to 11, and the next spin resets both and is charged.
      if (freeSpinTotal < freeSpinCount) freeSpinTotal = freeSpinCount = 0;
      const bool charged = freeSpinCount == 0;
      if (charged) {
        // The previous game is closed only when the next one is paid for, so the wins of its free
        // spins are included.
        closeGame(stats, lines);
        gameOpen = true;
        gameUnits = 0;
        ++stats.chargedSpins;
      }
      // Read before this spin's award is added, so the spin that starts a series does not count as
      // free.
      const bool inFree = freeSpinTotal != 0 && freeSpinTotal >= freeSpinCount;
      std::int32_t awarded = 0;
      const std::uint64_t units = spinOnce(awarded, stats);
      ++stats.spins;
      stats.winningSpins += units > 0;
      stats.totalWinUnits += units;
      gameUnits += units;
      if (inFree) {
        stats.freeSpinWinUnits += units;
        ++stats.freeSpinsPlayed;
      }
      if (awarded > 0) {
        stats.freeSpinsAwarded += static_cast<std::uint64_t>(awarded);
        // Adds 1 for a paid spin. Free spins that award more of them extend a series already
        // counted.
        stats.seriesTriggered += charged;
      }
      freeSpinTotal += awarded;
      if (freeSpinTotal > 0) ++freeSpinCount;
      // Publishes progress every 65536 spins. Relaxed order is enough for a number that no other
      // data depends on.
      if ((i & 0xffff) == 0xffff) done.store(i + 1, std::memory_order_relaxed);
    }
    done.store(spins, std::memory_order_relaxed);
  }
};

PayoutLab::PayoutLab(const SlotMachine& machine, LabGenerator generator, std::uint64_t seed,
                     int threads)
    : evaluator_(machine),
      generator_(generator),
      realBet_(machine.BetTable.empty() ? 0.0 : machine.BetTable[0]) {
  threads = std::max(threads, 1);
  Xoshiro256 base(seed);
  for (int t = 0; t < threads; ++t) {
    auto worker = std::make_unique<Worker>(0);
    // The worker takes the current state and the base then jumps, so thread t starts t * 2^128
    // steps into one sequence. Results therefore depend on the number of threads as well as the
    // seed.
    worker->xoshiro = base;
    base.jump();
    // With the thread number in the key, workers start their Mersenne Twisters from different keys
    // even though the seed is the same.
    const std::uint32_t key[3] = {static_cast<std::uint32_t>(seed),
                                  static_cast<std::uint32_t>(seed >> 32),
                                  static_cast<std::uint32_t>(t)};
    worker->mt.init_by_array(key, 3);
    auto sized = [&](std::vector<std::uint64_t>& v, std::size_t n) { v.assign(n, 0); };
    sized(worker->stats.symbolHits, static_cast<std::size_t>(evaluator_.symbolCount()));
    sized(worker->stats.symbolWinUnits, static_cast<std::size_t>(evaluator_.symbolCount()));
    sized(worker->stats.lineHits, static_cast<std::size_t>(evaluator_.lineCount()));
    sized(worker->stats.lineWinUnits, static_cast<std::size_t>(evaluator_.lineCount()));
    if (evaluator_.usesLineTable())
      sized(worker->stats.lineOutcomes,
            static_cast<std::size_t>(evaluator_.lineCount()) * evaluator_.outcomeCount());
    workers_.push_back(std::move(worker));
  }
}

PayoutLab::~PayoutLab() = default;

// Blocks until the workers are done. Progress, if given, is called on the calling thread about
// every 100 ms and includes the spins of earlier runs.
void PayoutLab::run(std::uint64_t spins, const std::function<void(std::uint64_t)>& progress) {
  const auto count = static_cast<std::uint64_t>(workers_.size());
  std::atomic<std::size_t> finished{0};
  std::vector<std::thread> threads;
  std::uint64_t before = 0;
  for (const auto& worker : workers_) before += worker->stats.spins;
  for (std::uint64_t t = 0; t < count; ++t) {
    // The remainder goes to the first threads: 10 spins on 4 threads make 3, 3, 2 and 2.
    const std::uint64_t share = spins / count + (t < spins % count ? 1 : 0);
    Worker* worker = workers_[t].get();
    worker->done.store(0, std::memory_order_relaxed);
    threads.emplace_back([this, worker, share, &finished] {
      if (generator_ == LabGenerator::Xoshiro256) {
        // The loop works on a local copy that is stored back afterwards, so the next run continues
        // the sequence instead of repeating it.
        Xoshiro256 gen = worker->xoshiro;
        if (evaluator_.classDraw()) {
          const int cells = evaluator_.reels() * evaluator_.rows();
          worker->runSpins(evaluator_, share, [&](std::int32_t& awarded, LabStats& stats) {
            std::uint32_t bits[kMaxReels * 7 + 1];
            for (int c = 0; c < cells; c += 2) {
              const std::uint64_t x = gen();
              bits[c] = static_cast<std::uint32_t>(x);
              bits[c + 1] = static_cast<std::uint32_t>(x >> 32);
            }
            return evaluator_.evaluateClasses(bits, awarded, &stats);
          });
        } else if (evaluator_.directDraw()) {
          worker->runGrids(evaluator_, share,
                           [&](std::uint8_t* grid) { drawDirect(evaluator_, gen, grid); });
        } else {
          // Two cells from each 64-bit draw: the high half of the multiply
          // picks the weight (bias below total / 2^32).
          std::uint64_t bits = 0;
          // True while the high half of the last draw is still unused. With an odd number of cells
          // it carries over to the next grid.
          bool half = false;
          worker->run(evaluator_, share, [&](const FastEvaluator::Reel& reel) {
            std::uint32_t r32;
            if (half) {
              r32 = static_cast<std::uint32_t>(bits >> 32);
            } else {
              bits = gen();
              r32 = static_cast<std::uint32_t>(bits);
            }
            half = !half;
            const auto n = static_cast<std::uint32_t>((std::uint64_t{r32} * reel.total) >> 32);
            return evaluator_.symbolAt(reel, n);
          });
        }
        worker->xoshiro = gen;
      } else {
        MtState& mt = worker->mt;
        worker->run(evaluator_, share, [&](const FastEvaluator::Reel& reel) {
          const auto s = static_cast<std::int32_t>(mt.genrand_int32());
          // Follows the rule of MT19937::RandomRange for a range from 0 to total - 1, but on the
          // worker's own state.
          const std::int64_t rem = static_cast<std::int64_t>(s) % reel.total;
          return evaluator_.symbolAt(reel, static_cast<std::uint32_t>(rem < 0 ? -rem : rem));
        });
      }
      // Pairs with the acquire load in the progress loop, which ends once every thread has passed
      // here.
      finished.fetch_add(1, std::memory_order_release);
    });
  }
  if (progress) {
    while (finished.load(std::memory_order_acquire) < threads.size()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::uint64_t done = before;
      for (const auto& worker : workers_) done += worker->done.load(std::memory_order_relaxed);
      progress(done);
    }
  }
  // The threads hold a reference to the local finished, so they have to end before this function
  // returns. Joining also makes their counters visible to the caller.
  for (auto& thread : threads) thread.join();
}

LabStats PayoutLab::stats() const {
  LabStats merged;
  for (const auto& worker : workers_) {
    // Working on a copy leaves the worker's game open and its outcome counters in place for later
    // runs.
    LabStats own = worker->stats;
    // A game still running counts with what it has won so far.
    worker->closeGame(own, evaluator_.lineCount());
    evaluator_.fold(own);
    merged.merge(own);
  }
  return merged;
}

LabSummary PayoutLab::summary() const {
  return summarize(stats(), realBet_, evaluator_.lineCount());
}

LabSummary PayoutLab::summarize(const LabStats& s, double realBet, int lines) {
  LabSummary out;
  out.realBet = realBet;
  out.lines = lines;
  // A game is one sample. Free spins depend on the paid spin that started them, so single spins
  // would not be independent.
  const double games = static_cast<double>(s.chargedSpins);
  const double gameBetUnits = static_cast<double>(lines);
  out.totalBet = games * gameBetUnits * realBet;
  out.totalWin = static_cast<double>(s.totalWinUnits) * realBet;
  if (games > 0 && lines > 0) {
    const double mean = static_cast<double>(s.totalWinUnits) / games;
    // Sample variance from the sum of squares. Rounding can push the difference slightly below
    // zero, which would break the square root, hence the floor at 0. A single game has no spread
    // to measure.
    const double variance =
        games > 1 ? std::max(0.0, (s.sumGameSquares - games * mean * mean) / (games - 1)) : 0.0;
    // For example, 100 games on 20 lines that win 1900 units have a mean of 19 and an rtp of 0.95.
    out.rtp = mean / gameBetUnits;
    // Half the width of a 95 percent interval under the normal approximation; four times as many
    // games halve it.
    const double half = 1.959963984540054 * std::sqrt(variance / games) / gameBetUnits;
    out.rtpCiLow = out.rtp - half;
    out.rtpCiHigh = out.rtp + half;
    out.gameWinStdDev = std::sqrt(variance) * realBet;
    out.freeSpinTriggerRate = static_cast<double>(s.seriesTriggered) / games;
  }
  // Free spins count here too, whereas the rates above are per paid game.
  if (s.spins > 0) out.hitRate = static_cast<double>(s.winningSpins) / static_cast<double>(s.spins);
  if (s.seriesTriggered > 0)
    out.meanSeriesWin =
        static_cast<double>(s.freeSpinWinUnits) * realBet / static_cast<double>(s.seriesTriggered);
  out.largestWin = static_cast<double>(s.maxGameUnits) * realBet;
  return out;
}

}  // namespace Kiro
