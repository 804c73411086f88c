// lumora-rtp: the payout lab for kit machines.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "engine/log.h"
#include "slot/exact_rtp.h"
#include "slot/machine_file.h"
#include "slot/payout_lab.h"
#include "themed/model/themed_lab.h"
#include "tools/rtp_report.h"

namespace {

namespace fs = std::filesystem;

// Returns 2 so that main can report and leave in one statement. The message goes to stderr, which
// keeps stdout for the report or the JSON object.
int usageError(const std::string& message) {
  std::fprintf(stderr, "lumora-rtp: %s\n", message.c_str());
  return 2;
}

// A path to a file, else the name of a machine shipped in assets/machines/.
fs::path resolveMachine(const std::string& argument) {
  const fs::path direct{argument};
  if (fs::exists(direct)) return direct;
  // Only a bare name is looked up among the shipped machines; a slash or a .json ending marks a
  // path. What is not found comes back as typed, and readMachineFile then reports the failure.
  if (argument.find('/') == std::string::npos && direct.extension() != ".json") {
    const fs::path shipped = fs::path(LUMORA_ASSET_DIR) / "machines" / (argument + ".json");
    if (fs::exists(shipped)) return shipped;
  }
  return direct;
}

// Draws one line on stderr and rewrites it in place. It stays silent when stderr is not a
// terminal, so a redirected log gets no carriage returns, and the destructor removes the line if
// main leaves early.
class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled), start_(Clock::now()) {}
  ~ProgressBar() { clear(); }

  void show(std::uint64_t done, std::uint64_t goal) {
    if (!enabled_) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // Short runs finish before a bar would be read.
    if (elapsed < 0.5) return;
    const double fraction = goal > 0 ? std::min(1.0, static_cast<double>(done) / goal) : 0.0;
    const int width = 30;
    // Rounded down: 5 million of 20 million spins is 0.25, which gives 7 marks and 23 dashes.
    const int filled = static_cast<int>(fraction * width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '-');
    std::fprintf(stderr, "\r[%s] %5.1f%%  %.3g spins  %.1f M/s ", bar.c_str(), fraction * 100,
                 static_cast<double>(done), done / elapsed / 1e6);
    std::fflush(stderr);
    drawn_ = true;
  }

  void clear() {
    // Makes a second call harmless: main clears the bar before the report and the destructor calls
    // this again.
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", 72, "");
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool drawn_ = false;
  Clock::time_point start_;
};

}  // namespace

