/*
 * Runs the command-line lab for a themed machine and holds the arithmetic behind its reports.
 * runLabIfThemed finds and parses the machine file, then runThemed checks the options and calls
 * the grid evaluator, the stop listing, the exact calculation and the simulation as asked. Both
 * return calculations start from stopTables, which lists the visible column for every step count
 * of every reel. The simulation and the grid evaluator keep a class per line from one spin to the
 * next, so the order of spins matters, while the exact calculation replaces that memory with its
 * long-run distribution.
 */
#include "themed/model/themed_lab.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "engine/json_text.h"
#include "themed/model/line_eval.h"
#include "themed/model/stop_model.h"
#include "themed/model/wheel_model.h"

namespace lumora::themed {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr double kBoxPrize = 10000;
// The upper bound is exclusive: the draw in simulateRange adds 0 to 19 to 80, so a wheel spin
// takes 80 to 99 steps.
constexpr int kWheelMinSteps = 80, kWheelMaxSteps = 100;

// Tags as small numbers for the simulation: 0 none, 1–8 the paying symbols.
enum : std::uint8_t { kTagNone = 0, kTagWild = 9, kTagBonus = 10 };

// Turns a tag into one byte so that the spin loop compares numbers rather than strings: "7"
// becomes 7, and a text that is no known tag becomes 0.
std::uint8_t tagId(const std::string& tag) {
  if (tag.size() == 1 && tag[0] >= '1' && tag[0] <= '8')
    return static_cast<std::uint8_t>(tag[0] - '0');
  if (tag == "wild") return kTagWild;
  if (tag == "bonus") return kTagBonus;
  return kTagNone;
}

// Wild (9), bonus (10) and none (0) fall through to None, which simulateRange takes as "leave the
// line's carried class as it is".
LineClass classOfId(std::uint8_t id) {
  if (id >= 1 && id <= 3) return LineClass::Low;
  if (id >= 4 && id <= 6) return LineClass::Medium;
  if (id >= 7 && id <= 8) return LineClass::High;
  return LineClass::None;
}

// Each reel's columns by step count, r − Min.
std::vector<std::vector<Column>> stopTables(const ThemedMachine& m) {
  // Entry 0 belongs to Min and Max itself is left out, so Min 20 and Max 30 give ten columns.
  // Equal columns stay as separate entries, which is why a uniform pick from the table equals a
  // uniform pick of the step count.
  std::vector<std::vector<Column>> out(kReels);
  for (int reel = 0; reel < kReels; ++reel)
    for (int r = m.reels[reel].Min; r < m.reels[reel].Max; ++r)
      out[reel].push_back(stopTags(m, reel, r));
  return out;
}

// Coins an average bonus round pays. For a wheel this is the plain mean of its sections, so prizes
// of 100, 200 and 600 give 300; an empty prize list gives 0 instead of a division by zero.
double bonusValue(const ThemedMachine& m) {
  if (m.bonus == BonusKind::Boxes) return kBoxPrize;
  double sum = 0;
  for (const auto& p : m.wheelPrizes) sum += static_cast<double>(prizeValue(p).value_or(0));
  return m.wheelPrizes.empty() ? 0 : sum / static_cast<double>(m.wheelPrizes.size());
}

// The xoshiro256** generator, with its four state words filled by SplitMix64 from a single seed.
// The state must not be all zero, or it would yield zeros for ever; the mixing is one-to-one and
// the four inputs differ, so at most one word can be zero.
struct Xoshiro {
  std::uint64_t s[4];
  explicit Xoshiro(std::uint64_t seed) {
    for (auto& w : s) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      w = z ^ (z >> 31);
    }
  }
  // k must lie from 1 to 63, since a shift by 64 bits is undefined; the calls here use 7 and 45.
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t next() {
    // Both the result and t need the old s[1], so they are taken before the exclusive-ors change
    // the state.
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
  // [0, n): the high half of a 64 × 64 product, bias below n / 2^64.
  std::uint32_t below(std::uint32_t n) {
    // With n = 20 the product is below 20 × 2^64, so its high half runs from 0 to 19. No division
    // or retry loop is needed.
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
  }
};

// Tallies of one worker, merged at the end of simulateThemed: largest by maximum, the rest by
// addition. Wins and squares are in coins, whereas the batch sums hold returns as a fraction of
// the bet.
struct SimCounters {
  std::uint64_t spins = 0, hits = 0, bonusRounds = 0, batches = 0;
  double lineWin = 0, bonusWin = 0, largest = 0, squares = 0;
  double batchSum = 0, batchSquares = 0;
};

constexpr std::uint64_t kBatch = 1000;

// Plays one unbroken run of spins and adds its tallies to c. It writes to nothing else that is
// shared, so several calls may run at once as long as each has its own counters.
void simulateRange(const ThemedMachine& m, double bet, std::uint64_t spins, std::uint64_t seed,
                   SimCounters& c) {
  const auto tables = stopTables(m);
  std::vector<std::vector<std::array<std::uint8_t, kRows>>> ids(kReels);
  for (int reel = 0; reel < kReels; ++reel)
    for (const Column& col : tables[reel])
      ids[reel].push_back({tagId(col[0]), tagId(col[1]), tagId(col[2])});
  const std::size_t lines = m.lines.size();
  // Declared outside the spin loop on purpose: a line that starts with a wild or bonus symbol pays
  // by the class an earlier spin left here.
  std::vector<LineClass> classes(lines, LineClass::None);
  const int sections = static_cast<int>(m.wheelPrizes.size());
  std::vector<double> prizes;
  for (const auto& p : m.wheelPrizes)
    prizes.push_back(static_cast<double>(prizeValue(p).value_or(0)));
  int wheelAt = 0;
  Xoshiro rng(seed);
  // Points into ids, which must not grow once the loop has begun.
  std::array<const std::array<std::uint8_t, kRows>*, kReels> col{};
  double batch = 0;
  std::uint64_t inBatch = 0;
  for (std::uint64_t n = 0; n < spins; ++n) {
    for (int reel = 0; reel < kReels; ++reel)
      col[reel] = &ids[reel][rng.below(static_cast<std::uint32_t>(ids[reel].size()))];
    int tenths = 0;
    bool win = false;
    for (std::size_t l = 0; l < lines; ++l) {
      const auto& rows = m.lines[l];
      // The first reel's symbol sets what the line has to match. A wild on a later reel continues
      // any streak, but a wild on the first reel is continued by wilds alone. So 3, wild, 3, 5, 3
      // is a streak of 3 that stops at the 5.
      const std::uint8_t s = (*col[0])[rows[0]];
      int streak = 1;
      for (int k = 1; k < kReels; ++k) {
        const std::uint8_t t = (*col[k])[rows[k]];
        if (t != s && t != kTagWild) break;
        ++streak;
        // The class changes from the second matching symbol on, even when the streak ends at 2 and
        // pays nothing. computeThemedExact counts on the same rule when it weighs its moves by
        // atLeast2.
        if (const LineClass cl = classOfId(s); cl != LineClass::None) classes[l] = cl;
      }
      if (streak >= 3) {
        win = true;
        // Points are summed as whole tenths, which keeps the total exact over many lines. A streak
        // of 4 at 5 tenths per symbol would add 20, that is 2 points.
        tenths += streak * tenthsPerSymbol(classes[l]);
      }
    }
    double spinWin = 0;
    if (win) {
      // Called once with the points of all lines together, so the stake is not paid back again for
      // a second winning line.
      spinWin = linePayment(bet, tenths / 10.0);
      c.lineWin += spinWin;
      ++c.hits;
    }
    int bonus = 0;
    for (int reel = 0; reel < kReels; ++reel)
      for (int row = 0; row < kRows; ++row) bonus += (*col[reel])[row] == kTagBonus;
    // Bonus symbols count anywhere in the window, on or off a line, and a round can come in the
    // same spin as a line win.
    if (bonus >= kBonusSymbolsForRound) {
      ++c.bonusRounds;
      double prize = kBoxPrize;
      if (m.bonus == BonusKind::Wheel) {
        const int steps =
            kWheelMinSteps + static_cast<int>(rng.below(kWheelMaxSteps - kWheelMinSteps));
        // The wheel starts from where it last rested and wraps round: from section 10 of 12, an
        // advance of 5 ends at section 3.
        wheelAt = (wheelAt + sectionsAdvanced(steps)) % sections;
        prize = prizes[static_cast<std::size_t>(wheelAt)];
      }
      spinWin += prize;
      c.bonusWin += prize;
    }
    c.largest = std::max(c.largest, spinWin);
    c.squares += spinWin * spinWin;
    batch += spinWin;
    // Closes a batch after 1000 spins and stores its return. At bet 10, wins of 9500 coins give
    // 0.95. Spins left over at the end of the run count in the totals but in no batch.
    if (++inBatch == kBatch) {
      const double mean = batch / (bet * kBatch);
      c.batchSum += mean;
      c.batchSquares += mean * mean;
      ++c.batches;
      batch = 0;
      inBatch = 0;
    }
  }
  c.spins += spins;
}

std::string tagsJson(const Column& c) {
  return json(std::vector<std::string>(c.begin(), c.end())).dump();
}

// Makes whole values print as integers, 25 instead of 25.0, while 2.5 stays a fraction. The limit
// lies just under 2^53, up to which a double holds every integer exactly.
json number(double v) {
  if (v == std::floor(v) && std::fabs(v) < 9e15) return static_cast<std::int64_t>(v);
  return v;
}

// A path to a file, else the name of a machine shipped in assets/machines/.
fs::path resolveMachine(const std::string& argument, const std::string& assetDir) {
  const fs::path direct{argument};
  std::error_code ec;
  // An existing path wins over a shipped machine of the same name. The error_code overload keeps a
  // failing lookup from throwing, and when nothing is found the argument comes back unchanged for
  // the caller to try to open.
  if (fs::exists(direct, ec)) return direct;
  if (argument.find('/') == std::string::npos && direct.extension() != ".json") {
    const fs::path shipped = fs::path(assetDir) / "machines" / (argument + ".json");
    if (fs::exists(shipped, ec)) return shipped;
  }
  return direct;
}

// Looks for the machine before the real option parsing, because the file decides whether this lab
// handles the arguments at all. The first match counts, and "--machine" as the last argument gives
// an empty text.
std::string machineArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--machine" && i + 1 < argc) return argv[i + 1];
    if (a.rfind("--machine=", 0) == 0) return a.substr(10);
  }
  return {};
}

