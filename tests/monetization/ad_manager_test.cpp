/*
 * Runs the advert managers in a real engine against a scripted advert service and checks which
 * loads, payments, scene reloads and log lines follow. launch() loads the start-up scene, whose
 * managers ask for adverts at once, so settings that affect those requests must be made before it.
 * A test then answers a load, shows the advert, and moves it on by advancing time, watching it to
 * the end or closing it. Results reach the managers on a later frame, which is why step() or
 * advance() stands between an event and its checks.
 */
#include <gtest/gtest.h>

#include "advert_fixture.h"

namespace lumora::testing {
namespace {

using AdManagerTest = AdvertFixture;

TEST_F(AdManagerTest, LoadsAskedForBeforeTheServiceHasStartedGoOutOnceItHas) {
  ads->holdStart = true;
  launch();
  // loads() counts requests as the manager makes them, while pendingLoads() counts those waiting
  // in the service for an answer. Before the service has started the first is 1 and the second 0,
  // and the held request must go out without being counted again.
  EXPECT_EQ(loads(AdFormat::Banner), 1);
  EXPECT_EQ(loads(AdFormat::Rewarded), 1);
  EXPECT_EQ(ads->pendingLoads(AdFormat::Rewarded), 0);
  EXPECT_TRUE(lines("Loading the rewarded ad.") == 1 && lines("HOAAAA") == 1);

  ads->completeStart();
  step();
  EXPECT_EQ(ads->pendingLoads(AdFormat::Banner), 1);
  EXPECT_EQ(ads->pendingLoads(AdFormat::Rewarded), 1);
  EXPECT_EQ(ads->pendingLoads(AdFormat::AppOpen), 1);
  EXPECT_EQ(*ads->pendingUnitId(AdFormat::Rewarded), "lumora-rewarded");

  // The interstitial is requested five seconds after launch, so the extra 0.1 s steps past its
  // timer.
  engine.advance(5.1);
  EXPECT_EQ(loads(AdFormat::Interstitial), 1);
}

TEST_F(AdManagerTest, TestAdsReplaceTheProductionUnits) {
  engine.settings().useTestAds = true;
  launch();
  EXPECT_EQ(*ads->pendingUnitId(AdFormat::Rewarded), "test-rewarded");
  EXPECT_EQ(*ads->pendingUnitId(AdFormat::Banner), "test-banner");
  EXPECT_EQ(*ads->pendingUnitId(AdFormat::AppOpen), "test-app-open");
}

TEST_F(AdManagerTest, RewardedShowRequestsWithNothingLoadedStartOneLoadAtATime) {
  launch();
  // The load begun at launch is still waiting, so these two requests warn but add no load.
  manager->ShowRewardedAd();
  manager->ShowRewardedAd();
  EXPECT_EQ(loads(AdFormat::Rewarded), 1);
  EXPECT_EQ(logs.count(LogLevel::Warning), 2);
  EXPECT_TRUE(
      logs.contains(LogLevel::Warning, "Rewarded ad is not ready. Please wait for it to load."));

  // A failed load is not retried on its own; the next request loads again.
  ASSERT_TRUE(ads->answer(AdFormat::Rewarded, ScriptedAdService::noFill()));
  step();
  EXPECT_TRUE(logs.contains(LogLevel::Error,
                            "Rewarded ad failed to load: Code: 3, Message: No "
                            "fill., Domain: lumora.ads"));
  engine.advance(30);
  EXPECT_EQ(loads(AdFormat::Rewarded), 1);
  // After the failure no load is waiting, so the first call starts one and the second finds it
  // under way, which gives 2 and not 3.
  manager->ShowRewardedAd();
  manager->ShowRewardedAd();
  EXPECT_EQ(loads(AdFormat::Rewarded), 2);
}

class RewardTest : public AdvertFixture {
 protected:
  void watchInLobby(bool missions) {
    // The lobby builder reads this flag while the scene loads, so it must be set before scene 1 is
    // loaded.
    lobbyHasMissions = missions;
    launch();
    ASSERT_TRUE(engine.loadSceneNow(1));
    engine.prefs().setInt("Credit", 1200);
    fill(AdFormat::Rewarded);
    ASSERT_TRUE(logs.contains("Rewarded ad successfully loaded."));
    manager->ShowRewardedAd();
    step();
    ASSERT_TRUE(ads->screen() && ads->screen()->format == AdFormat::Rewarded);
    // Taken once the advert is on screen, so a later difference counts only the reloads caused by
    // the reward or the close.
    buildsBefore = lobbyBuilds;
  }
  // As a member of the derived class it is built after the engine and destroyed before it, so the
  // engine it refers to is alive when the file-backed store is put in and taken out again.
  SavedPrefs saved{engine};
  int buildsBefore = 0;
};

TEST_F(RewardTest, RewardWithoutTheMissionsPanelPaysNothingButReloadsTheScene) {
  watchInLobby(false);
  // Long enough for the reward to be earned with the advert still open. There is no mission to
  // credit, so the balance stays at 1200, but the lobby is built again all the same.
  engine.advance(15.1);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1200);
  EXPECT_EQ(lobbyBuilds, buildsBefore + 1);
  EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");
  EXPECT_TRUE(logs.contains("Rewarded ad rewarded the user. Type: coins, amount: 10"));
}

TEST_F(RewardTest, RewardWithTheMissionsPanelPays5000CountsTheAdvertAndReloads) {
  watchInLobby(true);
  ads->watchToEnd();
  // These counters live in the fixture and not in the lobby's components, so they keep their
  // values when the reward rebuilds the scene.
  EXPECT_EQ(adsWatched, 0) << "the reward arrives on the main thread, at the next frame";
  step();
  // 1200 plus 5000. The next check opens the preference file anew, so it fails if the sum was only
  // held in memory.
  EXPECT_EQ(engine.prefs().getInt("Credit"), 6200);
  EXPECT_EQ(saved.savedInt("Credit"), 6200) << "paid coins are saved at once";
  EXPECT_EQ(adsWatched, 1);
  EXPECT_EQ(conversions, 1);
  EXPECT_EQ(lobbyBuilds, buildsBefore + 1);
  // The advert stays on screen after its reward, and the extra time must not pay a second time.
  engine.advance(20);
  EXPECT_EQ(adsWatched, 1);

  // The cover outlives the reload; closing it reloads the advert only.
  ASSERT_NE(ads->screen(), nullptr);
  EXPECT_TRUE(ads->closeScreen());
  step();
  EXPECT_EQ(loads(AdFormat::Rewarded), 2);
  EXPECT_EQ(lines("Rewarded Ad full screen content closed."), 1);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 6200);
  EXPECT_EQ(lobbyBuilds, buildsBefore + 1);
}

