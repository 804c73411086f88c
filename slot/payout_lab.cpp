#include "slot/payout_lab.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace Kiro {

namespace {

constexpr std::size_t kMaxLineTable = std::size_t{1} << 22;
constexpr std::uint32_t kMaxDirect = 1u << 16;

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

std::size_t bucketOf(std::uint64_t units, int lines) {
  if (units == 0) return 0;
  for (std::size_t i = 0; i < kLabBucketEdges.size(); ++i)
    if (units < kLabBucketEdges[i] * static_cast<std::uint64_t>(lines)) return i + 1;
  return kLabBuckets - 1;
}

}  // namespace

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
}

// ---- FastEvaluator ----------------------------------------------------------

FastEvaluator::FastEvaluator(const SlotMachine& machine)
    : reels_(machine.ReelCount),
      rows_(machine.RowCount),
      symbols_(static_cast<int>(machine.Symbols.size())),
      lines_(machine.Lines.size()) {
  for (const Symbol& symbol : machine.Symbols) {
    type_.push_back(static_cast<std::uint8_t>(symbol.type));
    for (std::int32_t reward : symbol.reward) reward_.push_back(static_cast<std::uint32_t>(reward));
  }
  const std::int32_t wild = machine.GetSymbolIdxByType(SymbolType::Wild);
  wild_ = static_cast<std::uint8_t>(std::max(wild, 0));
  hasFullColumn_ = machine.GetSymbolIdxByType(SymbolType::WildFC) >= 0;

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

  for (const Kiro::Line& line : machine.Lines)
    for (int r = 0; r < reels_; ++r)
      lineCells_.push_back(static_cast<std::uint8_t>(r * rows_ + line.Slots[r]));

  const int cells = reels_ * rows_;
  freeSpins_.assign(static_cast<std::size_t>(cells + 1), 0);
  if (const Symbol* scatter = machine.GetSymbolByType(SymbolType::Scatter))
    for (int n = 3; n <= reels_ && n <= cells; ++n) freeSpins_[n] = scatter->reward[n - 1];

  std::size_t size = 1;
  for (int r = 0; r < reels_ && size <= kMaxLineTable; ++r) {
    power_.push_back(static_cast<std::uint32_t>(size));
    size *= static_cast<std::size_t>(symbols_);
  }
  if (size <= kMaxLineTable) {
    winTable_.assign(size, 0);
    payTable_.assign(size, 0);
    std::uint8_t sym[kMaxReels] = {};
    for (std::size_t key = 0; key < size; ++key) {
      std::size_t rest = key;
      for (int r = 0; r < reels_; ++r) {
        sym[r] = static_cast<std::uint8_t>(rest % static_cast<std::size_t>(symbols_));
        rest /= static_cast<std::size_t>(symbols_);
      }
      std::uint8_t paying = 0, matches = 0;
      winTable_[key] = scanLine(sym, paying, matches);
      payTable_[key] = paying;
    }
  } else {
    power_.clear();
  }
}

std::uint32_t FastEvaluator::scanLine(const std::uint8_t* sym, std::uint8_t& paying,
                                      std::uint8_t& matches) const {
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
  if (pay < 0 || static_cast<SymbolType>(type_[pay]) != SymbolType::Normal) return 0;
  const std::uint32_t reward = reward_[static_cast<std::size_t>(pay) * kMaxReels + (i - 1)];
  if (reward == 0) return 0;
  int x2 = 0, x3 = 0;
  for (int r = 0; r < reels_; ++r) {
    const auto t = static_cast<SymbolType>(type_[sym[r]]);
    x2 += t == SymbolType::Wild2X;
    x3 += t == SymbolType::Wild3X;
  }
  const std::uint32_t multiplier = x3 > 0 ? 3 : x2 >= 2 ? 4 : x2 == 1 ? 2 : 1;
  paying = static_cast<std::uint8_t>(pay);
  matches = static_cast<std::uint8_t>(i);
  return reward * multiplier;
}

