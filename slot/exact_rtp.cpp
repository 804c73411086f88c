#include "slot/exact_rtp.h"

#include <array>
#include <cmath>

namespace Kiro {

namespace {

// Multiplier state over a line's cells: any Wild3X, and Wild2X counted to two.
struct MultiplierState {
  std::array<double, 6> p{};  // index x3 * 3 + min(x2, 2)
};

double multiplierOf(int state) {
  const int x3 = state / 3, x2 = state % 3;
  return x3 ? 3.0 : x2 == 2 ? 4.0 : x2 == 1 ? 2.0 : 1.0;
}

int advance(int state, SymbolType t) {
  int x3 = state / 3, x2 = state % 3;
  if (t == SymbolType::Wild3X) x3 = 1;
  if (t == SymbolType::Wild2X) x2 = std::min(x2 + 1, 2);
  return x3 * 3 + x2;
}

}  // namespace

ExactReturn computeExactReturn(const SlotMachine& m) {
  ExactReturn out;
  const int R = m.ReelCount, rows = m.RowCount;
  const int S = static_cast<int>(m.Symbols.size());
  const int wild = m.GetSymbolIdxByType(SymbolType::Wild);
  auto type = [&](int s) { return m.Symbols[s].type; };

  // d[r][s]: the symbol on one cell of reel r after full-column wilds.
  std::vector<std::vector<double>> d(R, std::vector<double>(S, 0.0));
  std::vector<double> scatterCell(R), fullColumn(R);
  for (int r = 0; r < R; ++r) {
    double total = 0;
    for (int s = 0; s < S; ++s) total += m.Symbols[s].frequency[r];
    double q = 0, sc = 0;
    for (int s = 0; s < S; ++s) {
      const double p = m.Symbols[s].frequency[r] / total;
      if (type(s) == SymbolType::WildFC) q += p;
      if (type(s) == SymbolType::Scatter) sc += p;
    }
    const double noFcOthers = std::pow(1.0 - q, rows - 1);
    fullColumn[r] = 1.0 - std::pow(1.0 - q, rows);
    scatterCell[r] = sc;
    for (int s = 0; s < S; ++s) {
      if (type(s) == SymbolType::WildFC) continue;
      d[r][s] += m.Symbols[s].frequency[r] / total * noFcOthers;
    }
    if (wild >= 0) d[r][wild] += fullColumn[r];
  }

  double spinUnits = 0;
  // A line reads one cell per reel, and every row of a reel has the same law,
  // so each line's expected win is the same product; it is still summed per line.
  for (std::size_t l = 0; l < m.Lines.size(); ++l) {
    double lineUnits = 0;
    for (int a = 0; a < S; ++a) {
      if (type(a) != SymbolType::Normal) continue;
      for (int k = 1; k <= R; ++k) {
        const int reward = m.Symbols[a].reward[k - 1];
        if (reward == 0) continue;
        // Over the first k reels: cells are wilds or a, with at least one a
        // (seen = 1); then reel k holds neither; the rest is free.
        std::array<std::array<double, 6>, 2> state{};
        state[0][0] = 1.0;
        for (int r = 0; r < R; ++r) {
          std::array<std::array<double, 6>, 2> next{};
          for (int seen = 0; seen < 2; ++seen)
            for (int ms = 0; ms < 6; ++ms) {
              const double p0 = state[seen][ms];
              if (p0 == 0) continue;
              if (r < k) {
                for (int s = 0; s < S; ++s) {
                  const double p = d[r][s];
                  if (p == 0) continue;
                  if (s == a) {
                    next[1][ms] += p0 * p;
                  } else if (isLineWild(type(s))) {
                    next[seen][advance(ms, type(s))] += p0 * p;
                  }
                }
              } else if (r == k) {
                double other = 0;
                for (int s = 0; s < S; ++s)
                  if (s != a && !isLineWild(type(s))) other += d[r][s];
                next[seen][ms] += p0 * other;
              } else {
                for (int s = 0; s < S; ++s)
                  if (d[r][s] != 0) next[seen][advance(ms, type(s))] += p0 * d[r][s];
              }
            }
          state = next;
        }
        for (int ms = 0; ms < 6; ++ms) lineUnits += reward * multiplierOf(ms) * state[1][ms];
      }
    }
    out.lineReturn.push_back(lineUnits);
    spinUnits += lineUnits;
  }

  // Scatter count: per reel none when a full-column wild lands, else binomial.
  std::vector<double> dist{1.0};
  for (int r = 0; r < R; ++r) {
    std::vector<double> reel(rows + 1, 0.0);
    double q = 0;
    double total = 0;
    for (int s = 0; s < S; ++s) total += m.Symbols[s].frequency[r];
    for (int s = 0; s < S; ++s)
      if (type(s) == SymbolType::WildFC) q += m.Symbols[s].frequency[r] / total;
    const double sc = scatterCell[r];
    const double other = 1.0 - q - sc;
    reel[0] += fullColumn[r];
    for (int j = 0; j <= rows; ++j) {
      double binom = 1;
      for (int i = 0; i < j; ++i) binom = binom * (rows - i) / (i + 1);
      reel[j] += binom * std::pow(sc, j) * std::pow(std::max(other, 0.0), rows - j);
    }
    std::vector<double> next(dist.size() + rows, 0.0);
    for (std::size_t n = 0; n < dist.size(); ++n)
      for (int j = 0; j <= rows; ++j) next[n + j] += dist[n] * reel[j];
    dist = std::move(next);
  }
  out.scatterCount = dist;
  const Symbol* scatter = m.GetSymbolByType(SymbolType::Scatter);
  if (scatter) {
    for (int n = 3; n <= R && n < static_cast<int>(dist.size()); ++n) {
      const int award = scatter->reward[n - 1];
      out.freeSpinsPerSpin += dist[n] * award;
      if (award > 0) out.triggerProbability += dist[n];
    }
  }

  const double lines = static_cast<double>(m.Lines.size());
  out.spinReturn = lines > 0 ? spinUnits / lines : 0;
  if (out.freeSpinsPerSpin >= 1.0) {
    out.finite = false;
  } else {
    out.spinsPerGame = 1.0 / (1.0 - out.freeSpinsPerSpin);
    out.rtp = out.spinReturn * out.spinsPerGame;
  }
  return out;
}

}  // namespace Kiro