TEST_F(RewardTest, ClosingBeforeTheEndPaysNothingAndReloadsOnlyTheAdvert) {
  watchInLobby(true);
  // Three seconds is before the reward is earned, though the advert can already be closed. The 20
  // s after it would bring out a late payment or reload.
  engine.advance(3);
  EXPECT_TRUE(ads->closeScreen());
  engine.advance(20);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1200);
  EXPECT_EQ(lobbyBuilds, buildsBefore);
  EXPECT_FALSE(logs.contains("Rewarded ad rewarded the user. Type: coins, amount: 10"));
  EXPECT_EQ(loads(AdFormat::Rewarded), 2);
  for (const char* line :
       {"Rewarded ad full screen content opened.", "Rewarded ad recorded an impression.",
        "Rewarded ad paid 9000 USD.", "Rewarded ad full screen content closed."})
    EXPECT_EQ(lines(line), 1) << line;
}

TEST_F(RewardTest, ABalanceAtTheTopOfTheRangeDoesNotWrap) {
  watchInLobby(true);
  // Adding 5000 would give 2147488000, above the largest 32-bit value, so the sum is held at
  // 2147483647 both in memory and in the file.
  engine.prefs().setInt("Credit", 2147483000);
  ads->watchToEnd();
  step();
  EXPECT_EQ(engine.prefs().getInt("Credit"), 2147483647);
  EXPECT_EQ(saved.savedInt("Credit"), 2147483647);
}

