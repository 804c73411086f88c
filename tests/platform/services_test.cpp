// The local social service, reachability, and what the program installs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/services.h"
#include "platform/services/desktop_links.h"
#include "platform/services/local_social_service.h"
#include "platform/services/picture_downloads.h"
#include "platform/services/platform_services.h"
#include "platform/services/recording_links.h"
#include "platform/services/recording_vibration.h"
#include "platform/services/sealed_secure_store.h"
#include "platform/services/settings_reachability.h"
#include "platform/services/web_requests.h"
#include "tests/platform/service_fixture.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using testing::quietEngine;
using testing::runFramesUntil;

// Covers the score service, the reachability rule and the set of services installed on an engine.
// Score reports go through the engine's main thread, so the tests run a few frames to collect an
// answer, and they build a second service on the same file to stand for a later run. Reachability
// is a table of settings against an injected interface state. The last test installs everything on
// an engine and checks the concrete types behind the interfaces.
class SocialTest : public ::testing::Test {
 protected:
  struct Answer {
    bool ok = false;
    std::string error;
  };
  // Checks that the callback has not run by the time reportScore returns, then allows ten frames
  // for it. The result is empty if no answer came, so callers test it before looking inside.
  std::optional<Answer> report(SocialService& social, const std::string& board, long long score) {
    std::optional<Answer> answer;
    social.reportScore(board, score, [&](bool ok, const std::string& error) {
      answer = Answer{ok, error};
    });
    EXPECT_FALSE(answer) << "answered inside reportScore";
    runFramesUntil(
        engine, [&] { return answer.has_value(); }, 10);
    return answer;
  }
  // Each call builds a new service over the same file and the engine's current settings, which is
  // how the tests imitate a restart.
  LocalSocialService make() {
    return LocalSocialService(engine.settings(), engine.mainThread(), engine.log(), file);
  }

  Engine engine{quietEngine()};
  testing::TempDir dir;
  fs::path file = dir.path() / "social_scores.json";
};

TEST_F(SocialTest, ScoresAreKeptPerBoardAcrossRuns) {
  {
    LocalSocialService social = make();
    EXPECT_TRUE(social.signedIn());
    // The highest score sits in the middle so that best and last differ: after 500, 1200 and 800
    // they are 1200 and 800, with 3 reports.
    for (long long score : {500, 1200, 800}) {
      auto answer = report(social, "CoinsRanking", score);
      ASSERT_TRUE(answer && answer->ok) << (answer ? answer->error : "no answer");
    }
    ASSERT_TRUE(report(social, "TopSpinners", 7)->ok);
  }
  // The first service is gone by now, so these numbers can only come from the file.
  LocalSocialService again = make();
  auto coins = again.board("CoinsRanking");
  ASSERT_TRUE(coins);
  EXPECT_EQ(coins->best, 1200);
  EXPECT_EQ(coins->last, 800);
  EXPECT_EQ(coins->reports, 3);
  EXPECT_EQ(again.board("TopSpinners")->best, 7);
  EXPECT_FALSE(again.board("Unknown"));
}

TEST_F(SocialTest, SignedOutAndFailingSettingsRefuseReports) {
  LocalSocialService social = make();
  // Changed after the service was built: it has to consult the settings at each call rather than
  // keep a copy from its construction.
  engine.settings().socialSignedIn = false;
  EXPECT_FALSE(social.signedIn());
  auto signedOut = report(social, "CoinsRanking", 100);
  ASSERT_TRUE(signedOut);
  EXPECT_FALSE(signedOut->ok);
  EXPECT_EQ(signedOut->error, "the player is not signed in");

  engine.settings().socialSignedIn = true;
  engine.settings().socialFailing = true;
  // The failing setting leaves the player signed in; only reports are refused, and with a
  // different reason.
  EXPECT_TRUE(social.signedIn());
  auto failing = report(social, "CoinsRanking", 100);
  ASSERT_TRUE(failing);
  EXPECT_FALSE(failing->ok);
  EXPECT_EQ(failing->error, "the social service is not available");
  // Neither refused report may leave a trace, in memory or on disk.
  EXPECT_FALSE(social.board("CoinsRanking"));
  EXPECT_FALSE(fs::exists(file));

  std::string error;
  // Loading JSON updates the same settings object in place, so the existing service sees the
  // change at once.
  ASSERT_TRUE(
      engine.settings().loadJson(R"({"social": {"signedIn": false, "failing": false}})", error))
      << error;
  EXPECT_FALSE(social.signedIn());
}

