/*
 * Checks a number that counts towards a target over time and hands its text to listeners, together
 * with the formatting helpers behind those texts. ChangeTo and ChangeDelta set the target, Advance
 * moves the shown value frame by frame, and End jumps straight to the target. Targets are held
 * within the minimum and maximum given at construction.
 */
#include <gtest/gtest.h>

#include "slot/kiro_number.h"
#include "slot/kiro_utilities.h"

namespace Kiro {
namespace {

using IncType = KiroNumber::IncType;

TEST(KiroNumber, DefaultsBeforeTheConstructor) {
  const KiroNumber n;
  EXPECT_FLOAT_EQ(n.fInc, 1);
  EXPECT_EQ(n.strFormat, "#,##0");
  EXPECT_DOUBLE_EQ(n.fMax, 1);
  EXPECT_EQ(n.eType, IncType::VALUEwithMAX);
}

TEST(KiroNumber, CountsUpWithGrowingStepsAndEndsOnTheTarget) {
  KiroNumber gold(IncType::VALUE, "#,##0", 0, 10000000000, 1000);
  std::vector<std::string> shown;
  gold.AddUIText([&](const std::string& text) { shown.push_back(text); });
  // A listener is called at once with the current text, so a label is right before any count
  // starts.
  ASSERT_EQ(shown, (std::vector<std::string>{"1,000"}));
  gold.ChangeTo(2500.25);
  EXPECT_TRUE(gold.InChange());
  double previous = gold.Current(), lastStep = 0;
  int frames = 0;
  // The frame limit keeps a count that never ends from hanging the test.
  while (gold.InChange() && frames < 1000) {
    gold.Advance(1.0f / 60);
    ++frames;
    // The final step lands on the target and may be shorter than the one before, so it is left out
    // of the comparison.
    if (!gold.InChange()) break;
    const double step = gold.Current() - previous;
    EXPECT_GT(step, lastStep) << "steps grow";
    lastStep = step;
    previous = gold.Current();
  }
  EXPECT_FALSE(gold.InChange());
  EXPECT_DOUBLE_EQ(gold.Current(), 2500.25);
  EXPECT_LT(frames, 120) << "a count of 1500 takes under two seconds";
  EXPECT_EQ(shown.back(), "2,500");
  // One text on registering and one for each Advance; ChangeTo itself sends none.
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(frames) + 1);
}

TEST(KiroNumber, CountsDownAndClampsTheTarget) {
  KiroNumber n(IncType::VALUE, "#,##0", 0, 10000000000, 1000);
  n.ChangeTo(-5);
  // Below the minimum of 0 the target becomes 0, and 1e12 further down becomes the maximum.
  EXPECT_DOUBLE_EQ(n.Target(), 0);
  for (int i = 0; i < 1000 && n.InChange(); ++i) n.Advance(0.05f);
  EXPECT_DOUBLE_EQ(n.Current(), 0);
  n.ChangeTo(1e12);
  EXPECT_DOUBLE_EQ(n.Target(), 10000000000);
}

TEST(KiroNumber, ChangeDeltaMovesTheTargetNotTheShownValue) {
  KiroNumber n(IncType::VALUE, "#,##0", 0, 1000, 100);
  n.ChangeTo(300);
  n.Advance(0.0f);
  const double shown = n.Current();
  n.ChangeDelta(100);
  // The delta is added to the target of 300, not to the value shown, so changes made during a
  // count are not lost.
  EXPECT_DOUBLE_EQ(n.Target(), 400);
  EXPECT_DOUBLE_EQ(n.Current(), shown);
}

TEST(KiroNumber, TextsByType) {
  struct Case {
    IncType type;
    const char* format;
    double value, max;
    const char* text;
  };
  const Case cases[] = {
      {IncType::VALUEwithMAX, "#,##0", 5, 10, "5 / 10"},
      {IncType::VALUE, "#,##0.00", 1234.5, 1e10, "1,234.50"},
      {IncType::VALUE, "#0.00", 1234.5, 1e10, "1234.50"},
      {IncType::TIME, "#,##0", 3725.9, 1e10, "1H 2M"},
      {IncType::NONE, "#,##0", 5, 10, ""},
  };
  for (const Case& c : cases) {
    const KiroNumber n(c.type, c.format, 0, c.max, c.value);
    EXPECT_EQ(n.ToString(), c.text);
  }
}

TEST(KiroNumber, RatiosAndTheReceiverOfAFinishedCount) {
  KiroNumber n(IncType::VALUE, "#,##0", 100, 200, 150);
  // The position within the range is (150 - 100) / (200 - 100).
  EXPECT_FLOAT_EQ(n.Ratio(), 0.5f);
  n.ChangeTo(200);
  EXPECT_FLOAT_EQ(n.TargetRatio(), 1.0f);
  std::vector<std::pair<std::string, int>> calls;
  n.SetReceiver([&](const std::string& f,
                    const std::any& p) { calls.emplace_back(f, std::any_cast<int>(p)); },
                "OnCounted", 7);
  n.End();
  EXPECT_DOUBLE_EQ(n.Current(), 200);
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, int>>{{"OnCounted", 7}}));
  const KiroNumber empty(IncType::VALUE, "#,##0", 5, 5, 5);
  EXPECT_FLOAT_EQ(empty.Ratio(), 0.0f) << "an empty range has no position";
}

TEST(Texts, NumberFormats) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  };
  // Halves round away from zero, so 2.5 gives 3. A value that rounds to 0 loses its minus sign, #
  // after the point drops zeros where 0 keeps them, and the comma asks for thousands groups.
  const Case cases[] = {
      {2500.25, "#,##0", "2,500"},
      {2.5, "#,##0", "3"},
      {-1234567.891, "#,##0.00", "-1,234,567.89"},
      {0.005, "#0.00", "0.01"},
      {1000000, "#0.00", "1000000.00"},
      {0, "#,##0", "0"},
      {-0.2, "#,##0", "0"},
      {12.5, "#,##0.##", "12.5"},
      {12, "#,##0.##", "12"},
      {1234.5, "N2", "1,234.50"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KiroUtilities::FormatNumber(c.value, c.format), c.text) << c.value;
}

TEST(Texts, Durations) {
  // The largest unit and the next one are shown, even when the second is 0, and the rest is
  // dropped: 90061 s is 1 day, 1 hour, 1 minute and 1 second. Below a minute only seconds appear,
  // and negative input counts as 0.
  const std::pair<long long, const char*> cases[] = {
      {86400, "1D 0H"}, {0, "0S"},        {3725, "1H 2M"},   {59, "59S"},
      {60, "1M 0S"},    {90061, "1D 1H"}, {3599, "59M 59S"}, {-5, "0S"}};
  for (auto [seconds, text] : cases)
    EXPECT_EQ(KiroUtilities::SecToString(seconds), text) << seconds;
}

}  // namespace
}  // namespace Kiro