// Messages go to standard error, so standard output carries only results; the caller passes the 2
// on as the exit code.
int usageError(const std::string& message) {
  std::fprintf(stderr, "lumora-rtp: %s\n", message.c_str());
  return 2;
}

// Accepts plain digits and nothing else: "1e6", "+5", "12x" and the empty text are refused, and so
// is a number too large for 64 bits.
bool wholeNumber(const std::string& text, std::uint64_t& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

std::string percent(double v) {
  return fmt::format("{:.4f}%", v * 100);
}

// Checks all options before any work starts, then writes the grids, the stops and the report in
// that order. Returns the process exit code.
int runThemed(const ThemedMachine& machine, const std::string& source, int argc, char** argv) {
  CLI::App app{
      "lumora-rtp for a themed machine: its stops, line evaluation and return to player.\n"
      "A spin draws each reel's step count in [Min, Max); the stake comes back with any\n"
      "winning line, plus bet x the lines' points; the bonus round pays the wheel's prize or\n"
      "the box round's 10000 coins. RTP = total win / total bet.",
      "lumora-rtp"};
  std::string machineArg, gridsPath, spinsText, seedText, logLevel = "warning";
  bool stops = false, exact = false, jsonOut = false;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  double bet = machine.MinBet;
  app.add_option("--machine", machineArg, "themed machine file or NAME in assets/machines/")
      ->required();
  app.add_option("--grids", gridsPath,
                 "evaluate grids: FILE or - for standard input, one JSON line per spin");
  app.add_flag("--stops", stops, "list the tags under the detectors for every step count");
  app.add_flag("--exact", exact, "the exact long-run return");
  app.add_option("--spins", spinsText, "simulate this many spins");
  auto* seedOption = app.add_option("--seed", seedText, "seed (default: unpredictable)");
  app.add_option("--threads", threads, "worker threads (default: all cores)");
  auto* betOption = app.add_option("--bet", bet, "the bet of every spin (default: MinBet)");
  app.add_flag("--json", jsonOut, "print one JSON object instead of the text report");
  app.add_option("--log-level", logLevel, "info, warning, error or off");
  try {
    // CallForHelp derives from ParseError in CLI11, so its handler has to come first, or --help
    // would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    return usageError(error.what());
  }
  std::uint64_t spins = 0, seed = 0;
  // From here on spins == 0 means that no simulation was asked for, so an explicit 0 is refused.
  if (!spinsText.empty() && (!wholeNumber(spinsText, spins) || spins == 0))
    return usageError("--spins: \"" + spinsText + "\" is not a whole number of at least 1");
  // Zero is a valid seed, so the option's count, not its value, tells whether one was given.
  if (seedOption->count() > 0 && !wholeNumber(seedText, seed))
    return usageError("--seed: \"" + seedText + "\" is not a whole number from 0 to 2^64 - 1");
  if (threads < 1 || threads > 1024) return usageError("--threads: must be 1 to 1024");
  // Written as a negated condition so that a NaN is refused too.
  if (betOption->count() > 0 && !(bet > 0 && bet <= 1e9))
    return usageError("--bet: must be above 0 and at most 1e9");
  if (gridsPath.empty() && !stops && !exact && spins == 0)
    return usageError("a themed machine needs --grids, --stops, --exact or --spins");
  if (seedOption->count() == 0) {
    // Two 32-bit draws fill the 64-bit seed. The report prints it; repeating a run also takes the
    // same thread count, since that decides the shares and streams.
    std::random_device device;
    seed = (static_cast<std::uint64_t>(device()) << 32) | device();
  }

  if (!gridsPath.empty()) {
    std::string problem;
    if (gridsPath == "-") {
      problem = evaluateGrids(machine, std::cin, std::cout);
    } else {
      std::ifstream in(gridsPath);
      if (!in) return usageError("--grids: " + gridsPath + " cannot be read");
      problem = evaluateGrids(machine, in, std::cout);
    }
    // Results of the grids before the faulty line are already written by then.
    if (!problem.empty()) return usageError("--grids: " + problem);
  }
  if (stops) writeStops(machine, std::cout);
  if (!exact && spins == 0) return 0;

  std::optional<ThemedExact> ex;
  if (exact) ex = computeThemedExact(machine, bet);
  std::optional<ThemedSimulation> sim;
  double seconds = 0;
  if (spins > 0) {
    const auto started = std::chrono::steady_clock::now();
    sim = simulateThemed(machine, bet, spins, seed, threads);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  if (jsonOut) {
    // ordered_json keeps the keys in the order they are added here, so the output order is the
    // order of these statements.
    ordered_json j;
    j["machine"] = machine.name;
    j["source"] = source;
    j["kind"] = "themed";
    j["bet"] = bet;
    j["lines"] = machine.lines.size();
    if (sim) {
      j["seed"] = seed;
      j["threads"] = sim->threads;
      j["seconds"] = seconds;
      j["spins"] = sim->spins;
      j["totalBet"] = sim->totalBet;
      j["totalWin"] = sim->totalWin;
      j["lineWin"] = sim->lineWin;
      j["bonusWin"] = sim->bonusWin;
      j["rtp"] = sim->rtp;
      j["rtpCiLow"] = sim->rtpCiLow;
      j["rtpCiHigh"] = sim->rtpCiHigh;
      j["hitRate"] = sim->spins ? double(sim->hits) / double(sim->spins) : 0.0;
      j["bonusRounds"] = sim->bonusRounds;
      j["bonusRate"] = sim->spins ? double(sim->bonusRounds) / double(sim->spins) : 0.0;
      j["spinWinStdDev"] = sim->spinWinStdDev;
      j["largestWin"] = sim->largestWin;
    }
    if (ex) {
      j["exactRtp"] = ex->rtp;
      j["exactStakeReturn"] = ex->stakeReturn;
      j["exactPointsReturn"] = ex->pointsReturn;
      j["exactBonusRate"] = ex->bonusRate;
      j["exactBonusValue"] = ex->bonusValue;
      j["exactHitRate"] = ex->hitRate;
    }
    std::cout << j.dump(2) << '\n';
    return 0;
  }
  std::cout << fmt::format("Machine: {} ({}), themed, {} lines, bet {}\n", machine.name, source,
                           machine.lines.size(), bet);
  if (sim) {
    std::cout << fmt::format("Spins: {} on {} threads, seed {}, {:.2f} s\n", sim->spins,
                             sim->threads, seed, seconds);
    std::cout << fmt::format("RTP: {} (95% interval {} to {})\n", percent(sim->rtp),
                             percent(sim->rtpCiLow), percent(sim->rtpCiHigh));
    std::cout << fmt::format("Hit rate: {}  Bonus rounds: {} ({:.5f} per spin)\n",
                             percent(double(sim->hits) / double(sim->spins)), sim->bonusRounds,
                             double(sim->bonusRounds) / double(sim->spins));
    std::cout << fmt::format(
        "Line win: {:.0f}  Bonus win: {:.0f}  Largest spin win: {:.0f}  "
        "Std dev per spin: {:.1f}\n",
        sim->lineWin, sim->bonusWin, sim->largestWin, sim->spinWinStdDev);
  }
  if (ex) {
    // The bonus share turns coins into a fraction of the bet: 0.001 rounds × 10000 coins at bet
    // 100 is 0.1, shown as 10.0000%.
    std::cout << fmt::format(
        "Exact RTP: {} (stake back {}, points {}, bonus {} = {:.6f} rounds x {:.0f} coins)\n",
        percent(ex->rtp), percent(ex->stakeReturn), percent(ex->pointsReturn),
        percent(ex->bonusRate * ex->bonusValue / bet), ex->bonusRate, ex->bonusValue);
    std::cout << fmt::format("Exact hit rate: {}\n", percent(ex->hitRate));
  }
  return 0;
}

}  // namespace

// Works out the return without random draws, as three parts in units of the bet: stake back, line
// points and bonus. It relies on the reels being independent and on each step count being equally
// likely.
ThemedExact computeThemedExact(const ThemedMachine& m, double bet) {
  const auto tables = stopTables(m);
  // Per reel and row: each tag's probability.
  std::array<std::array<std::map<std::string, double>, kRows>, kReels> law;
  for (int reel = 0; reel < kReels; ++reel) {
    // A tag seen at several step counts adds up: 3 of 20 stops give 0.15.
    const double each = 1.0 / static_cast<double>(tables[reel].size());
    for (const Column& col : tables[reel])
      for (int row = 0; row < kRows; ++row) law[reel][row][col[row]] += each;
  }
  auto p = [&](int reel, int row, const std::string& tag) {
    auto it = law[reel][row].find(tag);
    return it == law[reel][row].end() ? 0.0 : it->second;
  };
  ThemedExact out;
  for (const auto& line : m.lines) {
    // Chances of moving to each class, and points by the class carried in.
    std::array<double, 4> move{};
    // Despite the name these are expected tenths of points; the division by 10 comes when the
    // lines are summed.
    std::array<double, 4> pointsGiven{};
    for (const auto& [s, p1] : law[0][line[0]]) {
      std::array<double, kReels> match{};
      // Chance that reel k continues a streak begun by s. For a wild start the wild's chance is
      // already the first term, so adding it again would count it twice.
      for (int k = 1; k < kReels; ++k)
        match[k] = p(k, line[k], s) + (s == "wild" ? 0.0 : p(k, line[k], "wild"));
      const double atLeast2 = match[1];
      const double atLeast3 = atLeast2 * match[2];
      const double atLeast4 = atLeast3 * match[3];
      const double all5 = atLeast4 * match[4];
      // Expected streak length, counting streaks under 3 as zero. If every match has chance 0.5,
      // then atLeast3, atLeast4 and all5 are 0.25, 0.125 and 0.0625, and the sum is 0.375 + 0.25 +
      // 0.3125 = 0.9375.
      const double streakSum = 3 * (atLeast3 - atLeast4) + 4 * (atLeast4 - all5) + 5 * all5;
      const LineClass own = classOfTag(s);
      if (own != LineClass::None) {
        move[static_cast<int>(own)] += p1 * atLeast2;
        for (int c = 0; c < 4; ++c) pointsGiven[c] += p1 * streakSum * tenthsPerSymbol(own);
      } else {
        // A wild or bonus start has no class of its own, so its worth is kept apart for each class
        // the line may carry in.
        for (int c = 0; c < 4; ++c)
          pointsGiven[c] += p1 * streakSum * tenthsPerSymbol(static_cast<LineClass>(c));
      }
    }
    // The class a spin sets does not depend on the old one, so the long-run shares are just the
    // moves scaled to 1. Moves of 0.1, 0.2 and 0.1 give 0.25, 0.5 and 0.25. If no spin can set a
    // class, the line stays at None for good.
    const double leave = move[1] + move[2] + move[3];
    std::array<double, 4> stationary{};
    if (leave > 0)
      for (int c = 1; c < 4; ++c) stationary[c] = move[c] / leave;
    else
      stationary[0] = 1;
    for (int c = 0; c < 4; ++c) out.pointsReturn += stationary[c] * pointsGiven[c] / 10.0;
  }

  // The stake comes back once per spin however many lines win; a win needs
  // reels 1 to 3 only, so their stops are enumerated.
  std::array<std::map<Column, double>, 3> distinct;
  // Equal columns are merged with their chances added, which shortens the triple loop below. Whole
  // columns are needed because the lines share them, so the lines' separate win chances could not
  // simply be added.
  for (int reel = 0; reel < 3; ++reel) {
    const double each = 1.0 / static_cast<double>(tables[reel].size());
    for (const Column& col : tables[reel]) distinct[reel][col] += each;
  }
  for (const auto& [c1, p1] : distinct[0])
    for (const auto& [c2, p2] : distinct[1])
      for (const auto& [c3, p3] : distinct[2]) {
        bool win = false;
        for (const auto& line : m.lines) {
          const std::string& s = c1[line[0]];
          const std::string& t2 = c2[line[1]];
          const std::string& t3 = c3[line[2]];
          if ((t2 == s || t2 == "wild") && (t3 == s || t3 == "wild")) {
            win = true;
            break;
          }
        }
        if (win) out.hitRate += p1 * p2 * p3;
      }
  out.stakeReturn = out.hitRate;

  // Bonus symbols anywhere in the window: a convolution over the reels.
  std::vector<double> count{1.0};
  // count[a] is the chance of a bonus symbols on the reels so far. It grows by three entries per
  // reel and ends with 16, for 0 to 15 symbols.
  for (int reel = 0; reel < kReels; ++reel) {
    std::array<double, kRows + 1> here{};
    const double each = 1.0 / static_cast<double>(tables[reel].size());
    for (const Column& col : tables[reel])
      here[static_cast<std::size_t>(std::count(col.begin(), col.end(), "bonus"))] += each;
    std::vector<double> next(count.size() + kRows, 0.0);
    for (std::size_t a = 0; a < count.size(); ++a)
      for (int b = 0; b <= kRows; ++b) next[a + static_cast<std::size_t>(b)] += count[a] * here[b];
    count = std::move(next);
  }
  for (std::size_t n = kBonusSymbolsForRound; n < count.size(); ++n) out.bonusRate += count[n];
  out.bonusValue = bonusValue(m);
  // The bonus pays fixed coins whatever the bet, so its share, and with it the RTP, falls as the
  // bet rises.
  out.rtp = out.stakeReturn + out.pointsReturn + out.bonusRate * out.bonusValue / bet;
  return out;
}

ThemedSimulation simulateThemed(const ThemedMachine& machine, double bet, std::uint64_t spins,
                                std::uint64_t seed, int threads) {
  // Keeps small runs from being split too finely: 2500 spins use at most 3 threads. The result
  // reports this reduced number.
  threads = static_cast<int>(std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(static_cast<std::uint64_t>(threads), spins / kBatch + 1)));
  std::vector<SimCounters> counters(static_cast<std::size_t>(threads));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    // The remainder goes to the first threads one spin each, so 2501 spins on 3 threads become
    // 834, 834 and 833.
    const std::uint64_t share = spins / threads + (static_cast<std::uint64_t>(t) < spins % threads);
    // The multiplier is odd, so the products differ for different t and no two threads get the
    // same seed.
    const std::uint64_t streamSeed =
        seed ^ (0xD1B54A32D192ED03ull * (static_cast<std::uint64_t>(t) + 1));
    // Each thread writes to its own element and the vector is not resized, so no lock is needed.
    // The counters may be read only after the joins below.
    pool.emplace_back(
        [&machine, bet, share, streamSeed, &c = counters[static_cast<std::size_t>(t)]] {
          simulateRange(machine, bet, share, streamSeed, c);
        });
  }
  for (auto& th : pool) th.join();
  SimCounters all;
  for (const auto& c : counters) {
    all.spins += c.spins;
    all.hits += c.hits;
    all.bonusRounds += c.bonusRounds;
    all.batches += c.batches;
    all.lineWin += c.lineWin;
    all.bonusWin += c.bonusWin;
    all.largest = std::max(all.largest, c.largest);
    all.squares += c.squares;
    all.batchSum += c.batchSum;
    all.batchSquares += c.batchSquares;
  }
  ThemedSimulation out;
  out.spins = all.spins;
  out.bet = bet;
  out.threads = threads;
  out.totalBet = bet * static_cast<double>(all.spins);
  out.totalWin = all.lineWin + all.bonusWin;
  out.lineWin = all.lineWin;
  out.bonusWin = all.bonusWin;
  out.hits = all.hits;
  out.bonusRounds = all.bonusRounds;
  out.largestWin = all.largest;
  const double n = static_cast<double>(all.spins);
  const double mean = out.totalWin / n;
  // Rounding can push the difference slightly below zero when the wins hardly vary; the floor
  // keeps the square root from giving NaN.
  out.spinWinStdDev = std::sqrt(std::max(0.0, all.squares / n - mean * mean));
  out.rtp = out.totalWin / out.totalBet;
  // Spins hang together through the carried classes and the wheel, so the
  // interval comes from the spread of batch means; short runs use spins.
  double half = 0;
  if (all.batches >= 30) {
    const double b = static_cast<double>(all.batches);
    const double bm = all.batchSum / b;
    // The factor b / (b - 1) turns the spread of the batch means into a sample variance. With 100
    // batches and a variance of 0.04, the half width is 1.96 × 0.02 = 0.0392.
    const double var = std::max(0.0, (all.batchSquares / b - bm * bm) * b / (b - 1));
    half = 1.96 * std::sqrt(var / b);
  } else if (all.spins > 1) {
    // The deviation is in coins, so it is divided by the bet first: 50 coins at bet 10 over 10000
    // spins give 1.96 × 5 / 100 = 0.098. A single spin leaves the interval at zero width.
    half = 1.96 * out.spinWinStdDev / bet / std::sqrt(n);
  }
  out.rtpCiLow = out.rtp - half;
  out.rtpCiHigh = out.rtp + half;
  return out;
}