TEST_F(AdManagerTest, RatingMarkerIsWrittenOnceAfter50SecondsOfAFreshRun) {
  struct Case {
    int stored;
    int expectedLines;
    bool expectRatingCall;
  };
  for (Case c : {Case{0, 1, false}, Case{1, 0, true}}) {
    SCOPED_TRACE(c.stored);
    // Each case has its own engine, so the 50 seconds count from a fresh start and the stored
    // marker is in place before the managers are built.
    Engine e;
    LogCapture log(e.log());
    e.addSystem(std::make_unique<ScriptedAdService>(e));
    e.buildTable().add(0, "Startup", [](Scene& s) { addAdvertManagers(s); });
    e.prefs().setInt("ratingshow", c.stored);
    e.loadSceneNow(0);
    e.advance(49.5);
    EXPECT_EQ(e.prefs().getInt("ratingshow"), c.stored);
    // The total of 169.5 s leaves room for a repeated marker to show. A run that starts with the
    // marker at 1 logs nothing.
    e.advance(120);
    int n = 0;
    // The match is exact, including the space at the end of the text.
    for (const auto& l : log.lines()) n += l.text == "RATE MY APP WINDOW APPEARS ";
    EXPECT_EQ(n, c.expectedLines);
    EXPECT_EQ(e.prefs().getInt("ratingshow"), 1);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
  }
}

TEST_F(AdManagerTest, BannerIsCreatedAtTheTopAndFetchesANewAdvertEvery45Seconds) {
  launch();
  ASSERT_TRUE(manager->_bannerView);
  EXPECT_EQ(manager->_bannerView->position(), AdPosition::Top);
  EXPECT_EQ(manager->_bannerView->size().height, AdSize::standardBanner().height);
  fill(AdFormat::Banner);
  EXPECT_TRUE(manager->_bannerView->isVisible());

  manager->HideBannerAd();
  EXPECT_FALSE(manager->_bannerView->isVisible());
  manager->ShowBannerAd();
  // Showing takes effect after three seconds: the banner is still hidden at 2.9 s and visible at
  // 3.1 s.
  engine.advance(2.9);
  EXPECT_FALSE(manager->_bannerView->isVisible());
  engine.advance(0.2);
  EXPECT_TRUE(manager->_bannerView->isVisible());

  // With the 3.1 s already spent this reaches 44.9 s, just short of the refresh, and the next 0.2
  // s crosses it. The refresh timer is not restarted by hiding and showing the banner.
  engine.advance(45 - 3.2);
  EXPECT_EQ(loads(AdFormat::Banner), 1);
  engine.advance(0.2);
  EXPECT_EQ(loads(AdFormat::Banner), 2);
  engine.advance(45);
  EXPECT_EQ(loads(AdFormat::Banner), 3);

  // Creating a banner while one exists destroys the old one first, so there are never two alive
  // here.
  manager->CreateBannerView(AdPosition::Top);
  EXPECT_EQ(lines("Destroying banner view."), 1);
  EXPECT_EQ(ads->bannersAlive(), 1);
}

class InterstitialTest : public AdvertFixture {
 protected:
  void SetUp() override {
    // Brings the manager to the point where it holds a loaded interstitial: the request goes out
    // after five seconds and is then answered. The counts in the tests below therefore start at 1.
    launch();
    engine.advance(5.1);
    ASSERT_EQ(loads(AdFormat::Interstitial), 1);
    fill(AdFormat::Interstitial);
    ASSERT_TRUE(manager->_interstitialAd);
  }
};

