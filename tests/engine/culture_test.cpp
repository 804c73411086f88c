/*
 * Pins the exact text that Culture gives for numbers and dates, and what it reads back from such
 * text. The number tests compare format() and general() with literal strings. The date tests set a
 * FakeClock to a chosen local time, and where UTC matters to an offset too, then take localNow()
 * and utcNow() from that one clock, so both views describe the same moment. The parsing test feeds
 * formatted text back in and expects the moment it came from.
 */
#include <gtest/gtest.h>

#include "engine/clock.h"
#include "engine/culture.h"

namespace lumora {
namespace {

using namespace std::chrono;

struct NumberCase {
  double value;
  const char* form;
  const char* expected;
};

TEST(Culture, NumberForms) {
  Culture c;
  // Ties round away from zero, so 2.5 gives 3 and -1234.5 gives -1,235, and a result of zero drops
  // its sign, as -0.4 does. 1.005 is no tie: the nearest double lies just below it, hence 1.00,
  // while 0.125 is exact in binary and goes up to 0.13.
  const NumberCase cases[] = {
      {1234567.0, "N0", "1,234,567"},
      {1234.5, "N0", "1,235"},
      {-1234.5, "N0", "-1,235"},
      {2.5, "N0", "3"},
      {0.4, "N0", "0"},
      {-0.4, "N0", "0"},
      {1234.5678, "N2", "1,234.57"},
      {2500.25, "#,##0", "2,500"},
      {999.5, "#,##0", "1,000"},
      {0, "#,##0", "0"},
      {1234.56, "#,##0.0", "1,234.6"},
      {400, "#,##0.0", "400.0"},
      {1234.5, "#,##0.00", "1,234.50"},
      {1.005, "#,##0.00", "1.00"},
      {1234.5, "#0.00", "1234.50"},
      {0.5, "#0.00", "0.50"},
      {5, "##0,0", "05"},
      {1234567, "##0,0", "1,234,567"},
      {1234567, "{0:n0}", "1,234,567"},
      {12.7, "F0", "13"},
      {10000000, "F0", "10000000"},
      {0.125, "N2", "0.13"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(c.format(k.value, k.form), k.expected) << k.value << " as " << k.form;
}

TEST(Culture, IntegerForms) {
  Culture c;
  EXPECT_EQ(c.format(7, "D2"), "07");
  EXPECT_EQ(c.format(7, "D1"), "7");
  EXPECT_EQ(c.format(123, "D2"), "123");
  EXPECT_EQ(c.format(-5, "D2"), "-05");
  EXPECT_EQ(c.format(std::int64_t{10000000000}, "#,##0"), "10,000,000,000");
  EXPECT_EQ(c.format(42, "N2"), "42.00");
}

TEST(Culture, GeneralNumberText) {
  Culture c;
  EXPECT_EQ(c.general(5000.0f), "5000");
  EXPECT_EQ(c.general(2500.25f), "2500.25");
  EXPECT_EQ(c.general(0.1f), "0.1");
  EXPECT_EQ(c.general(10000000.0f), "10000000");
  EXPECT_EQ(c.general(1e10f), "1E+10");
  EXPECT_EQ(c.general(-0.5), "-0.5");
}

TEST(Culture, DateForms) {
  Culture c;
  FakeClock clock;
  clock.setOffset(minutes(60));
  clock.setLocal(2026, 12, 22, 20, 33, 25);
  // The round-trip form has seven fraction digits, steps of 100 ns, so 123456700 ns prints in full
  // as .1234567.
  clock.advance(nanoseconds(123456700));
  LocalTime local = clock.localNow();
  EXPECT_EQ(c.formatDate(local, "yyyy-MM-dd"), "2026-12-22");
  EXPECT_EQ(c.roundTrip(local, minutes(60)), "2026-12-22T20:33:25.1234567+01:00");
  EXPECT_EQ(c.roundTripUtc(clock.utcNow()), "2026-12-22T19:33:25.1234567Z");
  EXPECT_EQ(c.generalDateTime(local), "12/22/2026 8:33:25 PM");
  EXPECT_EQ(c.generalDateTime(LocalTime(local_days{2027y / 1 / 1}.time_since_epoch())),
            "1/1/2027 12:00:00 AM");
}

TEST(Culture, DateParsingRoundTrips) {
  Culture c;
  FakeClock clock;
  // Five hours behind UTC, so 23:59:59 on 31 December is 04:59:59 UTC on 1 January: an offset lost
  // in parsing would change even the year.
  clock.setOffset(minutes(-300));
  clock.setLocal(2026, 12, 31, 23, 59, 59);
  LocalTime local = clock.localNow();
  EXPECT_EQ(c.parseDateTime(c.generalDateTime(local)), local);
  EXPECT_EQ(c.parseDateTime(c.roundTrip(local, minutes(-300)), minutes(-300)), local);
  EXPECT_EQ(c.parseMoment(c.roundTripUtc(clock.utcNow())), clock.utcNow());
  EXPECT_EQ(c.parseMoment(c.roundTrip(local, minutes(-300))), clock.utcNow());
  EXPECT_EQ(c.parseDateTime("2026-12-31"),
            LocalTime(local_days{2026y / 12 / 31}.time_since_epoch()));
  for (const char* bad : {"", "yesterday", "13/40/2026 1:00:00 PM", "2026-02-30",
                          "12/22/2026 25:00:00", "2026-12-22T10:00:00junk"})
    EXPECT_FALSE(c.parseDateTime(bad)) << bad;
}

TEST(Clock, FakeClockCrossesMidnight) {
  FakeClock clock;
  clock.setLocal(2026, 12, 31, 23, 59, 59);
  Culture c;
  EXPECT_EQ(c.formatDate(clock.localNow(), "yyyy-MM-dd"), "2026-12-31");
  clock.advance(seconds(1));
  EXPECT_EQ(c.formatDate(clock.localNow(), "yyyy-MM-dd"), "2027-01-01");
}

}  // namespace
}  // namespace lumora