int main(int argc, char** argv) {
  // A themed machine file has a lab of its own.
  if (auto code = lumora::themed::runLabIfThemed(argc, argv, LUMORA_ASSET_DIR)) return *code;
  CLI::App app{
      "lumora-rtp: simulate spins of a kit machine and report its return to player.\n"
      "Every line is played at the machine's first bet; free-spin series play out as in the\n"
      "game and are not charged. RTP = total win / total charged bet. Spins are split over\n"
      "threads, each with its own generator stream, so a seed gives the same figures for the\n"
      "same thread count.",
      "lumora-rtp"};
  std::string machineArg;
  std::string spinsText, seedText, maxSpinsText;
  std::uint64_t spins = 0;
  std::uint64_t seed = 0;
  // hardware_concurrency may return 0 when the number of cores is unknown; the lower bound keeps
  // one worker.
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool exact = false, json = false;
  double precision = 0;
  std::uint64_t maxSpins = 100'000'000'000ull;
  std::string generatorName = "xoshiro";
  std::string logLevel = "warning";

  app.add_option("--machine", machineArg,
                 "machine file (FILE.json) or the NAME of one in assets/machines/")
      ->required();
  app.add_option("--spins", spinsText, "spins to simulate, free spins included")->required();
  auto* seedOption =
      app.add_option("--seed", seedText, "seed of the generator streams (default: unpredictable)");
  app.add_option("--threads", threads, "worker threads (default: all cores)");
  app.add_flag("--exact", exact, "also compute the exact expected return from the weights");
  app.add_flag("--json", json, "print one JSON object instead of the text report");
  app.add_option("--precision", precision,
                 "after --spins, go on until the 95% interval's half-width is below P "
                 "(an RTP fraction, e.g. 0.001 for 0.1 points), at most --max-spins in all");
  auto* maxSpinsOption = app.add_option("--max-spins", maxSpinsText,
                                        "upper limit of spins with --precision (default 1e11)");
  app.add_option("--generator", generatorName,
                 "xoshiro (xoshiro256**, default) or mt19937 (reference MT19937 per thread)");
  app.add_option("--log-level", logLevel, "info, warning, error or off");

  try {
    // CLI11 reports both --help and bad arguments by throwing. CallForHelp is itself a ParseError,
    // so its handler has to come first or help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    return usageError(error.what());
  }

  lumora::Logger log;
  lumora::LogLevel level;
  if (!lumora::parseLogLevel(logLevel, level))
    return usageError("--log-level: \"" + logLevel + "\" is not info, warning, error or off");
  log.setThreshold(level);
  // Read by hand: a negative number must not wrap round to a huge count.
  auto whole = [](const std::string& text, std::uint64_t& out) {
    const char* end = text.data() + text.size();
    // The whole text must be digits: "1e6" stops at the e, so ptr differs from end and it is
    // refused. A value beyond 64 bits sets ec.
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
  };
  if (!whole(spinsText, spins) || spins == 0)
    return usageError("--spins: \"" + spinsText + "\" is not a whole number of at least 1");
  // The count tells an absent seed from --seed 0, which is a valid choice.
  if (seedOption->count() > 0 && !whole(seedText, seed))
    return usageError("--seed: \"" + seedText + "\" is not a whole number from 0 to 2^64 - 1");
  if (maxSpinsOption->count() > 0 && !whole(maxSpinsText, maxSpins))
    return usageError("--max-spins: \"" + maxSpinsText + "\" is not a whole number");
  if (threads < 1 || threads > 1024) return usageError("--threads: must be 1 to 1024");
  // Zero passes and means that no precision is asked for. NaN fails every comparison, so it takes
  // isfinite to refuse it.
  if (precision < 0 || !std::isfinite(precision))
    return usageError("--precision: must be a positive number");
  Kiro::LabGenerator generator;
  std::string generatorLabel;
  if (generatorName == "xoshiro") {
    generator = Kiro::LabGenerator::Xoshiro256;
    generatorLabel = "xoshiro256**";
  } else if (generatorName == "mt19937") {
    generator = Kiro::LabGenerator::MT19937;
    generatorLabel = "MT19937";
  } else {
    return usageError("--generator: \"" + generatorName + "\" is not xoshiro or mt19937");
  }
  if (seedOption->count() == 0) {
    std::random_device device;
    // random_device gives 32 bits a call, so two draws fill the seed. The report prints it, and
    // with the same thread count the run can be repeated.
    seed = (static_cast<std::uint64_t>(device()) << 32) | device();
  }

  Kiro::SlotMachine machine;
  machine.logger = &log;
  const fs::path path = resolveMachine(machineArg);
  if (const std::string error = Kiro::readMachineFile(path, machine); !error.empty())
    return usageError(error);

  Kiro::PayoutLab lab(machine, generator, seed, threads);
  ProgressBar bar(isatty(STDERR_FILENO) != 0);
  const auto started = std::chrono::steady_clock::now();
  // The callbacks hold goal by reference, so it has to be raised before each further run for the
  // bar to show the new target.
  std::uint64_t goal = spins;
  lab.run(spins, [&](std::uint64_t done) { bar.show(done, goal); });
  if (precision > 0) {
    std::uint64_t total = spins;
    // The first run is not cut short: a limit at or below --spins merely means that no round is
    // added.
    while (total < maxSpins) {
      const Kiro::LabSummary now = lab.summary();
      const double half = (now.rtpCiHigh - now.rtpCiLow) / 2;
      // Fewer than two charged spins cannot show any spread, so a narrow interval from them must
      // not end the loop.
      if (half < precision && lab.stats().chargedSpins >= 2) break;
      // The half-width falls as 1 / sqrt(spins): aim at the estimate, at least doubling.
      const double ratio = half > 0 ? half / precision : 2.0;
      // With 1 million spins, a half-width of 0.004 and a precision of 0.001, ratio is 4 and the
      // factor 4 × 4 × 1.1 - 1 = 16.6. That adds 16.6 million spins, and 0.004 / sqrt(17.6) is
      // about 0.00095, just below the target. The 1.1 is the margin for an estimate that was too
      // low.
      const double wanted = static_cast<double>(total) * std::max(ratio * ratio * 1.1 - 1, 1.0);
      // Compared as doubles: a wish beyond the limit (or not a number) takes the rest, and no
      // out-of-range conversion can turn it into zero spins and loop for ever.
      const std::uint64_t left = maxSpins - total;
      const std::uint64_t more =
          wanted < static_cast<double>(left)
              ? std::max<std::uint64_t>(1, static_cast<std::uint64_t>(wanted))
              : left;
      goal = total + more;
      lab.run(more, [&](std::uint64_t done) { bar.show(done, goal); });
      total += more;
    }
  }
  // The bar must be gone before the report is printed, since both may share one terminal.
  bar.clear();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // The thread count is asked from the lab, not taken from the option, so the report names what
  // the lab used.
  lumora::rtp::RunInfo info{machine.name, path.string(), generatorLabel,
                            seed,         lab.threads(), seconds};
  const Kiro::LabStats stats = lab.stats();
  const Kiro::LabSummary summary = lab.summary();
  std::optional<Kiro::ExactReturn> exactReturn;
  // Left empty without --exact, which makes both reports omit the exact figures.
  if (exact) exactReturn = Kiro::computeExactReturn(machine);
  if (json) {
    std::cout << lumora::rtp::jsonReport(machine, info, stats, summary, exactReturn).dump(2)
              << '\n';
  } else {
    std::cout << lumora::rtp::textReport(machine, info, stats, summary, exactReturn);
  }
  return 0;
}
