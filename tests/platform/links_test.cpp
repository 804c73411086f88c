// Opening links: what is refused, and that an accepted link reaches the
// desktop's opener as one argument, with no shell in between.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/services/desktop_links.h"
#include "platform/services/recording_links.h"
#include "tests/platform/service_fixture.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;

// Checks link opening at three levels: the rule that accepts or refuses a link, the desktop opener
// run against a script, and the recording form that keeps what it accepted. The rule answers with
// a reason, or with no value when the link may be opened. In the desktop tests the script writes
// its arguments to a file in a temporary folder, which the test waits for and reads back. Warnings
// are counted through a capture attached to the logger.
TEST(Links, OnlyWebAndMailLinksThatCannotActAsOptionsAreOpened) {
  const std::pair<std::string, std::string> refused[] = {
      {"file:///etc/passwd", "only http, https and mailto links are opened"},
      {"javascript:alert(1)", "only http, https and mailto links are opened"},
      {"ftp://lumora.example/file", "only http, https and mailto links are opened"},
      {"lumora.example/terms", "only http, https and mailto links are opened"},
      {"-https://lumora.example", "the link starts with '-', so it could pass for an option"},
      {"--help", "the link starts with '-', so it could pass for an option"},
      {"https://lumora.example/\nInjected line", "the link holds control characters"},
      {"https://lumora.example/\x1b[2J", "the link holds control characters"},
      {"https:/lumora.example", "a web link must name a host"},
      {"http:///path", "a web link must name a host"},
      {"mailto:", "a mail link must name an address"},
      {"mailto:-oProxyCommand=x", "a mail link must name an address"},
      {"", "the link is empty"},
  };
  // The exact reason shows which check wins when several apply: "--help" also lacks an allowed
  // scheme, yet the leading dash must be reported.
  for (const auto& [url, reason] : refused) EXPECT_EQ(linkRefusal(url), reason) << url;
  for (const char* url : {"https://lumora.example/terms", "HTTP://lumora.example",
                          "mailto:support@lumora.example?subject=Delete my account"})
    EXPECT_EQ(linkRefusal(url), std::nullopt) << url;
  // The newline becomes \x0a and the backslash \x5c. Escaping the backslash too keeps a link that
  // spells out "\x0a" distinct from one holding a real newline.
  EXPECT_EQ(printableLink("a\nb\\"), "a\\x0ab\\x5c");
}

class DesktopLinksTest : public ::testing::Test {
 protected:
  // The script builds its output in args.part and renames it at the end, so a reader that sees
  // args exist gets the complete text.
  DesktopLinksTest() {
    // A stand-in opener that writes how many arguments it got and each one.
    std::ofstream(opener) << "#!/bin/sh\n"
                          << "out=\"" << record.string() << "\"\n"
                          << "echo \"$#\" > \"$out.part\"\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.part\"; done\n"
                          << "mv \"$out.part\" \"$out\"\n";
    ::chmod(opener.c_str(), 0700);
    log.setThreshold(LogLevel::Off);
  }
  // The script runs in a process of its own, so this polls up to 500 times 5 ms, about 2.5 s. If
  // the file never appears the result is empty and the caller's comparison fails.
  std::string recorded() {
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(record);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Order matters: opener and record are built from dir, and capture from log.
  testing::TempDir dir;
  fs::path opener = dir.path() / "opener";
  fs::path record = dir.path() / "args";
  Logger log;
  LogCapture capture{log};
};

TEST_F(DesktopLinksTest, TheLinkIsOneArgumentAndNoShellSeesIt) {
  DesktopLinks links(log, opener.string());
  fs::path pwned = dir.path() / "pwned";
  std::string url = "https://lumora.example/?q=$(touch " + pwned.string() + ")&x=`id`;ls|cat";
  ASSERT_TRUE(links.open(url));
  EXPECT_EQ(recorded(), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(pwned));
  EXPECT_EQ(capture.lines().size(), 0u);
}

TEST_F(DesktopLinksTest, RefusalsAndAMissingOpenerAreWarnings) {
  DesktopLinks links(log, opener.string());
  EXPECT_FALSE(links.open("file:///etc/passwd"));
  EXPECT_FALSE(links.open("--version"));
  // Gives a wrongly started script time to write its file; checking at once could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(record)) << "a refused link reached the opener";
  EXPECT_EQ(capture.count(LogLevel::Warning), 2);
  EXPECT_TRUE(capture.contains(LogLevel::Warning,
                               "Link not opened (only http, https and mailto links are opened): "
                               "file:///etc/passwd"));

  // The link itself is acceptable here, so the failure comes from starting the program, and open()
  // must still return false and add a third warning.
  DesktopLinks nowhere(log, (dir.path() / "no-such-opener").string());
  EXPECT_FALSE(nowhere.open("https://lumora.example"));
  EXPECT_EQ(capture.count(LogLevel::Warning), 3);
}

TEST(RecordingLinks, RecordsWhatItWouldOpenAndRefusesTheRest) {
  Logger log;
  log.setThreshold(LogLevel::Off);
  LogCapture capture(log);
  RecordingLinks links(log);
  EXPECT_TRUE(links.open("mailto:support@lumora.example"));
  EXPECT_FALSE(links.open("javascript:alert(1)"));
  EXPECT_EQ(links.opened(), std::vector<std::string>{"mailto:support@lumora.example"});
  EXPECT_EQ(links.refused(), 1);
  EXPECT_EQ(capture.count(LogLevel::Warning), 1);
}

}  // namespace
}  // namespace lumora