std::uint8_t FastEvaluator::symbolAt(const Reel& reel, std::uint32_t n) const {
  if (!reel.direct.empty()) return reel.direct[n];
  const auto it = std::upper_bound(reel.cumulative.begin(), reel.cumulative.end(), n);
  return reel.ids[static_cast<std::size_t>(it - reel.cumulative.begin())];
}

std::uint64_t FastEvaluator::evaluate(std::uint8_t* grid, std::int32_t& newFreeSpins,
                                      LabStats* stats) const {
  const int cells = reels_ * rows_;
  if (hasFullColumn_) {
    for (int r = 0; r < reels_; ++r) {
      std::uint8_t* column = grid + r * rows_;
      for (int y = 0; y < rows_; ++y) {
        if (static_cast<SymbolType>(type_[column[y]]) == SymbolType::WildFC) {
          std::fill(column, column + rows_, wild_);
          break;
        }
      }
    }
  }

  std::uint64_t win = 0;
  if (!winTable_.empty()) {
    std::uint32_t key[kMaxReels * 7];
    for (int c = 0; c < cells; ++c) key[c] = grid[c] * power_[c / rows_];
    const std::uint8_t* cell = lineCells_.data();
    for (std::size_t l = 0; l < lines_; ++l, cell += reels_) {
      std::uint32_t k = 0;
      for (int r = 0; r < reels_; ++r) k += key[cell[r]];
      const std::uint32_t w = winTable_[k];
      if (w == 0) continue;
      win += w;
      if (stats) {
        const std::uint8_t paying = payTable_[k];
        ++stats->lineHits[l];
        stats->lineWinUnits[l] += w;
        ++stats->symbolHits[paying];
        stats->symbolWinUnits[paying] += w;
      }
    }
  } else {
    std::uint8_t sym[kMaxReels];
    const std::uint8_t* cell = lineCells_.data();
    for (std::size_t l = 0; l < lines_; ++l, cell += reels_) {
      for (int r = 0; r < reels_; ++r) sym[r] = grid[cell[r]];
      std::uint8_t paying = 0, matches = 0;
      const std::uint32_t w = scanLine(sym, paying, matches);
      if (w == 0) continue;
      win += w;
      if (stats) {
        ++stats->lineHits[l];
        stats->lineWinUnits[l] += w;
        ++stats->symbolHits[paying];
        stats->symbolWinUnits[paying] += w;
      }
    }
  }

  int scatters = 0;
  for (int c = 0; c < cells; ++c)
    scatters += static_cast<SymbolType>(type_[grid[c]]) == SymbolType::Scatter;
  newFreeSpins = freeSpins_[scatters];
  return win;
}

template <class DrawCell>
void FastEvaluator::draw(std::uint8_t* grid, DrawCell&& drawCell) const {
  for (int r = 0; r < reels_; ++r)
    for (int y = 0; y < rows_; ++y) grid[r * rows_ + y] = drawCell(reelTables_[r]);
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
  std::atomic<std::uint64_t> done{0};

  explicit Worker(std::uint64_t seed) : xoshiro(seed) {}

  void closeGame(LabStats& into, int lines) const {
    if (!gameOpen) return;
    into.maxGameUnits = std::max(into.maxGameUnits, gameUnits);
    into.sumGameSquares += static_cast<double>(gameUnits) * static_cast<double>(gameUnits);
    ++into.distribution[bucketOf(gameUnits, lines)];
  }

  template <class Draw>
  void run(const FastEvaluator& ev, std::uint64_t spins, Draw&& drawCell) {
    std::uint8_t grid[kMaxReels * 7];
    const int lines = ev.lineCount();
    for (std::uint64_t i = 0; i < spins; ++i) {
      if (freeSpinTotal < freeSpinCount) freeSpinTotal = freeSpinCount = 0;
      const bool charged = freeSpinCount == 0;
      if (charged) {
        closeGame(stats, lines);
        gameOpen = true;
        gameUnits = 0;
        ++stats.chargedSpins;
      }
      const bool inFree = freeSpinTotal != 0 && freeSpinTotal >= freeSpinCount;
      ev.draw(grid, drawCell);
      std::int32_t awarded = 0;
      const std::uint64_t units = ev.evaluate(grid, awarded, &stats);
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
        stats.seriesTriggered += charged;
      }
      freeSpinTotal += awarded;
      if (freeSpinTotal > 0) ++freeSpinCount;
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
    worker->xoshiro = base;
    base.jump();
    const std::uint32_t key[3] = {static_cast<std::uint32_t>(seed),
                                  static_cast<std::uint32_t>(seed >> 32),
                                  static_cast<std::uint32_t>(t)};
    worker->mt.init_by_array(key, 3);
    auto sized = [&](std::vector<std::uint64_t>& v, std::size_t n) { v.assign(n, 0); };
    sized(worker->stats.symbolHits, static_cast<std::size_t>(evaluator_.symbolCount()));
    sized(worker->stats.symbolWinUnits, static_cast<std::size_t>(evaluator_.symbolCount()));
    sized(worker->stats.lineHits, static_cast<std::size_t>(evaluator_.lineCount()));
    sized(worker->stats.lineWinUnits, static_cast<std::size_t>(evaluator_.lineCount()));
    workers_.push_back(std::move(worker));
  }
}

