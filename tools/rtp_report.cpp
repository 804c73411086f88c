/*
 * Turns the lab's counts and summary into either a text table or a JSON object; nothing is
 * simulated here. Both reports take the same inputs, turn win units into money through the bet per
 * line and share the bucket labels. They differ in form: the text rounds and shows percentages,
 * while the JSON keeps plain fractions. Two denominators run through both: spins include the free
 * ones, whereas a game is one charged spin together with the free spins it leads to.
 */
#include "tools/rtp_report.h"

#include <fmt/format.h>

#include "slot/kiro_utilities.h"

namespace lumora::rtp {

namespace {

// The count passes through a double, which is exact for whole numbers up to 2^53, about 9 × 10^15.
std::string count(std::uint64_t n) {
  return Kiro::KiroUtilities::FormatNumber(static_cast<double>(n), "#,##0");
}

std::string money(double v) {
  return Kiro::KiroUtilities::FormatNumber(v, "#,##0.##");
}

// The first two buckets and the last have fixed wording; bucket i between them runs from edge i -
// 2 to edge i - 1, so bucket 2 lies between the first and second edges. This needs two edges fewer
// than buckets, and a first edge of 1 to agree with the label of bucket 1.
std::string bucketLabel(std::size_t i) {
  if (i == 0) return "no win";
  if (i == 1) return "up to 1x";
  if (i == Kiro::kLabBuckets - 1) return fmt::format("{}x and more", Kiro::kLabBucketEdges.back());
  return fmt::format("{}x to {}x", Kiro::kLabBucketEdges[i - 2], Kiro::kLabBucketEdges[i - 1]);
}

// An empty run gives 0 here instead of a NaN in the table.
double ratio(std::uint64_t a, std::uint64_t b) {
  return b == 0 ? 0.0 : static_cast<double>(a) / static_cast<double>(b);
}

}  // namespace

std::string textReport(const Kiro::SlotMachine& machine, const RunInfo& info,
                       const Kiro::LabStats& s, const Kiro::LabSummary& sum,
                       const std::optional<Kiro::ExactReturn>& exact) {
  std::string out;
  auto line = [&](const std::string& text) { out += text + "\n"; };
  // The price of one game, used below to express wins as multiples of the bet. Those divisions
  // test it first, because a machine without lines or with a zero bet makes it 0.
  const double totalBetPerGame = sum.realBet * sum.lines;
  line(fmt::format("Machine        {} ({})", info.machineName, info.source));
  line(fmt::format("Layout         {} reels x {} rows, {} lines, bet per line {}, total bet {}",
                   machine.ReelCount, machine.RowCount, sum.lines, money(sum.realBet),
                   money(totalBetPerGame)));
  line(fmt::format("Generator      {}, seed {}, {} thread{}", info.generator, info.seed,
                   info.threads, info.threads == 1 ? "" : "s"));
  line(fmt::format("Spins          {} ({} charged, {} free) in {:.2f} s, {:.1f} M spins/s",
                   count(s.spins), count(s.chargedSpins), count(s.freeSpinsPlayed), info.seconds,
                   info.seconds > 0 ? static_cast<double>(s.spins) / info.seconds / 1e6 : 0.0));
  line("");
  line(fmt::format("RTP            {:.4f} %   95% CI {:.4f} % to {:.4f} %", sum.rtp * 100,
                   sum.rtpCiLow * 100, sum.rtpCiHigh * 100));
  if (exact) {
    if (exact->finite) {
      // A 95% interval misses the true value in about one run of twenty, so a single OUTSIDE does
      // not prove that simulation and calculation disagree. Repeated ones with other seeds would.
      const bool inside = exact->rtp >= sum.rtpCiLow && exact->rtp <= sum.rtpCiHigh;
      line(
          fmt::format("Exact RTP      {:.4f} %   ({} the interval; one spin returns {:.4f} %, "
                      "{:.5f} free spins per spin)",
                      exact->rtp * 100, inside ? "inside" : "OUTSIDE", exact->spinReturn * 100,
                      exact->freeSpinsPerSpin));
    } else {
      line(
          fmt::format("Exact RTP      unbounded: {:.5f} free spins per spin (1 or more), a "
                      "series is expected to go on for ever",
                      exact->freeSpinsPerSpin));
    }
  }
  line(fmt::format("Total bet      {}   total win {}", money(sum.totalBet), money(sum.totalWin)));
  line(fmt::format("Hit frequency  {:.3f} % of spins win on a line", sum.hitRate * 100));
  // A trigger rate of 0.004 prints as 0.4000 % of games, 1 in 250.0. The second figure is left out
  // when no series occurred, as it would divide by zero.
  line(fmt::format(
      "Free spins     {} series ({:.4f} % of games{}), {} awarded, mean series win "
      "{} ({:.2f}x total bet)",
      count(s.seriesTriggered), sum.freeSpinTriggerRate * 100,
      s.seriesTriggered > 0 ? fmt::format(", 1 in {:.1f}", 1.0 / sum.freeSpinTriggerRate)
                            : std::string(),
      count(s.freeSpinsAwarded), money(sum.meanSeriesWin),
      totalBetPerGame > 0 ? sum.meanSeriesWin / totalBetPerGame : 0.0));
  line(fmt::format(
      "Win per game   std dev {} ({:.3f}x total bet), largest {} ({:.1f}x total bet)",
      money(sum.gameWinStdDev), totalBetPerGame > 0 ? sum.gameWinStdDev / totalBetPerGame : 0.0,
      money(sum.largestWin), totalBetPerGame > 0 ? sum.largestWin / totalBetPerGame : 0.0));
  line("");
  line(fmt::format("{:<16} {:>14} {:>10} {:>18} {:>10}", "symbol", "line hits", "per spin", "win",
                   "RTP part"));
  for (std::size_t i = 0; i < s.symbolHits.size(); ++i) {
    // A symbol without a path is shown by its index, such as #3, so that its row can still be told
    // apart.
    const std::string name = i < machine.Symbols.size() && !machine.Symbols[i].path.empty()
                                 ? machine.Symbols[i].path
                                 : fmt::format("#{}", i);
    // Wins are counted in units of the line bet: 20 units at a bet of 5 are 100 coins. Against a
    // total bet of 10,000 that is an RTP part of 1.0000%.
    const double win = static_cast<double>(s.symbolWinUnits[i]) * sum.realBet;
    line(fmt::format("{:<16} {:>14} {:>10.5f} {:>18} {:>9.4f}%", name, count(s.symbolHits[i]),
                     ratio(s.symbolHits[i], s.spins), money(win),
                     sum.totalBet > 0 ? win / sum.totalBet * 100 : 0.0));
  }
  line("");
  line(fmt::format("{:<16} {:>14} {:>10} {:>18} {:>10}", "line", "hits", "per spin", "win",
                   "RTP part"));
  // Lines are numbered from 1 in the output although the arrays start at 0.
  for (std::size_t l = 0; l < s.lineHits.size(); ++l) {
    const double win = static_cast<double>(s.lineWinUnits[l]) * sum.realBet;
    line(fmt::format("{:<16} {:>14} {:>10.5f} {:>18} {:>9.4f}%", l + 1, count(s.lineHits[l]),
                     ratio(s.lineHits[l], s.spins), money(win),
                     sum.totalBet > 0 ? win / sum.totalBet * 100 : 0.0));
  }
  line("");
  line(fmt::format("{:<20} {:>16} {:>10}", "game win", "games", "share"));
  // Shares are taken of the charged spins, not of all spins, because the distribution counts whole
  // games.
  for (std::size_t i = 0; i < s.distribution.size(); ++i)
    line(fmt::format("{:<20} {:>16} {:>9.4f}%", bucketLabel(i), count(s.distribution[i]),
                     ratio(s.distribution[i], s.chargedSpins) * 100));
  return out;
}

// The keys keep the order in which they are added here. Rates are fractions, so an RTP of 95 % is
// 0.95, and money is not rounded.
nlohmann::ordered_json jsonReport(const Kiro::SlotMachine& machine, const RunInfo& info,
                                  const Kiro::LabStats& s, const Kiro::LabSummary& sum,
                                  const std::optional<Kiro::ExactReturn>& exact) {
  nlohmann::ordered_json j;
  j["machine"] = info.machineName;
  j["source"] = info.source;
  j["generator"] = info.generator;
  j["seed"] = info.seed;
  j["threads"] = info.threads;
  j["seconds"] = info.seconds;
  j["lines"] = sum.lines;
  j["betPerLine"] = sum.realBet;
  j["spins"] = s.spins;
  j["chargedSpins"] = s.chargedSpins;
  j["freeSpinsPlayed"] = s.freeSpinsPlayed;
  j["totalBet"] = sum.totalBet;
  j["totalWin"] = sum.totalWin;
  j["rtp"] = sum.rtp;
  j["rtpCiLow"] = sum.rtpCiLow;
  j["rtpCiHigh"] = sum.rtpCiHigh;
  j["hitRate"] = sum.hitRate;
  j["freeSpinsAwarded"] = s.freeSpinsAwarded;
  j["freeSpinSeries"] = s.seriesTriggered;
  j["freeSpinTriggerRate"] = sum.freeSpinTriggerRate;
  j["meanSeriesWin"] = sum.meanSeriesWin;
  j["gameWinStdDev"] = sum.gameWinStdDev;
  j["largestWin"] = sum.largestWin;
  if (exact) {
    if (exact->finite) {
      j["exactRtp"] = exact->rtp;
    } else {
      // JSON has no infinity, so an unbounded return is written as null. A reader can tell it from
      // a run without --exact, where the key is absent.
      j["exactRtp"] = nullptr;
    }
    j["exactSpinReturn"] = exact->spinReturn;
    j["exactFreeSpinsPerSpin"] = exact->freeSpinsPerSpin;
  }
  // The reference points into j, and ordered_json stores its members in a vector. Finish filling
  // the array before adding another key, which may move the members and leave the reference
  // dangling. The same holds for the two arrays below.
  auto& symbols = j["symbols"] = nlohmann::ordered_json::array();
  // Unlike the text report, a symbol without a path gets an empty name here; its position in the
  // array still gives the index.
  for (std::size_t i = 0; i < s.symbolHits.size(); ++i)
    symbols.push_back({{"name", i < machine.Symbols.size() ? machine.Symbols[i].path : ""},
                       {"hits", s.symbolHits[i]},
                       {"win", static_cast<double>(s.symbolWinUnits[i]) * sum.realBet}});
  auto& lines = j["lineStats"] = nlohmann::ordered_json::array();
  // The inner braces are pairs that begin with a string, which the library turns into an object
  // and not into a nested array.
  for (std::size_t l = 0; l < s.lineHits.size(); ++l)
    lines.push_back({{"line", l + 1},
                     {"hits", s.lineHits[l]},
                     {"win", static_cast<double>(s.lineWinUnits[l]) * sum.realBet}});
  auto& dist = j["distribution"] = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < s.distribution.size(); ++i)
    dist.push_back({{"bucket", bucketLabel(i)}, {"games", s.distribution[i]}});
  return j;
}

}  // namespace lumora::rtp
