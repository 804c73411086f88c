#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "themed/model/themed_machine.h"

namespace lumora::themed {

// A line's priority class. It is kept from one evaluation to the next, so a
// line of wilds or bonus symbols pays by the class the line had before.
enum class LineClass { None, Low, Medium, High };

// "Low", "Medium", "High"; empty for None.
const char* className(LineClass c);
// The class a reel-1 symbol gives a line it matches on: "1"–"3" Low,
// "4"–"6" Medium, "7"–"8" High, None for anything else.
LineClass classOfTag(std::string_view tag);
// Points per symbol in tenths: Low 1, Medium 3, High 5.
int tenthsPerSymbol(LineClass c);

struct LineResult {
  int streak = 1;
  LineClass priority = LineClass::None;  // after the evaluation
  int pointsTenths = 0;                  // streak × the class's tenths when won
  bool win = false;                      // streak of 3 or more
  double points() const { return pointsTenths / 10.0; }
};

// Evaluates one line's five tags (reels 1 to 5), updating its carried class.
LineResult evaluateLine(const std::array<std::string_view, kReels>& tags, LineClass& carried);

using Grid = std::array<std::array<std::string, kRows>, kReels>;  // [reel][top..bottom]

struct SpinResult {
  std::vector<LineResult> lines;
  int pointsTenths = 0;
  bool win = false;   // some line won: the stake comes back with the points
  double payout = 0;  // what the controller adds to the balance
  int bonusSymbols = 0;
  bool bonusRound = false;
  double points() const { return pointsTenths / 10.0; }
};

// The controller's payment for a points sum: bet + bet × points, reckoned to
// the hundredth so that sums of tenths do not drift.
double linePayment(double bet, double points);

inline constexpr int kBonusSymbolsForRound = 3;

// Every line of the machine on the grid, each with its carried class
// (classes holds one per line and is updated), plus the bonus check.
SpinResult evaluateSpin(const ThemedMachine& machine, const Grid& grid, double bet,
                        std::vector<LineClass>& classes);

}  // namespace lumora::themed
