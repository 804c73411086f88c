/*
 * Puts the app-open advert through launch, scene changes, focus, expiry and failures on a scripted
 * advert service, and judges the result by the log and by what is on screen. inLobbyWithAdvert
 * launches, answers the pending load and then enters scene 1, so a later refusal comes from the
 * show rules and not from a missing advert. engine.advance passes game time for the delays, while
 * step runs a frame before callback results are checked. The expiry test builds its own engine per
 * case, because it has to move the wall clock by hours.
 */
#include <gtest/gtest.h>

#include "advert_fixture.h"

namespace lumora::testing {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

class AppOpenTest : public AdvertFixture {
 protected:
  // A later launch that reaches the lobby with the app-open advert loaded.
  void inLobbyWithAdvert(int firstPlay = 0) {
    // With firstPlay 0 no timed show follows, with 1 it comes five seconds after the first frame.
    // A failed ASSERT leaves this helper but not the calling test.
    launch(firstPlay);
    fill(AdFormat::AppOpen);
    ASSERT_TRUE(appOpen->IsAdAvailable());
    ASSERT_TRUE(engine.loadSceneNow(1));
  }
  bool appOpenOnScreen() const {
    return ads->screen() && ads->screen()->format == AdFormat::AppOpen;
  }
  static constexpr const char* kNotReady =
      "App open ad is not ready yet, expired, or already shown this session.";
};

TEST_F(AppOpenTest, FirstLaunchRequestsNoAdvertLaterLaunchesRequestOne5SecondsIn) {
  inLobbyWithAdvert(0);
  // Ten seconds is twice the delay of a later launch. Both lines must be missing: a refused
  // request would still log kNotReady.
  engine.advance(10);
  EXPECT_EQ(lines("Showing app open ad."), 0);
  EXPECT_EQ(lines(kNotReady), 0);
}

TEST_F(AppOpenTest, LaterLaunchShowsTheAdvert5SecondsAfterTheFirstFrame) {
  inLobbyWithAdvert(1);
  step();  // the managers' first frame
  // 4.9 and then 0.2 seconds bracket the five-second delay from both sides.
  engine.advance(4.9);
  EXPECT_FALSE(appOpenOnScreen());
  engine.advance(0.2);
  EXPECT_TRUE(appOpenOnScreen());
  EXPECT_TRUE(appOpen->adShownThisSession);
  step();
  EXPECT_EQ(lines("App open ad full screen content opened."), 1);
}

TEST_F(AppOpenTest, RegainedFocusRequestsTheAdvertButTheFocusAtLaunchDoesNot) {
  inLobbyWithAdvert(0);
  // A gain of focus counts after a loss, so this one and the repeated one at the end request
  // nothing.
  engine.appFocus(true);
  EXPECT_EQ(lines("Showing app open ad."), 0);
  engine.appFocus(false);
  engine.appFocus(true);
  EXPECT_EQ(lines("Showing app open ad."), 1);
  EXPECT_TRUE(appOpenOnScreen());
  engine.appFocus(true);
  EXPECT_EQ(lines("Showing app open ad."), 1);
}

TEST_F(AppOpenTest, ShownOnlyInTheLobbyAndOncePerRun) {
  inLobbyWithAdvert(0);
  ASSERT_TRUE(engine.loadSceneNow(2));
  appOpen->ShowAppOpenAd();
  // Outside the lobby the request is logged but nothing opens, and the session flag stays clear so
  // that the lobby can still show the advert.
  EXPECT_EQ(lines("Showing app open ad."), 1);
  EXPECT_FALSE(appOpenOnScreen());
  EXPECT_FALSE(appOpen->adShownThisSession);

  ASSERT_TRUE(engine.loadSceneNow(1));
  appOpen->ShowAppOpenAd();
  EXPECT_TRUE(appOpenOnScreen());

  engine.advance(5.1);
  EXPECT_TRUE(ads->closeScreen());
  step();
  EXPECT_EQ(lines("AppOpenAd dismissed."), 1);
  EXPECT_EQ(loads(AdFormat::AppOpen), 2);
  // With a fresh advert loaded, the refusal below can come from the once-per-run rule alone.
  fill(AdFormat::AppOpen);
  appOpen->ShowAppOpenAd();
  EXPECT_FALSE(appOpenOnScreen());
  EXPECT_TRUE(logs.contains(LogLevel::Error, kNotReady));
}

TEST_F(AppOpenTest, AnAdvertLoaded4HoursAgoOrMoreIsNotShown) {
  struct Case {
    minutes age;
    bool shown;
  };
  // The limit itself is already too old: 3 h 59 min is shown, exactly 4 h is not.
  for (Case c :
       {Case{hours(4) - minutes(1), true}, Case{hours(4), false}, Case{hours(30), false}}) {
    SCOPED_TRACE(c.age.count());
    Engine e;
    LogCapture log(e.log());
    auto& service = e.addSystem(std::make_unique<ScriptedAdService>(e));
    auto fake = std::make_unique<FakeClock>(SystemTime{} + hours(500000));
    // The engine takes ownership of the clock, so the reference is kept before the move.
    FakeClock& now = *fake;
    e.setClock(std::move(fake));
    e.buildTable().add(1, "Game_Lobby", [](Scene& s) { addAdvertManagers(s); });
    e.loadSceneNow(1);
    service.answer(AdFormat::AppOpen);
    e.frame(0.01);
    now.advance(c.age);
    EXPECT_EQ(AppOpenAdManager::Instance->IsAdAvailable(), c.shown);
    AppOpenAdManager::Instance->ShowAppOpenAd();
    EXPECT_EQ(service.screen() != nullptr, c.shown);
    EXPECT_EQ(log.contains(LogLevel::Error, kNotReady), !c.shown);
  }
}

TEST_F(AppOpenTest, FailedLoadsRetryEvery10Seconds) {
  launch();
  EXPECT_EQ(loads(AdFormat::AppOpen), 1);
  // Each round fails the pending load. In round 1 the count is still 1 after 9.8 seconds and 2
  // after 10.1.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ASSERT_TRUE(ads->answer(AdFormat::AppOpen, ScriptedAdService::networkError()));
    step();
    engine.advance(9.8);
    EXPECT_EQ(loads(AdFormat::AppOpen), attempt);
    engine.advance(0.3);
    EXPECT_EQ(loads(AdFormat::AppOpen), attempt + 1);
  }
  EXPECT_TRUE(logs.contains(LogLevel::Error,
                            "App open ad failed to load an ad with error: Code: 2, Message: "
                            "Network error., Domain: lumora.ads"));
}

TEST_F(AppOpenTest, FailureToOpenIsTreatedLikeAClose) {
  inLobbyWithAdvert(0);
  ads->failNextShow(AdFormat::AppOpen, {0, "No window."});
  appOpen->ShowAppOpenAd();
  step();
  EXPECT_TRUE(logs.contains(LogLevel::Error,
                            "App open ad failed to open full screen content with error: Code: 0, "
                            "Message: No window., Domain: lumora.ads"));
  EXPECT_EQ(lines("AppOpenAd dismissed."), 1);
  // The launch made the first load and the failed show the second, as after a dismissal.
  EXPECT_EQ(loads(AdFormat::AppOpen), 2);
}

}  // namespace
}  // namespace lumora::testing
