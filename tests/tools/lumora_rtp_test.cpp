/*
 * Drives the command-line tool at LUMORA_RTP as a separate process and judges it by what a caller
 * sees: exit code, standard output and standard error. Each test hands an argument string to run,
 * which passes it through the shell and returns the three results in a ToolRun. JSON reports are
 * parsed and compared as values, while text reports, help and error messages are searched for
 * fixed phrases. Simulations whose figures are judged pass a fixed seed, so the statistical checks
 * do not hang on luck.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

struct ToolRun {
  // Stays -1 when the pipe cannot be opened. Real exit codes are 0 to 255, so -1 cannot be
  // mistaken for one.
  int code = -1;
  std::string out;
  std::string err;
};

// The shell splits args into words, so a path containing a space would arrive as two arguments.
// Standard error needs a file of its own because popen's pipe carries standard output alone.
ToolRun run(const std::string& args) {
  // Tests run as parallel processes: each run gets its own file.
  static int runs = 0;
  const std::string errFile = testing::TempDir() + "lumora_rtp_stderr_" + std::to_string(getpid()) +
                              "_" + std::to_string(runs++) + ".txt";
  // A run that hangs fails the test (timeout's code 124) instead of stalling the suite.
  const std::string command =
      "timeout 120 " + std::string(LUMORA_RTP) + " " + args + " 2>" + errFile;
  ToolRun result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) result.out += buffer.data();
  // pclose waits for the command to end, so the error file is complete before it is read below.
  // Its result is a wait status, not an exit code, and must be unpacked with the W macros.
  const int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  std::remove(errFile.c_str());
  return result;
}

TEST(LumoraRtp, JsonReportOfAShippedMachineWithTheExactReturn) {
  const ToolRun r = run("--machine tiny --spins 200000 --seed 5 --threads 2 --exact --json");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  for (const char* key : {"spins", "chargedSpins", "totalBet", "totalWin", "rtp", "rtpCiLow",
                          "rtpCiHigh", "hitRate", "freeSpinsAwarded", "exactRtp"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["spins"], 200000);
  EXPECT_EQ(j["threads"], 2);
  EXPECT_DOUBLE_EQ(j["rtp"].get<double>(),
                   j["totalWin"].get<double>() / j["totalBet"].get<double>());
  // The simulated interval has to enclose the computed return. With another seed it could miss by
  // chance even if the tool were right.
  EXPECT_LT(j["rtpCiLow"].get<double>(), j["exactRtp"].get<double>());
  EXPECT_GT(j["rtpCiHigh"].get<double>(), j["exactRtp"].get<double>());
  EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";

  // The same seed and thread count must repeat the win total, and leaving out --exact must not
  // change it.
  const ToolRun again = run("--machine tiny --spins 200000 --seed 5 --threads 2 --json");
  ASSERT_EQ(again.code, 0);
  EXPECT_EQ(nlohmann::json::parse(again.out)["totalWin"], j["totalWin"]);
}

TEST(LumoraRtp, TextReportOfAFile) {
  const ToolRun r = run(std::string("--machine ") + LUMORA_ASSET_DIR +
                        "/machines/sample.json --spins 20000 --seed 1 --threads 1 --exact");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* text : {"Lucky Sevens", "RTP ", "Exact RTP", "Hit frequency", "Free spins",
                           "std dev", "largest", "Seven", "1000x and more", "no win"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST(LumoraRtp, PrecisionKeepsSpinningUntilTheIntervalIsNarrow) {
  const ToolRun r = run("--machine tiny --spins 10000 --precision 0.01 --seed 2 --json");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_GT(j["spins"].get<long>(), 10000);
  // Precision is half the interval's width: bounds of 0.940 and 0.956 give 0.008, which passes.
  EXPECT_LT((j["rtpCiHigh"].get<double>() - j["rtpCiLow"].get<double>()) / 2, 0.01);
}

TEST(LumoraRtp, AnUnreachablePrecisionStopsAtTheSpinLimit) {
  const ToolRun r =
      run("--machine tiny --spins 1000 --precision 1e-10 --max-spins 100000 --seed 3 --json");
  // Running into the limit still counts as success, so the exit code is 0.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["spins"], 100000);
}

TEST(LumoraRtp, BadArgumentsAndMachinesExitWithTwoAndOneLine) {
  const std::string broken =
      testing::TempDir() + "lumora_rtp_broken_" + std::to_string(getpid()) + ".json";
  // The temporary stream closes at the end of this statement, which flushes the file before the
  // tool opens it.
  std::ofstream(broken) << R"({"name": "b", "reels": 3, "rows": 3})";
  const std::string huge =
      testing::TempDir() + "lumora_rtp_huge_" + std::to_string(getpid()) + ".json";
  // 1e400 is well-formed JSON but beyond the largest double, about 1.8e308.
  std::ofstream(huge) << R"({"name": "h", "reels": 3, "rows": 3, "lineMin": 1, "bets": [1e400],
    "rng": "MersenneTwister", "lines": [{"slots": [1, 1, 1], "color": "FF0000"}],
    "symbols": [{"name": "A", "type": "Normal", "frequency": 1, "reward": [0, 0, 5]}]})";
  // Each pair holds the arguments and a phrase that the error line must contain.
  const std::pair<std::string, std::string> cases[] = {
      {"--spins 10", "--machine"},
      {"--machine tiny", "--spins"},
      {"--machine tiny --spins 0", "--spins: \"0\" is not a whole number of at least 1"},
      {"--machine tiny --spins -5", "--spins"},
      {"--machine tiny --spins 10 --seed -1", "--seed"},
      {"--machine tiny --spins 10 --precision -1", "--precision"},
      {"--machine /tmp --spins 10", "cannot be read"},
      {"--machine tiny --spins many", "--spins"},
      {"--machine tiny --spins 10 --threads 0", "--threads"},
      {"--machine tiny --spins 10 --generator dice", "--generator"},
      {"--machine tiny --spins 10 --bogus", "bogus"},
      {"--machine nosuch --spins 10", "nosuch: cannot be read"},
      {"--machine " + broken + " --spins 10", "bets: missing"},
      {"--machine " + huge + " --spins 10", huge + ": bets[0]: 1e400 is out of range"},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(args);
    const ToolRun r = run(args);
    // EXPECT rather than ASSERT: a failing case lets the others run and the files below still get
    // removed.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  std::remove(broken.c_str());
  std::remove(huge.c_str());
}

TEST(LumoraRtp, HelpNamesEveryOption) {
  const ToolRun r = run("--help");
  EXPECT_EQ(r.code, 0);
  for (const char* option : {"--machine", "--spins", "--seed", "--threads", "--exact", "--json",
                             "--precision", "--generator", "assets/machines"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
