/*
 * Checks that the engine's wall clock moves with the frames fed to it, and that text moments are
 * parsed strictly. Each clock test parses a start moment, installs a clock on a fresh engine and
 * runs quarter-second frames, then compares readings with values worked out by hand. One test also
 * hands the clock a file and rewrites it between frames to make the clock jump. The local zone
 * comes from the process-wide TZ variable, so it is changed for the span of one test only.
 */
#include "engine/driver/game_clock.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/engine.h"

namespace lumora {
namespace {

using namespace std::chrono;

// The local reading of a clock as "2024-10-27 02:59:59 +02:00".
std::string localReading(const Clock& clock) {
  // One reading serves both the offset and the local time. Reading the clock twice could pair a
  // time from one side of a zone change with the offset from the other.
  SystemTime now = clock.utcNow();
  minutes offset = clock.localOffset(now);
  auto local = floor<std::chrono::seconds>(Clock::toLocal(now, offset));
  auto day = floor<days>(local);
  year_month_day date{day};
  hh_mm_ss time{local - day};
  // The sign comes from the whole offset and both parts are printed as magnitudes: -270 minutes
  // gives -04:30, and -30 keeps its minus as -00:30.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}{:02}:{:02}", int(date.year()),
                     unsigned(date.month()), unsigned(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), offset.count() < 0 ? '-' : '+',
                     std::abs(offset.count()) / 60, std::abs(offset.count()) % 60);
}

// Sets TZ for one test and puts back what was there.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // Copied into a string, because setenv may overwrite the storage getenv points to.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // Holds nothing when TZ was unset, so the destructor removes the variable instead of leaving it
  // set but empty.
  std::optional<std::string> saved_;
};

EngineOptions quiet() {
  EngineOptions o;
  o.logLevel = LogLevel::Off;
  return o;
}

