/*
 * Scores a stopped grid: each line is cut out of the grid and measured for its run from the first
 * reel, and the points of all lines are summed into one payment. The caller keeps the vector of
 * classes between spins, because a line's class can outlive the spin that set it.
 */
#include "themed/model/line_eval.h"

#include <cmath>

#include "themed/model/stop_model.h"

namespace lumora::themed {

const char* className(LineClass c) {
  switch (c) {
    case LineClass::Low:
      return "Low";
    case LineClass::Medium:
      return "Medium";
    case LineClass::High:
      return "High";
    case LineClass::None:
      break;
  }
  return "";
}

LineClass classOfTag(std::string_view tag) {
  if (tag == "1" || tag == "2" || tag == "3") return LineClass::Low;
  if (tag == "4" || tag == "5" || tag == "6") return LineClass::Medium;
  if (tag == "7" || tag == "8") return LineClass::High;
  return LineClass::None;
}

int tenthsPerSymbol(LineClass c) {
  switch (c) {
    case LineClass::Low:
      return 1;
    case LineClass::Medium:
      return 3;
    case LineClass::High:
      return 5;
    case LineClass::None:
      break;
  }
  return 0;
}

LineResult evaluateLine(const std::array<std::string_view, kReels>& tags, LineClass& carried) {
  LineResult out;
  const std::string_view s = tags[0];
  // The run ends at the first mismatch, and a wild stands in only after reel 1. Tags 3, wild, 3,
  // 5, 3 give a streak of 3 in class Low, so 3 tenths; wild, wild, 3 stops at 2.
  for (int k = 1; k < kReels; ++k) {
    if (tags[k] != s && tags[k] != "wild") break;
    ++out.streak;
    // The class changes only when a second reel matches and the symbol has a class of its own;
    // otherwise the earlier class stays.
    if (const LineClass c = classOfTag(s); c != LineClass::None) carried = c;
  }
  out.priority = carried;
  if (out.streak >= 3) {
    out.win = true;
    // A winning line whose class is still None adds 0 tenths but counts as a win, so the stake is
    // still returned.
    out.pointsTenths = out.streak * tenthsPerSymbol(carried);
  }
  return out;
}

double linePayment(double bet, double points) {
  return std::round((bet + bet * points) * 100) / 100;
}

SpinResult evaluateSpin(const ThemedMachine& machine, const Grid& grid, double bet,
                        std::vector<LineClass>& classes) {
  SpinResult out;
  // Growing the vector keeps the classes already carried and starts new lines at None.
  classes.resize(machine.lines.size(), LineClass::None);
  for (std::size_t l = 0; l < machine.lines.size(); ++l) {
    std::array<std::string_view, kReels> tags;
    for (int reel = 0; reel < kReels; ++reel) tags[reel] = grid[reel][machine.lines[l][reel]];
    LineResult line = evaluateLine(tags, classes[l]);
    out.pointsTenths += line.pointsTenths;
    out.win = out.win || line.win;
    out.lines.push_back(line);
  }
  // The stake is added once, however many lines win: lines of 3 and 9 tenths at a bet of 2 pay 2 +
  // 2 × 1.2 = 4.4.
  if (out.win) out.payout = linePayment(bet, out.points());
  for (const auto& column : grid)
    for (const auto& tag : column) out.bonusSymbols += tag == "bonus" ? 1 : 0;
  out.bonusRound = out.bonusSymbols >= kBonusSymbolsForRound;
  return out;
}

}  // namespace lumora::themed