PayoutLab::~PayoutLab() = default;

void PayoutLab::run(std::uint64_t spins, const std::function<void(std::uint64_t)>& progress) {
  const auto count = static_cast<std::uint64_t>(workers_.size());
  std::atomic<std::size_t> finished{0};
  std::vector<std::thread> threads;
  std::uint64_t before = 0;
  for (const auto& worker : workers_) before += worker->stats.spins;
  for (std::uint64_t t = 0; t < count; ++t) {
    const std::uint64_t share = spins / count + (t < spins % count ? 1 : 0);
    Worker* worker = workers_[t].get();
    worker->done.store(0, std::memory_order_relaxed);
    threads.emplace_back([this, worker, share, &finished] {
      if (generator_ == LabGenerator::Xoshiro256) {
        Xoshiro256 gen = worker->xoshiro;
        // Two cells from each 64-bit draw: the high half of the multiply picks
        // the weight (bias below total / 2^32).
        std::uint64_t bits = 0;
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
        worker->xoshiro = gen;
      } else {
        MtState& mt = worker->mt;
        worker->run(evaluator_, share, [&](const FastEvaluator::Reel& reel) {
          const auto s = static_cast<std::int32_t>(mt.genrand_int32());
          const std::int64_t rem = static_cast<std::int64_t>(s) % reel.total;
          return evaluator_.symbolAt(reel, static_cast<std::uint32_t>(rem < 0 ? -rem : rem));
        });
      }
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
  for (auto& thread : threads) thread.join();
}

LabStats PayoutLab::stats() const {
  LabStats merged;
  for (const auto& worker : workers_) {
    LabStats own = worker->stats;
    // A game still running counts with what it has won so far.
    worker->closeGame(own, evaluator_.lineCount());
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
  const double games = static_cast<double>(s.chargedSpins);
  const double gameBetUnits = static_cast<double>(lines);
  out.totalBet = games * gameBetUnits * realBet;
  out.totalWin = static_cast<double>(s.totalWinUnits) * realBet;
  if (games > 0 && lines > 0) {
    const double mean = static_cast<double>(s.totalWinUnits) / games;
    const double variance =
        games > 1 ? std::max(0.0, (s.sumGameSquares - games * mean * mean) / (games - 1)) : 0.0;
    out.rtp = mean / gameBetUnits;
    const double half = 1.959963984540054 * std::sqrt(variance / games) / gameBetUnits;
    out.rtpCiLow = out.rtp - half;
    out.rtpCiHigh = out.rtp + half;
    out.gameWinStdDev = std::sqrt(variance) * realBet;
    out.freeSpinTriggerRate = static_cast<double>(s.seriesTriggered) / games;
  }
  if (s.spins > 0) out.hitRate = static_cast<double>(s.winningSpins) / static_cast<double>(s.spins);
  if (s.seriesTriggered > 0)
    out.meanSeriesWin =
        static_cast<double>(s.freeSpinWinUnits) * realBet / static_cast<double>(s.seriesTriggered);
  out.largestWin = static_cast<double>(s.maxGameUnits) * realBet;
  return out;
}

}  // namespace Kiro
