/*
 * Checks advert loading, showing, rewards and banners against a scripted and a simulated service.
 * With the scripted one a test decides each answer itself, through answer or a queued outcome, and
 * moves time with engine.advance. The simulated one answers by itself after a start delay and a
 * latency, with a fill rate and an injected error deciding the outcome. The engine owns the
 * service, so a service reference must not be used once its engine is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/ads/scripted_ad_service.h"
#include "platform/ads/simulated_ad_service.h"

namespace lumora {
namespace {

class ScriptedServiceTest : public ::testing::Test {
 protected:
  ScriptedServiceTest() : ads(engine.addSystem(std::make_unique<ScriptedAdService>(engine))) {
    ads.initialize({});
  }

  // The callback fills out while answer runs, so this works only with the main-thread switch off;
  // with it on, the callback would come a frame later, after out is gone.
  std::unique_ptr<RewardedAd> loadRewarded() {
    std::unique_ptr<RewardedAd> out;
    RewardedAd::load(
        ads, "r", AdRequest{},
        [&out](std::unique_ptr<RewardedAd> ad, std::optional<AdError>) { out = std::move(ad); });
    ads.answer(AdFormat::Rewarded);
    return out;
  }

  // Declared before ads because members are built in that order and the service needs a live
  // engine.
  Engine engine;
  ScriptedAdService& ads;
};

TEST_F(ScriptedServiceTest, MainThreadSwitchDefersEveryAnswerToTheNextFrame) {
  for (bool onMainThread : {false, true}) {
    SCOPED_TRACE(onMainThread);
    ads.setRaiseAdEventsOnMainThread(onMainThread);
    bool answered = false;
    InterstitialAd::load(ads, "i", AdRequest{},
                         [&](std::unique_ptr<InterstitialAd> ad, std::optional<AdError> error) {
                           answered = ad && !error;
                         });
    ads.answer(AdFormat::Interstitial);
    // With the switch off the callback has already run inside answer; with it on, it waits for
    // engine.frame.
    EXPECT_EQ(answered, !onMainThread);
    engine.frame(0.01);
    EXPECT_TRUE(answered);
  }
}

TEST_F(ScriptedServiceTest, LoadErrorsReachTheCallbackWithReadableText) {
  // An outcome queued before the load answers it at once, so no answer call is needed.
  ads.queueOutcome(AdFormat::AppOpen, ScriptedAdService::noFill());
  std::optional<AdError> error;
  // Starts true so that the check below proves the callback ran and passed no advert.
  bool gotAd = true;
  AppOpenAd::load(ads, "a", AdRequest{},
                  [&](std::unique_ptr<AppOpenAd> ad, std::optional<AdError> e) {
                    gotAd = ad != nullptr;
                    error = e;
                  });
  ASSERT_TRUE(error);
  EXPECT_FALSE(gotAd);
  EXPECT_EQ(error->toString(), "Code: 3, Message: No fill., Domain: lumora.ads");
}

TEST_F(ScriptedServiceTest, RewardIsEarnedOnlyByWatchingToTheEnd) {
  struct Case {
    double watchedSeconds;
    bool earned;
  };
  // The two times lie either side of the point where the reward is earned; closing succeeds in
  // both, but only the longer watch pays.
  for (Case c : {Case{14.5, false}, Case{15.1, true}}) {
    SCOPED_TRACE(c.watchedSeconds);
    auto ad = loadRewarded();
    ASSERT_TRUE(ad && ad->canShowAd());
    int rewards = 0, closed = 0;
    AdReward got;
    ad->onFullScreenContentClosed.add([&] { ++closed; });
    ad->show([&](AdReward r) {
      ++rewards;
      got = r;
    });
    EXPECT_TRUE(ad->isShowing());
    EXPECT_FALSE(ad->canShowAd());
    EXPECT_TRUE(ads.closeOffered()) << "a rewarded advert may be left at any time";
    engine.advance(c.watchedSeconds);
    EXPECT_TRUE(ads.closeScreen());
    // Time after the close must not count as watching, nor raise a second closed event.
    engine.advance(20);
    EXPECT_EQ(rewards, c.earned ? 1 : 0);
    EXPECT_EQ(closed, 1);
    if (c.earned) {
      EXPECT_EQ(got.type, "coins");
      EXPECT_EQ(got.amount, 10);
    }
    EXPECT_EQ(ads.screen(), nullptr);
  }
}

TEST_F(ScriptedServiceTest, FullScreenEventsArriveInOrderAndCloseWaitsForInterstitials) {
  ads.queueOutcome(AdFormat::Interstitial);
  std::unique_ptr<InterstitialAd> ad;
  InterstitialAd::load(
      ads, "i", AdRequest{},
      [&](std::unique_ptr<InterstitialAd> a, std::optional<AdError>) { ad = std::move(a); });
  ASSERT_TRUE(ad);
  std::vector<std::string> events;
  ad->onFullScreenContentOpened.add([&] { events.push_back("opened"); });
  ad->onImpressionRecorded.add([&] { events.push_back("impression"); });
  ad->onPaid.add([&](AdValue v) { events.push_back("paid " + std::to_string(v.valueMicros)); });
  ad->onClicked.add([&] { events.push_back("clicked"); });
  ad->onFullScreenContentClosed.add([&] { events.push_back("closed"); });
  ad->show();
  ads.clickScreen();
  // The close is refused at 4.9 seconds and accepted at 5.1; the refused try adds no closed event
  // to the list.
  engine.advance(4.9);
  EXPECT_FALSE(ads.closeScreen());
  engine.advance(0.2);
  EXPECT_TRUE(ads.closeScreen());
  EXPECT_EQ(events,
            (std::vector<std::string>{"opened", "impression", "paid 9000", "clicked", "closed"}));
}

TEST_F(ScriptedServiceTest, ShowsThatCannotOpenFailInsteadOfOpening) {
  // Both adverts are loaded up front, so each failure comes from show and not from loading.
  auto first = loadRewarded();
  auto second = loadRewarded();
  std::vector<int> failures;
  for (auto* ad : {first.get(), second.get()})
    ad->onFullScreenContentFailed.add([&](AdError e) { failures.push_back(e.code); });
  first->show({});
  second->show({});  // another advert is on screen
  engine.advance(15.1);
  ads.closeScreen();
  first->show({});  // already shown once
  EXPECT_EQ(failures,
            (std::vector<int>{AdErrorCode::kAnotherAdShowing, AdErrorCode::kAlreadyShown}));
  EXPECT_EQ(ads.screen(), nullptr);
}

TEST_F(ScriptedServiceTest, DestroyedHandleGetsNoEventsButItsAdvertStillPays) {
  auto ad = loadRewarded();
  int closed = 0, rewards = 0;
  ad->onFullScreenContentClosed.add([&] { ++closed; });
  ad->show([&](AdReward) { ++rewards; });
  // Destroying the handle silences its events, while the advert stays on screen and the reward
  // callback given to show still runs.
  ad.reset();
  ASSERT_NE(ads.screen(), nullptr);
  ads.watchToEnd();
  EXPECT_TRUE(ads.closeScreen());
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(closed, 0);
}

TEST_F(ScriptedServiceTest, AnswersForAServiceThatIsGoneAreDropped) {
  // A separate engine is used because it has to be destroyed in mid-test.
  auto engine2 = std::make_unique<Engine>();
  auto& ads2 = engine2->addSystem(std::make_unique<ScriptedAdService>(*engine2));
  ads2.initialize({});
  // The switch queues the answer for a next frame that never comes.
  ads2.setRaiseAdEventsOnMainThread(true);
  bool answered = false;
  RewardedAd::load(ads2, "r", AdRequest{},
                   [&](std::unique_ptr<RewardedAd>, std::optional<AdError>) { answered = true; });
  ads2.answer(AdFormat::Rewarded);
  engine2.reset();  // the queued answer dies with the engine, unrun
  EXPECT_FALSE(answered);
}

TEST_F(ScriptedServiceTest, BannerShowsFromItsFirstAdvertUntilHidden) {
  BannerView banner(ads, "b", AdSize::standardBanner(), AdPosition::Top);
  int loaded = 0, failed = 0;
  banner.onBannerAdLoaded.add([&] { ++loaded; });
  banner.onBannerAdLoadFailed.add([&](AdError) { ++failed; });
  banner.loadAd(AdRequest{});
  EXPECT_FALSE(banner.isVisible());
  ads.answer(AdFormat::Banner);
  EXPECT_TRUE(banner.isVisible());
  // Hidden here, the banner must stay so through the failed refresh and come back with its old
  // advert on show.
  banner.hide();
  banner.loadAd(AdRequest{});
  ads.answer(AdFormat::Banner, ScriptedAdService::networkError());
  EXPECT_FALSE(banner.isVisible());
  banner.show();
  EXPECT_TRUE(banner.isVisible()) << "a failed refresh keeps the advert it had";
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(failed, 1);
  // This load is still waiting when the banner is destroyed, so its answer must reach no handler
  // and loaded stays 1.
  banner.loadAd(AdRequest{});
  banner.destroy();
  ads.answer(AdFormat::Banner);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(ads.bannersAlive(), 0);
}

TEST(SimulatedServiceTest, LoadsWaitForTheStartThenTakeTheirLatency) {
  Engine engine;
  SimulatedAdOptions options;
  options.sceneCovers = false;
  options.startSeconds = 0.5;
  options.minLatency = 1;
  options.maxLatency = 2;
  options.fillRate = 1;
  auto& ads = engine.addSystem(std::make_unique<SimulatedAdService>(engine, options));
  int filled = 0;
  bool started = false;
  auto onLoad = [&](std::unique_ptr<RewardedAd> ad, std::optional<AdError>) { filled += !!ad; };
  // Requested before initialize, so the latency runs from the start at 0.5 seconds and the answer
  // is due between 1.5 and 2.5.
  RewardedAd::load(ads, "r", AdRequest{}, onLoad);
  ads.initialize([&] { started = true; });
  engine.advance(0.45);
  EXPECT_FALSE(started);
  engine.advance(0.1);
  EXPECT_TRUE(started);
  // Total time is now 1.45 seconds, just short of the earliest answer; the next step brings it to
  // 2.65, past the latest.
  engine.advance(0.9);
  EXPECT_EQ(filled, 0);
  engine.advance(1.2);
  EXPECT_EQ(filled, 1);
}

TEST(SimulatedServiceTest, FillRateAndInjectedErrorsDecideTheOutcome) {
  struct Case {
    double fillRate;
    std::string injected;
    int expectedFilled;
    std::string expectedError;
  };
  // An injected error beats even a full fill rate: the third case fills none of 20 and reports
  // code 2 with the given text, where a missed fill reports code 3.
  for (const Case& c :
       {Case{1, "", 20, ""}, Case{0, "", 0, "Code: 3, Message: No fill., Domain: lumora.ads"},
        Case{1, "Offline.", 0, "Code: 2, Message: Offline., Domain: lumora.ads"}}) {
    SCOPED_TRACE(c.fillRate);
    Engine engine;
    SimulatedAdOptions options;
    options.sceneCovers = false;
    options.startSeconds = 0;
    options.fillRate = c.fillRate;
    options.injectedError = c.injected;
    auto& ads = engine.addSystem(std::make_unique<SimulatedAdService>(engine, options));
    ads.initialize({});
    int filled = 0;
    std::string lastError;
    for (int i = 0; i < 20; ++i)
      InterstitialAd::load(ads, "i", AdRequest{},
                           [&](std::unique_ptr<InterstitialAd> ad, std::optional<AdError> e) {
                             filled += !!ad;
                             if (e) lastError = e->toString();
                           });
    engine.advance(2);
    EXPECT_EQ(filled, c.expectedFilled);
    EXPECT_EQ(lastError, c.expectedError);
  }
}

TEST(SimulatedServiceTest, PartialFillRateFillsSomeLoads) {
  EngineOptions engineOptions;
  // A fixed seed makes the random draws repeat from run to run.
  engineOptions.seed = 7;
  Engine engine(engineOptions);
  SimulatedAdOptions options;
  options.sceneCovers = false;
  options.startSeconds = 0;
  options.fillRate = 0.5;
  auto& ads = engine.addSystem(std::make_unique<SimulatedAdService>(engine, options));
  ads.initialize({});
  int filled = 0, answered = 0;
  for (int i = 0; i < 200; ++i)
    RewardedAd::load(ads, "r", AdRequest{},
                     [&](std::unique_ptr<RewardedAd> ad, std::optional<AdError>) {
                       filled += !!ad;
                       ++answered;
                     });
  engine.advance(2);
  EXPECT_EQ(answered, 200);
  // At a rate of 0.5 about 100 of 200 fill, with a standard deviation near 7, so 60 and 140 leave
  // more than five deviations on each side.
  EXPECT_GT(filled, 60);
  EXPECT_LT(filled, 140);
}

}  // namespace
}  // namespace lumora
