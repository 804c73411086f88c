#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "themed/model/themed_machine.h"

namespace lumora::themed {

// The long-run return of a machine at one bet, from its stop tables: each
// line's carried class is a Markov chain whose stationary law weighs what a
// line of wilds or bonus symbols pays; the stake comes back once per spin
// with any win; the bonus round pays the wheel's mean prize (its rest
// section walks round the wheel, so every section is as likely in the long
// run) or the box round's 10000 coins (the player taps the box the fifth
// reveal showed).
struct ThemedExact {
  double rtp = 0;
  double stakeReturn = 0;   // P(some line wins): the stake paid back
  double pointsReturn = 0;  // expected points per spin
  double bonusRate = 0;     // bonus rounds per spin
  double bonusValue = 0;    // coins per bonus round
  double hitRate = 0;
};
ThemedExact computeThemedExact(const ThemedMachine& machine, double bet);

struct ThemedSimulation {
  std::uint64_t spins = 0;
  double bet = 0;
  double totalBet = 0;
  double totalWin = 0;
  double lineWin = 0;
  double bonusWin = 0;
  std::uint64_t hits = 0;
  std::uint64_t bonusRounds = 0;
  double largestWin = 0;
  double spinWinStdDev = 0;
  double rtp = 0;
  double rtpCiLow = 0, rtpCiHigh = 0;  // 95 %, from batch means
  int threads = 1;
};
// Plays spins on threads, each a long run of its own with its lines'
// classes and its wheel carried from spin to spin.
ThemedSimulation simulateThemed(const ThemedMachine& machine, double bet, std::uint64_t spins,
                                std::uint64_t seed, int threads);

// Reads one JSON line per spin ({"grid": [[top, middle, bottom] × 5], "bet": B})
// and writes one JSON line per spin; the classes are carried in order.
// Returns an empty string, or the problem with the line that stopped it.
std::string evaluateGrids(const ThemedMachine& machine, std::istream& in, std::ostream& out);

// Writes one JSON line per reel and step count: the tags under its detectors.
void writeStops(const ThemedMachine& machine, std::ostream& out);

// lumora-rtp for a themed machine file: the exit code when --machine names
// one, nothing otherwise (the kit's lab goes on with the arguments).
std::optional<int> runLabIfThemed(int argc, char** argv, const std::string& assetDir);

}  // namespace lumora::themed