TEST(ParseMoment, ReadsIso8601WithAnOffsetOrZ) {
  const SystemTime berlin = sys_days{2024y / 10 / 26} + 22h + 0min + 50s;
  struct Case {
    const char* text;
    SystemTime expected;
  };
  const Case good[] = {
      {"2024-10-27T00:00:50+02:00", berlin},
      {"2024-10-26T22:00:50Z", berlin},
      {"2024-10-26t22:00:50z", berlin},
      {"2024-10-27T00:00:50+0200", berlin},
      {"2024-10-27T00:00:50+02", berlin},
      {"2024-10-26T17:30:50-04:30", berlin},
      {"2024-10-26T22:00:50.250Z", berlin + 250ms},
      {"2024-02-29T00:00:00Z", sys_days{2024y / 2 / 29}},
  };
  for (const Case& c : good) {
    auto parsed = parseMoment(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
  // Well-formed text can fail too: 29 February 2023 does not exist, and the years 1899 and 9999
  // are out of range.
  for (const char* bad :
       {"", "2024-10-27", "2024-10-27T00:00:50", "2024-10-27 00:00:50Z", "2024-13-01T00:00:00Z",
        "2023-02-29T00:00:00Z", "2024-10-27T24:00:00Z", "2024-10-27T00:60:00Z",
        "2024-10-27T00:00:60Z", "2024-10-27T00:00:50+19:00", "2024-10-27T00:00:50+02:00x",
        "2024-10-27T00:00:50.Z", "1899-12-31T23:59:59Z", "9999-01-01T00:00:00Z",
        "2024-1-27T00:00:50Z", "now"})
    EXPECT_FALSE(parseMoment(bad)) << bad;
}

TEST(GameClock, RunsWithGameTimeAcrossTheBerlinChangeToWinterTime) {
  // Declared before the engine, so TZ is put back after the engine is destroyed.
  ZoneScope zone("Europe/Berlin");
  Engine engine(quiet());
  GameClock& clock = installGameClock(engine, *parseMoment("2024-10-27T00:00:50+02:00"));
  EXPECT_EQ(&engine.clock(), &clock);
  EXPECT_EQ(localReading(engine.clock()), "2024-10-27 00:00:50 +02:00");
  // Quarter-second frames add up exactly; a headless run computes them as
  // fast as it can, and the clock still moves by the game's time.
  auto runTo = [&](double unscaled) {
    // The target is a total since the engine started, not a further stretch. The frame cap, worth
    // 25000 seconds, ends the loop if time stands still.
    for (int i = 0; i < 100000 && engine.time().unscaledTime < unscaled; ++i) engine.frame(0.25);
  };
  // The start is 50 seconds past midnight, and 50 + 7150 = 7200 seconds, which is two hours.
  runTo(7150);
  EXPECT_EQ(localReading(clock), "2024-10-27 02:00:00 +02:00");
  runTo(10749);
  EXPECT_EQ(localReading(clock), "2024-10-27 02:59:59 +02:00");
  runTo(10750);
  // An hour after the first 02:00:00 the local clock reads 02:00:00 again.
  EXPECT_EQ(localReading(clock), "2024-10-27 02:00:00 +01:00");
  EXPECT_EQ(clock.utcNow(), *parseMoment("2024-10-27T01:00:00Z"));
}

TEST(GameClock, FollowsTheClockFileBackAndForthAndRunsOnThroughABadWrite) {
  Engine engine(quiet());
  LogCapture capture(engine.log());
  auto path = std::filesystem::temp_directory_path() /
              ("lumora-clock-file-" + std::to_string(::getpid()) + ".txt");
  auto write = [&](const std::string& text, int stampSeconds) {
    // The temporary stream closes at the end of this statement, so the text is written before the
    // stamp is set. A later flush would replace the stamp.
    std::ofstream(path) << text;
    // Modification times are coarse: give each write its own.
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(stampSeconds));
  };
  write("2030-01-01T12:00:00Z\n", 0);
  ClockFile file(path.string());
  std::string error;
  auto start = file.read(error);
  ASSERT_TRUE(start) << error;
  GameClock& clock = installGameClock(engine, *start, std::move(file));
  // Quarter-second frames, starting with the one that reads the file.
  auto play = [&](double seconds) {
    engine.frame(0.25);
    for (int i = 1; i < seconds * 4; ++i) engine.frame(0.25);
  };
  play(5);
  EXPECT_EQ(clock.utcNow(), *parseMoment("2030-01-01T12:00:05Z"));

  write("2029-12-31T08:00:00+01:00", 1);  // back by more than a day
  play(2);
  // The first of the eight frames sets the clock to 07:00:00 and adds nothing; the other seven add
  // 1.75 seconds.
  EXPECT_EQ(clock.utcNow(), *parseMoment("2029-12-31T07:00:01.75Z"));

  write("2029-12-31T07:0", 2);  // caught half-written
  play(1);
  // All four frames count here, 1.75 + 1 = 2.75, and the unreadable text is warned about once, not
  // per frame.
  EXPECT_EQ(clock.utcNow(), *parseMoment("2029-12-31T07:00:02.75Z"));
  EXPECT_EQ(capture.count(LogLevel::Warning), 1);
  EXPECT_TRUE(capture.contains(LogLevel::Warning, "holds '2029-12-31T07:0'"));

  // The same moment written again sends the clock back to it.
  write("2029-12-31T07:00:00Z", 3);
  engine.frame(0.25);
  EXPECT_EQ(clock.utcNow(), *parseMoment("2029-12-31T07:00:00Z"));
  // Identical text with a newer stamp is still a new write; otherwise the clock would read
  // 07:00:00.25.
  write("2029-12-31T07:00:00Z", 4);
  engine.frame(0.25);
  EXPECT_EQ(clock.utcNow(), *parseMoment("2029-12-31T07:00:00Z"));

  std::filesystem::remove(path);
  play(1);
  EXPECT_EQ(clock.utcNow(), *parseMoment("2029-12-31T07:00:01Z"));
  EXPECT_EQ(capture.count(LogLevel::Warning), 2);
}

}  // namespace
}  // namespace lumora
