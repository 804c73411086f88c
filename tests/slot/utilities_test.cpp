/*
 * Checks the helpers for encrypted text, dates and file paths, with as much weight on bad input as
 * on good. Failures come back as an empty optional or an empty string, and the tests confirm the
 * logged error through a capture attached to a local logger. Times are local and have no zone, and
 * the current time is passed in, so results do not depend on the clock.
 */
#include <gtest/gtest.h>

#include "engine/log.h"
#include "slot/kiro_utilities.h"

namespace Kiro {
namespace {

using namespace std::chrono;

// The cipher takes keys of exactly 32 characters; other lengths are refused.
constexpr const char* kKey = "0123456789abcdef0123456789ABCDEF";

TEST(Cipher, RoundTripsTextOfAnyLength) {
  // The lengths include one of exactly sixteen bytes and one with characters of several bytes, so
  // padding and non-ASCII text are both exercised.
  const std::string texts[] = {"", "a", "exactly sixteen!", "Lumora 🎰 코인 1,000",
                               std::string(1000, 'x')};
  for (const std::string& text : texts) {
    const auto secret = KiroUtilities::Encrypt(text, kKey);
    ASSERT_TRUE(secret.has_value());
    EXPECT_NE(*secret, text);
    // The secret is Base64, whose padded length is a multiple of four.
    EXPECT_EQ(secret->size() % 4, 0u);
    EXPECT_EQ(KiroUtilities::Decrypt(*secret, kKey), text);
  }
  // ECB with a fixed key: the same text always gives the same cipher text.
  EXPECT_EQ(KiroUtilities::Encrypt("coins", kKey), KiroUtilities::Encrypt("coins", kKey));
}

TEST(Cipher, BadInputFailsWithALoggedErrorInsteadOfAResult) {
  const std::string good = *KiroUtilities::Encrypt("hello world", kKey);
  std::string flipped = good;
  // Swaps one Base64 letter for another, so the text still decodes and the failure has to come
  // from the decryption itself.
  flipped[3] = flipped[3] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string text;
    std::string key;
    const char* logged;
  };
  // The cases fail at successive stages. "AB=CAAAA" has a valid length, so just the position of
  // its padding is wrong. "AAAAAAAA" is valid Base64 but decodes to 6 bytes, too few for a block.
  const Case cases[] = {
      {"not Base64", "not base64!", kKey, "not Base64"},
      {"length not a multiple of four", good.substr(1), kKey, "not Base64"},
      {"padding in the middle", "AB=CAAAA", kKey, "not Base64"},
      {"empty", "", kKey, "not a whole number of cipher blocks"},
      {"not whole blocks", "AAAAAAAA", kKey, "not a whole number of cipher blocks"},
      {"damaged", flipped, kKey, "Decrypt:"},
      {"wrong key", good, "ffffffffffffffffffffffffffffffff", "Decrypt:"},
      {"short key", good, "short", "32 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new logger per case, so an error from an earlier case cannot satisfy this one.
    lumora::Logger log;
    lumora::LogCapture capture(log);
    EXPECT_EQ(KiroUtilities::Decrypt(c.text, c.key, &log), std::nullopt);
    EXPECT_TRUE(capture.contains(lumora::LogLevel::Error, c.logged));
  }
  lumora::Logger log;
  EXPECT_EQ(KiroUtilities::Encrypt("x", "short", &log), std::nullopt);
}

LocalDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // Builds a local time with no zone. The date is not checked here, so callers must pass a real
  // one.
  return local_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

TEST(Dates, MorningAndAfternoonMarkers) {
  struct Case {
    const char* text;
    std::optional<LocalDateTime> expected;
  };
  // The markers mean morning and afternoon. Twelve in the morning becomes hour 0, and twelve in
  // the afternoon stays 12. An hour already past twelve is kept, so 15 does not become 27. A day
  // missing from the calendar, or a missing marker, gives no value.
  const Case cases[] = {
      {"2024-03-05 오후 3:04:05", at(2024, 3, 5, 15, 4, 5)},
      {"2024-03-05 오전 3:04:05", at(2024, 3, 5, 3, 4, 5)},
      {"2024-03-05 오전 12:30:00", at(2024, 3, 5, 0, 30, 0)},
      {"2024-03-05 오후 12:30:00", at(2024, 3, 5, 12, 30, 0)},
      {"2024-03-05 오후 15:00:00", at(2024, 3, 5, 15, 0, 0)},
      {"2024-02-30 오후 1:00:00", std::nullopt},
      {"2024-03-05 3:04:05", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KiroUtilities::StringToDateTimeG(c.text), c.expected) << c.text;
}

TEST(Dates, EightDigitDatesAreLogged) {
  lumora::Logger log;
  lumora::LogCapture capture(log);
  EXPECT_EQ(KiroUtilities::StringToDateTime("20240131", &log), year{2024} / 1 / 31);
  EXPECT_TRUE(
      capture.contains(lumora::LogLevel::Info, "StringToDateTime 20240131->1/31/2024 12:00:00 AM"));
  // In turn: month 13, seven digits, a letter O in place of a zero, and no text.
  for (const char* bad : {"20241301", "2024011", "2024O131", ""}) {
    EXPECT_EQ(KiroUtilities::StringToDateTime(bad, &log), std::nullopt) << bad;
  }
  // One error for each of the four bad texts; the good date logged at Info level.
  EXPECT_EQ(capture.count(lumora::LogLevel::Error), 4);
}

TEST(Dates, HowLongAgo) {
  const LocalDateTime now = at(2024, 3, 10, 12, 0, 0);
  // The answer uses the two largest units. From 09:00 on the 8th to 12:00 on the 10th is 51 hours,
  // so 2 days and 3 hours; 90 seconds is 1 minute 30, and 29 seconds is simply "just". The last
  // two rows show other accepted date formats.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-08 09:00:00", "2day 3hoursbefore"},
      {"2024-03-10 10:15:00", "1hour 45minutebefore"},
      {"2024-03-10 11:58:30", "1minute 30secondbefore"},
      {"2024-03-10 11:59:31", "justbefore"},
      {"3/10/2024 11:00:00 AM", "1hour 0minutebefore"},
      {"2024-03-10 오전 11:00:00", "1hour 0minutebefore"},
  };
  for (auto [text, expected] : cases)
    EXPECT_EQ(KiroUtilities::DateStringChange(text, now), expected) << text;
  lumora::Logger log;
  lumora::LogCapture capture(log);
  EXPECT_EQ(KiroUtilities::DateStringChange("soon", now, &log), "");
  EXPECT_TRUE(capture.contains(lumora::LogLevel::Error, "unreadable date"));
}

TEST(Paths, DocumentsFileSitsBesideTheDataFolder) {
  // The last folder of the data path is replaced by the file name, with or without a trailing
  // slash.
  EXPECT_EQ(KiroUtilities::pathForDocumentsFile("save.txt", "/home/u/.local/share/lumora"),
            "/home/u/.local/share/save.txt");
  EXPECT_EQ(KiroUtilities::pathForDocumentsFile("save.txt", "/home/u/.local/share/lumora/"),
            "/home/u/.local/share/save.txt");
  lumora::Logger log;
  lumora::LogCapture capture(log);
  // Names that climb out of the folder, even from inside a subfolder, are refused, as are absolute
  // and empty ones.
  for (const char* bad : {"../x", "/etc/passwd", "a/../../x", ""})
    EXPECT_EQ(KiroUtilities::pathForDocumentsFile(bad, "/data/lumora", &log), "") << bad;
  EXPECT_EQ(capture.count(lumora::LogLevel::Error), 4);
}

}  // namespace
}  // namespace Kiro
