/*
 * Checks the themed slot model without an engine: line classes and pay, strip movement, file
 * validation, wheel arithmetic and the computed return. Several tests parse a small JSON machine
 * built in code, so their expected numbers can be worked out by hand; the shipped machine files
 * are loaded where their stops or their return are in question. Line evaluation has state: a line
 * keeps a class from one spin to the next, so a test that evaluates several grids depends on their
 * order. The last test runs the command-line tool as a separate process and reads its output and
 * exit code.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "themed/model/line_eval.h"
#include "themed/model/stop_model.h"
#include "themed/model/themed_lab.h"
#include "themed/model/themed_machine.h"
#include "themed/model/wheel_model.h"

namespace lumora::themed {
namespace {

using nlohmann::json;

// File names without their extension. A name added here is held both to the strip-order check and
// to the return range of 0.85 to 0.98.
const char* const kMachines[] = {"themed_bell", "themed_vuruv", "themed_water", "themed_zombie",
                                 "themed_monkey"};

std::string machinePath(const std::string& name) {
  return std::string(LUMORA_ASSET_DIR) + "/machines/" + name + ".json";
}

// A read problem fails the test but does not end it, because EXPECT_EQ carries on; the caller then
// works with a machine that was not filled in.
ThemedMachine load(const std::string& name) {
  ThemedMachine m;
  EXPECT_EQ(readThemedMachine(machinePath(name), m), "");
  return m;
}

// A small sound machine: short strips, one line per row.
json smallMachine() {
  // Five symbols at pitch 1.5 make a strip 7.5 long. Min is included and Max is not, so the step
  // counts are 3 to 7, one for each strip position.
  json reel = {{"strip", {"1", "2", "wild", "7", "bonus"}}, {"Min", 3}, {"Max", 8}};
  // The short steps add up to 12 × 0.25 = 3, exactly two pitches, so a stop puts a symbol on each
  // detector. Symbol 1.2 plus detector 0.3 just equals the pitch, the limit for touching one
  // symbol only. The first line is the middle row, so result index 0 means middle, 1 top and 2
  // bottom. The error cases change one field of this machine at a time, so the rest has to stay
  // valid.
  return {{"kind", "themed"},
          {"name", "Small"},
          {"controller", "slot"},
          {"geometry",
           {{"pitch", 1.5},
            {"gap", 1.5},
            {"smallgap", 0.25},
            {"ReelsCount", 12},
            {"reelX", {-3, -1.5, 0, 1.5, 3}},
            {"rowY", {1.5, 0, -1.5}},
            {"symbolSize", 1.2},
            {"detectorSize", 0.3}}},
          {"reels", {reel, reel, reel, reel, reel}},
          {"lines", {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {2, 2, 2, 2, 2}}},
          {"bets", {{"MinBet", 100}, {"BetLimit", 1000}, {"AddBetamount", 100}}},
          {"bonus", {{"kind", "wheel"}, {"prizes", {"100", "200", "300", "400"}}}}};
}

// A line's class is both input and output. A streak of 1 leaves the carried class alone: 4 then 5
// stays Low. From three matches on the line wins and pays by class, for example 9 tenths for three
// Medium symbols and 15 for three High ones.
TEST(ThemedLines, TheLineTableWithTheClassCarriedIn) {
  struct Case {
    std::array<std::string_view, kReels> tags;
    LineClass carriedIn;
    // Matches counted from reel 1 without a gap; a wild after the first symbol counts as that
    // symbol.
    int streak;
    LineClass priority;
    // Points times ten as an integer, so 20 means 2.0 times the stake and comparisons stay exact.
    int tenths;
    // Kept apart from the points, because a streak of three with class None wins and still earns 0
    // tenths.
    bool win;
  };
  // The last row shows that a tag without a class of its own still matches itself and, like bonus,
  // pays by the carried class: five of them with Low give 5 tenths.
  const Case cases[] = {
      {{"7", "wild", "wild", "7", "2"}, LineClass::None, 4, LineClass::High, 20, true},
      {{"4", "5", "4", "4", "4"}, LineClass::Low, 1, LineClass::Low, 0, false},
      {{"1", "wild", "1", "1", "1"}, LineClass::None, 5, LineClass::Low, 5, true},
      {{"5", "5", "5", "2", "5"}, LineClass::High, 3, LineClass::Medium, 9, true},
      // Two in a row win nothing but still give the line their class.
      {{"3", "3", "4", "3", "3"}, LineClass::High, 2, LineClass::Low, 0, false},
      // Wilds from reel 1 match wilds only and pay by the class the line had.
      {{"wild", "wild", "wild", "1", "1"}, LineClass::None, 3, LineClass::None, 0, true},
      {{"wild", "wild", "wild", "wild", "2"}, LineClass::Medium, 4, LineClass::Medium, 12, true},
      {{"wild", "1", "wild", "wild", "wild"}, LineClass::High, 1, LineClass::High, 0, false},
      {{"bonus", "bonus", "bonus", "8", "8"}, LineClass::High, 3, LineClass::High, 15, true},
      {{"bonus", "wild", "bonus", "bonus", "bonus"}, LineClass::None, 5, LineClass::None, 0, true},
      {{"...", "...", "...", "...", "..."}, LineClass::Low, 5, LineClass::Low, 5, true},
  };
  for (const Case& c : cases) {
    // evaluateLine overwrites its second argument, so it gets a copy and the case keeps the
    // starting class for the failure text.
    LineClass carried = c.carriedIn;
    const LineResult r = evaluateLine(c.tags, carried);
    const std::string what = std::string(c.tags[0]) + "," + std::string(c.tags[1]) + "," +
                             std::string(c.tags[2]) + " from " + className(c.carriedIn);
    EXPECT_EQ(r.streak, c.streak) << what;
    EXPECT_EQ(r.priority, c.priority) << what;
    EXPECT_EQ(carried, c.priority) << what;
    EXPECT_EQ(r.pointsTenths, c.tenths) << what;
    EXPECT_EQ(r.win, c.win) << what;
  }
}

TEST(ThemedLines, ASpinPaysTheStakeOnceWithThePointsAndCountsBonusSymbolsAnywhere) {
  ThemedMachine m;
  ASSERT_EQ(parseThemedMachine(smallMachine().dump(), "small", m), "");
  // Starts empty and goes through all three spins, because the classes left by one grid decide
  // what the wilds of the next one earn.
  std::vector<LineClass> classes;
  // Each inner list is one reel from top to bottom, so a line reads across the lists. The bonus
  // symbols stand on reels 1, 3 and 5 of the bottom row: a streak of only 1, yet enough for the
  // bonus round.
  Grid grid{{{"4", "5", "bonus"},
             {"4", "5", "1"},
             {"4", "5", "bonus"},
             {"4", "2", "1"},
             {"1", "2", "bonus"}}};
  SpinResult r = evaluateSpin(m, grid, 50, classes);
  // Middle: 5 5 5 = 0.9; top: 4 4 4 4 = 1.2; bottom: bonus 1 -> nothing.
  EXPECT_EQ(r.pointsTenths, 21);
  EXPECT_TRUE(r.win);
  // Two lines win, but the stake comes back once: 50 + 105 = 155.
  EXPECT_DOUBLE_EQ(r.payout, 50 + 50 * 2.1);
  EXPECT_EQ(r.bonusSymbols, 3);
  EXPECT_TRUE(r.bonusRound);

  // The next spin's wild line on the middle pays by the class carried over.
  Grid wilds{{{"1", "wild", "2"},
              {"3", "wild", "4"},
              {"5", "wild", "6"},
              {"7", "3", "8"},
              {"8", "3", "7"}}};
  r = evaluateSpin(m, wilds, 50, classes);
  EXPECT_EQ(r.lines[0].pointsTenths, 9);  // Medium from the 5s, three wilds
  EXPECT_EQ(r.pointsTenths, 9);
  EXPECT_DOUBLE_EQ(r.payout, 50 + 45);
  EXPECT_FALSE(r.bonusRound);

  // No line begins with two equal symbols, so nothing is won and the stake is not returned either.
  Grid nothing{
      {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "1"}, {"1", "1", "1"}, {"1", "1", "1"}}};
  r = evaluateSpin(m, nothing, 50, classes);
  EXPECT_FALSE(r.win);
  EXPECT_EQ(r.payout, 0);
}

TEST(ThemedLines, PaymentsOfTenthsComeOutWhole) {
  // 0.1 + 0.2 is not 0.3 in binary; the payment must not lose the coin.
  EXPECT_EQ(linePayment(100, 0.1 + 0.2), 130);
  // Stake plus stake times points: 50 + 145.
  EXPECT_EQ(linePayment(50, 2.9), 195);
  EXPECT_EQ(linePayment(100, 1.5), 250);
}

// The position falls as the strip moves down. With r = 5 the strip goes down 4 × 1.5 + 3 = 9, and
// the wrap adds 7.5, so it ends 1.5 below the top, just where r = 1 ends. The step sizes 1.5 and
// 0.25 are exact in binary, which suits the comparisons without a tolerance.
TEST(ThemedStops, StepCountsMoveTheStripAsTheReelDoes) {
  ThemedMachine m;
  ASSERT_EQ(parseThemedMachine(smallMachine().dump(), "small", m), "");
  const float top = m.lastvalue();
  EXPECT_EQ(stopY(m, 0, 0), top);
  EXPECT_EQ(stopY(m, 0, 1), top - 1.5f);               // one long step, no short ones
  EXPECT_EQ(stopY(m, 0, 2), top - 1.5f - 12 * 0.25f);  // r − 1 long steps, then short ones
  EXPECT_EQ(stopY(m, 0, 3), top - 3.0f - 3.0f);
  // The strip is 5 long (7.5): the next move starts from the top again.
  EXPECT_EQ(stopY(m, 0, 5), top - 4 * 1.5f - 3.0f + 7.5f);
  // The wrap comes before a step, so a strip may end below ylastpos.
  EXPECT_EQ(stripStep(m.ylastpos(0) - 0.1f, 1.5f, m.ylastpos(0), top), top - 1.5f);
  EXPECT_EQ(stripStep(m.ylastpos(0) + 0.1f, 1.5f, m.ylastpos(0), top), m.ylastpos(0) - 1.4f);
}

// Compares the stop found by moving the strip with a shortcut that indexes the strip directly, for
// each step count from Min up to but not including Max.
TEST(ThemedStops, EveryStopOfTheShippedMachinesShowsTheStripInOrder) {
  for (const char* name : kMachines) {
    const ThemedMachine m = load(name);
    const ThemedGeometry& g = m.geometry;
    // The number of symbols the short steps pass; on the small machine it would be 12 × 0.25 / 1.5
    // = 2. The cast truncates, so the shortcut relies on the short steps covering whole pitches.
    const int shortSteps = static_cast<int>(g.ReelsCount * g.smallgap / g.pitch);
    for (int reel = 0; reel < kReels; ++reel) {
      const auto& strip = m.reels[reel].strip;
      const int n = static_cast<int>(strip.size());
      for (int r = m.reels[reel].Min; r < m.reels[reel].Max; ++r) {
        // Below 2 there are no short steps. From 2 on one long step is dropped for them: r = 5
        // with 2 symbols of short steps moves 4 + 2 = 6, which is index 1 on a strip of 5.
        const int moved = r >= 2 ? r - 1 + shortSteps : r;
        const Column c = stopTags(m, reel, r);
        // The strip reads upwards: the bottom cell shows the symbol moved to, and the cells above
        // show the next two, wrapping at the end of the strip.
        EXPECT_EQ(c[2], strip[moved % n]) << name << " reel " << reel << " r " << r;
        EXPECT_EQ(c[1], strip[(moved + 1) % n]) << name << " reel " << reel << " r " << r;
        EXPECT_EQ(c[0], strip[(moved + 2) % n]) << name << " reel " << reel << " r " << r;
      }
    }
  }
}

TEST(ThemedFile, ProblemsNameTheFileAndTheField) {
  struct Case {
    const char* pointer;
    json value;
    const char* message;
  };
  // The last two cases break the geometry as a whole. 12 × 0.3125 = 3.75 is 2.5 pitches, so the
  // strip stops half a symbol off. 1.45 + 0.3 = 1.75 is more than the pitch of 1.5, so one
  // detector could reach two symbols.
  const Case cases[] = {
      {"/kind", "kit", "small: kind: must be \"themed\""},
      {"/controller", "robot", "small: controller: \"robot\" is not \"slot\" or \"zombie\""},
      {"/geometry/pitch", 0.01, "small: geometry.pitch: 0.01 is outside 0.1 to 10"},
      {"/geometry/gap", 0, "small: geometry.gap: 0 is outside above 0 to 10"},
      {"/geometry/rowY/1", 2, "small: geometry.rowY[1]: rows run from the top down"},
      {"/geometry/ReelsCount", 1.5, "small: geometry.ReelsCount: must be an integer"},
      {"/reels/2/strip/1", "9", "small: reels[2].strip[1]: \"9\" is not"},
      {"/reels/4/Max", 3, "small: reels[4].Max: 3 is not above Min 3"},
      {"/reels/0/Min", -1, "small: reels[0].Min: -1 is outside 0 to 100000"},
      {"/reels/0/Max", 30000, "small: reels[0].Max: the range from Min holds over 10000"},
      {"/reels/1/colour", "red", "small: reels[1].colour: unknown field"},
      {"/lines/1/3", 3, "small: lines[1][3]: 3 is outside 0 to 2"},
      {"/bets/BetLimit", 50, "small: bets.BetLimit: 50 is below MinBet 100"},
      {"/bets/MinBet", 4294967296.0, "small: bets.MinBet: must be an integer"},
      {"/freespins", 3, "small: freespins: only the zombie machine"},
      {"/bonus/prizes", {"1", "2", "3", "4", "5", "6", "7"}, "small: bonus.prizes: 7 sections"},
      {"/bonus/prizes/2", "lots", "small: bonus.prizes[2]: \"lots\" is not a whole number"},
      {"/bonus/kind", "cards", "small: bonus.kind: \"cards\" is not"},
      // Steps that leave a detector between two symbols.
      {"/geometry/smallgap", 0.3125, "small: reels: reel 1 with 3 steps stops with a detector on"},
      {"/geometry/symbolSize", 1.45, "small: reels: a detector may touch two symbols"},
  };
  for (const Case& c : cases) {
    json j = smallMachine();
    // Assigning through a JSON pointer creates a key that is not there, which is how the colour
    // and freespins fields get in.
    j[json::json_pointer(c.pointer)] = c.value;
    ThemedMachine m;
    // A marker: a failed parse must leave the caller's machine as it was, not half filled.
    m.name = "unchanged";
    const std::string error = parseThemedMachine(j.dump(), "small", m);
    // rfind at position 0 is a starts-with test, so a case may give just the opening of a longer
    // message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.pointer << ": " << error;
    EXPECT_EQ(m.name, "unchanged");
  }
  json missing = smallMachine();
  missing["geometry"].erase("rowY");
  ThemedMachine m;
  EXPECT_EQ(parseThemedMachine(missing.dump(), "f.json", m), "f.json: geometry.rowY: missing");
  // Deep nesting and a number too large for a double must also come back as error text with the
  // file name, not as an exception from the JSON library.
  EXPECT_NE(parseThemedMachine(std::string(100, '[') + std::string(100, ']'), "f.json", m)
                .find("f.json: "),
            std::string::npos);
  EXPECT_EQ(
      parseThemedMachine("{\"kind\": \"themed\", \"n\": 1e999}", "f.json", m).rfind("f.json: ", 0),
      0u);
  EXPECT_EQ(readThemedMachine("/nonexistent/x.json", m), "/nonexistent/x.json: cannot be read");
}

// A resting angle becomes a whole degree from 0 to 359. It belongs to a section only if it is an
// exact multiple of the section's size: of 8 sections, 45 is section 1, while 50 lies between two
// and gives -1. Zero sections give -1 as well, so the caller gets no division by zero.
TEST(ThemedWheel, RestAnglesSectionsAndPrizeTexts) {
  EXPECT_EQ(restAngle(405), 45);
  EXPECT_EQ(restAngle(-45), 315);
  EXPECT_EQ(restAngle(359.6), 0);  // rounds to 360, which is section 0
  EXPECT_EQ(restAngle(22.5), 22);  // halves go to the even neighbour
  EXPECT_EQ(sectionAt(45, 8), 1);
  EXPECT_EQ(sectionAt(315, 8), 7);
  EXPECT_EQ(sectionAt(50, 8), -1);
  EXPECT_EQ(sectionAt(0, 0), -1);
  EXPECT_EQ(sectionAngle(0), 0);
  // 360 / 7 is about 51.4; whole degrees are kept, so seven such sections cover 357 degrees.
  EXPECT_EQ(sectionAngle(7), 51);
  EXPECT_EQ(prizeValue("5000"), 5000);
  // The text must be digits throughout: a sign, an exponent, a leading space or a trailing letter
  // spoils all of it. The last entry has only digits but is too large.
  for (const char* bad : {"", "5x", "-1", "1e3", " 5", "99999999999"})
    EXPECT_FALSE(prizeValue(bad)) << bad;
  EXPECT_EQ(sectionsAdvanced(81), 41);
  EXPECT_EQ(sectionsAdvanced(80), 40);
}

// The steps come in pairs, one on a threshold and one just past it, which fixes that the threshold
// itself still has the shorter wait: step 42 waits 0.5 frames, step 43 waits 1.
TEST(ThemedWheel, StepWaitsSlowDownAtTheRoundedThresholds) {
  // randVal 85: thresholds 17, 42 (42.5 to even), 60 (59.5), 68, 76 (76.5).
  const std::pair<int, double> steps[] = {{0, 0.0002}, {17, 0.0002}, {18, 0.5}, {42, 0.5},
                                          {43, 1.0},   {60, 1.0},    {61, 1.5}, {68, 1.5},
                                          {69, 2.0},   {76, 2.0},    {77, 2.5}, {84, 2.5}};
  for (auto [i, frames] : steps) EXPECT_DOUBLE_EQ(stepWaitFrames(i, 85), frames) << i;
}

TEST(ThemedLab, ExactReturnAgreesWithSimulationAndTheShippedMachinesPayWithinRange) {
  for (const char* name : kMachines) {
    const ThemedMachine m = load(name);
    const ThemedExact exact = computeThemedExact(m, m.MinBet);
    EXPECT_GE(exact.rtp, 0.85) << name;
    EXPECT_LE(exact.rtp, 0.98) << name;
    EXPECT_GT(exact.bonusRate, 0) << name;
  }
  // The carried class matters on the small machine: wilds on reel 1.
  ThemedMachine m;
  ASSERT_EQ(parseThemedMachine(smallMachine().dump(), "small", m), "");
  const ThemedExact exact = computeThemedExact(m, 100);
  const ThemedSimulation sim = simulateThemed(m, 100, 400000, 7, 2);
  EXPECT_EQ(sim.spins, 400000u);
  // Half the width of the confidence interval. It must be above zero, or the comparison below
  // would ask a random result to equal the computed one exactly.
  const double half = (sim.rtpCiHigh - sim.rtpCiLow) / 2;
  EXPECT_GT(half, 0);
  EXPECT_NEAR(sim.rtp, exact.rtp, 4 * half);
  // Over 400,000 spins the standard error of a rate is at most 0.5 / √400000, about 0.0008, so
  // 0.005 leaves more than six of them for chance.
  EXPECT_NEAR(static_cast<double>(sim.hits) / sim.spins, exact.hitRate, 0.005);
  EXPECT_NEAR(static_cast<double>(sim.bonusRounds) / sim.spins, exact.bonusRate, 0.005);
}

TEST(ThemedLab, GridsAreEvaluatedInOrderWithTheClassCarried) {
  ThemedMachine m;
  ASSERT_EQ(parseThemedMachine(smallMachine().dump(), "small", m), "");
  // One JSON object per line. The empty line between the grids is skipped without output, hence
  // exactly two result lines.
  std::istringstream in(
      R"({"grid": [["1","5","2"],["1","5","2"],["1","5","3"],["4","2","4"],["4","2","4"]], "bet": 100})"
      "\n\n"
      R"({"grid": [["wild","2","bonus"],["wild","2","bonus"],["wild","3","bonus"],["1","1","1"],["1","1","1"]], "bet": 100})"
      "\n");
  std::ostringstream out;
  ASSERT_EQ(evaluateGrids(m, in, out), "");
  std::istringstream lines(out.str());
  std::string first, second, extra;
  ASSERT_TRUE(std::getline(lines, first));
  ASSERT_TRUE(std::getline(lines, second));
  EXPECT_FALSE(std::getline(lines, extra));
  const json a = json::parse(first), b = json::parse(second);
  EXPECT_EQ(a["lines"][0],
            json::parse(R"({"streak":3,"priority":"Medium","points":0.9,"win":true})"));
  EXPECT_EQ(a["lines"][1], json::parse(R"({"streak":3,"priority":"Low","points":0.3,"win":true})"));
  EXPECT_EQ(a["lines"][2], json::parse(R"({"streak":2,"priority":"Low","points":0,"win":false})"));
  EXPECT_EQ(a["points"], 1.2);
  // The stake of 100 plus 1.2 times it, from 0.9 in the middle and 0.3 at the top.
  EXPECT_EQ(a["payout"], 220);
  EXPECT_EQ(a["bonusRound"], false);
  // Top: three wilds pay by the Low class the line took from the 1s; bottom:
  // three bonus symbols by the Low of the 2s that did not win; middle: 2 2 3.
  EXPECT_EQ(b["lines"][1], json::parse(R"({"streak":3,"priority":"Low","points":0.3,"win":true})"));
  EXPECT_EQ(b["lines"][2], json::parse(R"({"streak":3,"priority":"Low","points":0.3,"win":true})"));
  EXPECT_EQ(b["lines"][0], json::parse(R"({"streak":2,"priority":"Low","points":0,"win":false})"));
  // 100 + 100 × 0.6, from two Low lines of three.
  EXPECT_EQ(b["payout"], 160);
  EXPECT_EQ(b["bonusSymbols"], 3);
  EXPECT_EQ(b["bonusRound"], true);

  // In turn: one reel instead of five, numbers where tags belong, a negative bet, and text that is
  // not JSON.
  for (
      const char* bad :
      {R"({"grid": [["1","2","3"]], "bet": 1})",
       R"({"grid": [[1,2,3],[1,2,3],[1,2,3],[1,2,3],[1,2,3]], "bet": 1})",
       R"({"grid": [["1","2","3"],["1","2","3"],["1","2","3"],["1","2","3"],["1","2","3"]], "bet": -5})",
       "not json"}) {
    std::istringstream badIn(std::string("\n") + bad + "\n");
    std::ostringstream ignored;
    EXPECT_EQ(evaluateGrids(m, badIn, ignored).rfind("line 2: ", 0), 0u) << bad;
  }
}

TEST(ThemedLab, LumoraRtpHandsThemedFilesToTheirLab) {
  const std::string tool = LUMORA_RTP;
  // Folds stderr into the output so that error messages can be checked too. Returns the exit code,
  // or -1 if the pipe could not be opened or the process did not exit normally.
  auto shell = [&](const std::string& command, std::string& output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    output.clear();
    if (!pipe) return -1;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe)) output += buf;
    // pclose waits for the process and gives a wait status, which has to be unpacked before it
    // compares with an exit code.
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto run = [&](const std::string& args, std::string& output) {
    return shell(tool + " " + args, output);
  };
  std::string out;
  EXPECT_EQ(run("--machine themed_bell --stops", out), 0) << out;
  EXPECT_NE(out.find("{\"reel\":5,\"steps\":"), std::string::npos) << out;
  EXPECT_EQ(run("--machine themed_bell --exact --spins 20000 --seed 3 --json", out), 0) << out;
  // The whole output has to be one JSON document; with stderr merged in, a stray warning would
  // break the parse.
  const json j = json::parse(out);
  EXPECT_EQ(j["spins"], 20000);
  EXPECT_GT(j["exactRtp"].get<double>(), 0.85);
  // The dash makes the tool read its grids from standard input, and the single quotes keep the
  // shell from removing the JSON's double quotes.
  EXPECT_EQ(
      shell("echo '{\"grid\": [[\"8\",\"8\",\"8\"],[\"8\",\"8\",\"8\"],[\"wild\",\"8\",\"8\"],"
            "[\"1\",\"1\",\"1\"],[\"1\",\"1\",\"1\"]], \"bet\": 100}' | " +
                tool + " --machine themed_bell --grids -",
            out),
      0);
  EXPECT_NE(out.find("\"payout\":"), std::string::npos) << out;
  // Exit code 2 stands for a call that names no task and, further down, for a grid file that
  // cannot be opened.
  EXPECT_EQ(run("--machine themed_bell", out), 2);
  EXPECT_NE(out.find("needs --grids, --stops, --exact or --spins"), std::string::npos) << out;
  EXPECT_EQ(run("--machine themed_bell --grids /nonexistent", out), 2);
}

}  // namespace
}  // namespace lumora::themed
