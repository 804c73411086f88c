/*
 * Measures how many spins per second the slot code reaches by two routes: one deck drawn and
 * scored at a time on the machine itself, and bulk rounds through the payout lab with a chosen
 * generator and thread count. The benchmarks share one machine, which the first call to sample()
 * loads and which then lives until the process ends.
 */
#include <benchmark/benchmark.h>

#include <thread>

#include "slot/machine_file.h"
#include "slot/payout_lab.h"

namespace {

// The sample machine: 5 reels x 3 rows, 20 lines, every kind of wild, scatters.
const Kiro::SlotMachine& sample() {
  static Kiro::SlotMachine machine;
  static const bool loaded = [] {
    const std::string error =
        Kiro::readMachineFile(LUMORA_ASSET_DIR "/machines/sample.json", machine);
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    machine.rngType = Kiro::RNGType::MersenneTwister;
    machine.CreateChoice();
    return error.empty();
  }();
  (void)loaded;
  return machine;
}

// The machine's own path: a weighted walk per cell and a scan per line.
void BM_GetDeckCheckSpinWin(benchmark::State& state) {
  // The static behind sample() is not itself const, so casting the const away is legal here.
  auto& machine = const_cast<Kiro::SlotMachine&>(sample());
  Kiro::GameResult result;
  result.Line = static_cast<std::int32_t>(machine.Lines.size());
  result.RealBet = 1;
  for (auto _ : state) {
    std::vector<std::int32_t> deck = machine.GetDeck();
    machine.CheckSpinWin(deck, result);
    benchmark::DoNotOptimize(result.SpinWin);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDeckCheckSpinWin);

// The payout lab on one thread and on several, xoshiro256** streams.
void BM_PayoutLab(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  // The round grows with the thread count, so each thread keeps the same load: 4 threads run 8
  // million spins per round.
  const std::uint64_t spinsPerRound = 2'000'000ull * static_cast<std::uint64_t>(threads);
  Kiro::PayoutLab lab(sample(), Kiro::LabGenerator::Xoshiro256, 1, threads);
  for (auto _ : state) lab.run(spinsPerRound);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(spinsPerRound));
  state.counters["spins/s/thread"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(spinsPerRound) / threads,
      benchmark::Counter::kIsRate);
}
// Real time is measured because the CPU time of the calling thread would leave out work done on
// other threads.
BENCHMARK(BM_PayoutLab)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PayoutLabMT19937(benchmark::State& state) {
  const std::uint64_t spins = 2'000'000;
  Kiro::PayoutLab lab(sample(), Kiro::LabGenerator::MT19937, 1, 1);
  for (auto _ : state) lab.run(spins);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(spins));
}
BENCHMARK(BM_PayoutLabMT19937)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