std::string evaluateGrids(const ThemedMachine& machine, std::istream& in, std::ostream& out) {
  // Lives across all input lines, so the same grid can pay differently depending on the grids
  // before it.
  std::vector<LineClass> classes(machine.lines.size(), LineClass::None);
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    // Blank lines are skipped but still counted, so a reported line number matches the input.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = "line " + std::to_string(lineNo);
    std::string error;
    auto j = parseJsonText(text, error);
    if (!j) return where + ": " + error;
    if (!j->is_object() || !j->contains("grid") || !j->contains("bet"))
      return where + ": must be an object with \"grid\" and \"bet\"";
    const json& g = (*j)["grid"];
    if (!g.is_array() || g.size() != kReels) return where + ": grid must hold 5 reels";
    Grid grid;
    for (int reel = 0; reel < kReels; ++reel) {
      const json& col = g[reel];
      if (!col.is_array() || col.size() != kRows)
        return where + ": grid[" + std::to_string(reel) + "] must hold 3 tags, top to bottom";
      for (int row = 0; row < kRows; ++row) {
        if (!col[row].is_string() || col[row].get<std::string>().size() > 32)
          return where + ": grid[" + std::to_string(reel) + "][" + std::to_string(row) +
                 "] must be a tag";
        grid[reel][row] = col[row].get<std::string>();
      }
    }
    const json& b = (*j)["bet"];
    if (!b.is_number() || !(b.get<double>() > 0) || b.get<double>() > 1e9)
      return where + ": bet must be a number above 0 and at most 1e9";
    const SpinResult r = evaluateSpin(machine, grid, b.get<double>(), classes);
    ordered_json o;
    // The array is filled before further keys join o: ordered_json stores its members in a vector,
    // and adding one may move them and leave this reference dangling.
    auto& lines = o["lines"] = ordered_json::array();
    for (const LineResult& l : r.lines) {
      ordered_json e;
      e["streak"] = l.streak;
      if (l.priority == LineClass::None)
        e["priority"] = nullptr;
      else
        e["priority"] = className(l.priority);
      e["points"] = number(l.points());
      e["win"] = l.win;
      lines.push_back(std::move(e));
    }
    o["points"] = number(r.points());
    o["win"] = r.win;
    o["payout"] = number(r.payout);
    o["bonusSymbols"] = r.bonusSymbols;
    o["bonusRound"] = r.bonusRound;
    out << o.dump() << '\n';
  }
  return {};
}