TEST_F(InterstitialTest, ClosedInterstitialStartsExactlyOneNewLoad) {
  EXPECT_TRUE(lineStarting("Interstitial ad loaded with response : {ResponseId: sim-"));
  manager->ShowInterstitialAd();
  EXPECT_EQ(lines("Showing interstitial ad."), 1);
  step();
  EXPECT_FALSE(ads->closeScreen()) << "the close control waits 5 s";
  engine.advance(5);
  EXPECT_TRUE(ads->closeScreen());
  engine.advance(1);
  EXPECT_EQ(loads(AdFormat::Interstitial), 2);
  // The close is logged by two handlers whose lines differ only in the case of one letter. Both
  // must run, but only one may start the new load.
  EXPECT_EQ(lines("Interstitial ad full screen content closed."), 1);
  EXPECT_EQ(lines("Interstitial Ad full screen content closed."), 1);
  EXPECT_FALSE(manager->_interstitialAd);
}

TEST_F(InterstitialTest, FailureToOpenIsLoggedTwiceAndStartsOneNewLoad) {
  // Must be set before the show, which is what uses it up.
  ads->failNextShow(AdFormat::Interstitial, {0, "Boom."});
  manager->ShowInterstitialAd();
  step();
  EXPECT_EQ(loads(AdFormat::Interstitial), 2);
  // Both handlers log the failure, yet the load count rises by one. A load in each of them would
  // make it 3.
  EXPECT_EQ(logs.count(LogLevel::Error), 2);
  EXPECT_TRUE(logs.contains(LogLevel::Error,
                            "Interstitial ad failed to open full screen content with error : "
                            "Code: 0, Message: Boom., Domain: lumora.ads"));
}

TEST_F(InterstitialTest, NotReadyRequestLogsAnErrorAndLoadsWithoutAGuard) {
  // The first call uses up the loaded advert. Each later one finds nothing to show and starts
  // another load without looking for one under way, unlike the rewarded advert.
  manager->ShowInterstitialAd();
  manager->ShowInterstitialAd();  // the first is on screen: the second cannot show
  EXPECT_EQ(lines("Interstitial ad is not ready yet."), 1);
  EXPECT_EQ(loads(AdFormat::Interstitial), 2);
  manager->ShowInterstitialAd();
  EXPECT_EQ(loads(AdFormat::Interstitial), 3);
  // The advert on screen is unaffected by the loads started meanwhile.
  ASSERT_NE(ads->screen(), nullptr);
  engine.advance(6.1);
  EXPECT_TRUE(ads->closeScreen());
}

TEST_F(AdManagerTest, ASecondManagerDestroysItselfAndTheFirstSurvivesSceneLoads) {
  launch();
  ASSERT_TRUE(engine.loadSceneNow(1));
  // Loading the start-up scene again builds a second set of managers beside the first, which lived
  // through the lobby. The step after it lets the surplus ones finish being destroyed before they
  // are counted.
  ASSERT_TRUE(engine.loadSceneNow(0));
  step();
  EXPECT_EQ(AdManager::Instance.get(), manager);
  EXPECT_EQ(AppOpenAdManager::Instance.get(), appOpen);
  EXPECT_EQ(engine.findComponents<AdManager>().size(), 1u);
  // Still the load from launch: the second manager must give way before it asks for adverts of its
  // own.
  EXPECT_EQ(loads(AdFormat::Banner), 1);
  EXPECT_EQ(lines("HOAAAA"), 1);
}

TEST_F(AdManagerTest, AppEventsAreLogged) {
  launch();
  engine.lowMemory();
  engine.quit();
  step();
  EXPECT_TRUE(logs.contains("Application low memory."));
  EXPECT_TRUE(logs.contains("Application quitting."));
}

TEST_F(AdManagerTest, AdCallButtonsReachTheSharedManager) {
  launch();
  SceneObject& button = engine.createObject("WatchButton");
  button.addComponent<AdCall>();
  // The call is found by its name, as a button would make it, and is passed on to the shared
  // manager. No advert is loaded this soon after launch, so the "not ready" lines prove that it
  // arrived.
  EXPECT_TRUE(button.sendCall("Rewarded"));
  EXPECT_TRUE(
      logs.contains(LogLevel::Warning, "Rewarded ad is not ready. Please wait for it to load."));
  EXPECT_TRUE(button.sendCall("Interstitial"));
  EXPECT_EQ(lines("Interstitial ad is not ready yet."), 1);
}

}  // namespace
}  // namespace lumora::testing