TEST_F(SocialTest, AnUnreadableScoreFileIsMovedAsideNotOverwritten) {
  // Well-formed JSON whose best score is text instead of a number, so the content is rejected
  // rather than the syntax.
  std::ofstream(file) << R"({"boards": {"CoinsRanking": {"best": "lots"}}})";
  // Must be attached before make(), because the file is read, and the warning given, during
  // construction.
  LogCapture capture(engine.log());
  LocalSocialService social = make();
  EXPECT_EQ(capture.count(LogLevel::Warning), 1);
  EXPECT_FALSE(social.board("CoinsRanking"));
  ASSERT_TRUE(report(social, "CoinsRanking", 5)->ok);
  EXPECT_TRUE(fs::exists(dir.path() / "social_scores.json.unreadable"));
  // A further service reads 5 from the new file, so the write after the move produced a readable
  // one.
  EXPECT_EQ(make().board("CoinsRanking")->best, 5);
}

TEST(Reachability, FollowsTheBackendAddressAndTheOfflineSetting) {
  // The offline setting overrides everything. Otherwise the embedded backend and loopback
  // addresses are reachable even with the interface down, and for any other host the interface
  // state decides.
  struct Case {
    bool forceOffline;
    std::string backendUrl;
    bool interfaceUp;
    bool reachable;
  };
  const Case cases[] = {
      {false, "", false, true},  // the embedded backend is in process
      {true, "", true, false},
      {false, "http://127.0.0.1:8080", false, true},
      {false, "http://localhost:8080", false, true},
      {false, "http://[::1]:8080", false, true},
      {false, "https://play.lumora.example", true, true},
      {false, "https://play.lumora.example", false, false},
      {true, "https://play.lumora.example", true, false},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.networkForceOffline = c.forceOffline;
    settings.backendUrl = c.backendUrl;
    // The interface state comes from a callable, so the table can set it without touching the
    // machine's network.
    SettingsReachability reachability(settings, [&] { return c.interfaceUp; });
    EXPECT_EQ(reachability.reachable(), c.reachable)
        << c.backendUrl << " offline=" << c.forceOffline << " up=" << c.interfaceUp;
  }
}

TEST(PlatformServices, TheProgramGetsEveryServiceInItsForm) {
  testing::TempDir dir;
  for (bool headless : {true, false}) {
    Engine engine(quietEngine());
    installPlatformServices(engine, {headless, dir.path().string()});
    Services& s = engine.services();
    EXPECT_TRUE(s.find<WebRequests>());
    EXPECT_TRUE(s.find<PictureDownloads>());
    EXPECT_TRUE(s.find<Reachability>());
    // The casts check which implementation was installed, not merely that one is present. Of the
    // types checked in this loop, only the one for links depends on headless.
    EXPECT_TRUE(dynamic_cast<SealedSecureStore*>(s.find<SecureStore>()));
    EXPECT_TRUE(dynamic_cast<LocalSocialService*>(s.find<SocialService>()));
    if (headless) {
      EXPECT_TRUE(dynamic_cast<RecordingLinks*>(s.find<Links>()));
    } else {
      EXPECT_TRUE(dynamic_cast<DesktopLinks*>(s.find<Links>()));
    }
    auto* vibration = dynamic_cast<RecordingVibration*>(s.find<Vibration>());
    ASSERT_TRUE(vibration);
    vibration->vibrate(40);
    ASSERT_EQ(vibration->pulses().size(), 1u);
    EXPECT_EQ(vibration->pulses()[0].milliseconds, 40);
    EXPECT_EQ(vibration->pulses()[0].amplitude, Vibration::kDefaultAmplitude);
    // Only the latest are kept: an hour of play vibrates thousands of times.
    for (int i = 1; i <= 300; ++i) vibration->vibrate(i);
    // The pulses were 40 and then 1 to 300, 301 in all. Keeping the latest 256 drops the first 45,
    // the 40 and 1 to 44, so the oldest one left is 300 - 255 = 45.
    EXPECT_EQ(vibration->pulses().size(), RecordingVibration::kKept);
    EXPECT_EQ(vibration->pulses().back().milliseconds, 300);
    EXPECT_EQ(vibration->pulses().front().milliseconds, 300 - 255);
    // The request counter goes on counting pulses that have been dropped from the list.
    EXPECT_EQ(vibration->requests(), 301);
  }
  Engine inMemory(quietEngine());
  installPlatformServices(inMemory, {true, ""});
  EXPECT_TRUE(dynamic_cast<MemorySecureStore*>(inMemory.services().find<SecureStore>()));
}

}  // namespace
}  // namespace lumora