// Reels are numbered from 1 in the output but from 0 in the code; the step counts run from Min to
// Max - 1, as in stopTables.
void writeStops(const ThemedMachine& machine, std::ostream& out) {
  for (int reel = 0; reel < kReels; ++reel)
    for (int r = machine.reels[reel].Min; r < machine.reels[reel].Max; ++r)
      out << "{\"reel\":" << reel + 1 << ",\"steps\":" << r
          << ",\"tags\":" << tagsJson(stopTags(machine, reel, r)) << "}\n";
}

// An empty result hands the arguments on, which happens when no machine is named, the file cannot
// be opened or it does not look themed. Once the file has claimed to be themed, its errors are
// reported here with exit code 2.
std::optional<int> runLabIfThemed(int argc, char** argv, const std::string& assetDir) {
  const std::string argument = machineArgument(argc, argv);
  if (argument.empty()) return std::nullopt;
  const fs::path path = resolveMachine(argument, assetDir);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Larger files are no machine of ours; the kit's lab says so.
  constexpr std::size_t kMaxBytes = 4 << 20;
  // One byte more than the limit is enough to notice a larger file without reading all of it. A
  // shorter file sets the stream's fail state, but gcount still gives the bytes read.
  std::string head(kMaxBytes + 1, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.size() > kMaxBytes || !looksThemed(head)) return std::nullopt;
  ThemedMachine machine;
  if (std::string error = parseThemedMachine(head, path.string(), machine); !error.empty())
    return usageError(error);
  return runThemed(machine, path.string(), argc, argv);
}

}  // namespace lumora::themed
