/*
 * Shows a simulated rewarded advert and a banner as scene objects, then checks what the player
 * sees and is paid. The fixture waits for one advert to load into `ad`; showing it puts up an
 * AdCover object whose countdown moves on with the engine's time. Taps go through `ui` and the
 * Escape key through the engine's input, while `rewards` counts the payouts reported to the
 * callback given to show.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/ui/ui_system.h"
#include "platform/ads/scene_ad_presenter.h"
#include "platform/ads/simulated_ad_service.h"

namespace lumora {
namespace {

// The cover and the banner strip as scene objects, driven through input the
// way the player drives them.
class SceneCoverTest : public ::testing::Test {
 protected:
  SceneCoverTest() {
    engine.setScreenSize({1280, 720});
    ui = &engine.addSystem(std::make_unique<UiSystem>(engine));
    engine.buildTable().add(0, "Game_Lobby", [](Scene& s) { s.createObject("Lobby"); });
    engine.loadSceneNow(0);
    SimulatedAdOptions options;
    options.startSeconds = 0;
    options.fillRate = 1;
    options.rewardedSeconds = 10;
    ads = &engine.addSystem(std::make_unique<SimulatedAdService>(engine, options));
    ads->initialize({});
    RewardedAd::load(
        *ads, "test-rewarded", AdRequest{},
        [this](std::unique_ptr<RewardedAd> a, std::optional<AdError>) { ad = std::move(a); });
    // The load answers through the callback above, so the engine has to run before `ad` holds
    // anything.
    engine.advance(2);
  }
  AdCoverView* cover() const {
    SceneObject* root = engine.findObject("AdCover");
    return root ? root->getComponent<AdCoverView>() : nullptr;
  }
  // Taps through the widgets' routing, as a player's finger would.
  bool tap(const char* objectName) {
    bool reached = ui->tap(objectName);
    engine.frame(1.0 / 60.0);
    return reached;
  }

  Engine engine;
  UiSystem* ui = nullptr;
  SimulatedAdService* ads = nullptr;
  // Declared after the engine, so it is destroyed first, while the service it was loaded from
  // still exists.
  std::unique_ptr<RewardedAd> ad;
  int rewards = 0;
};

TEST_F(SceneCoverTest, CoverCountsDownSurvivesASceneLoadAndClosesWithItsControl) {
  ASSERT_TRUE(ad);
  int clicks = 0;
  ad->onClicked.add([&] { ++clicks; });
  ad->show([this](AdReward) { ++rewards; });
  AdCoverView* view = cover();
  ASSERT_NE(view, nullptr);
  for (const char* part : {"Panel", "Panel/Headline", "Panel/Countdown", "Panel/Close"})
    EXPECT_NE(view->object().findChild(part), nullptr) << part;
  EXPECT_EQ(view->countdownText, "Reward in 10 s");
  EXPECT_TRUE(view->closeButton->shownSelf());  // a rewarded advert may be left at once
  EXPECT_TRUE(tap("Panel"));
  EXPECT_EQ(clicks, 1);
  engine.loadSceneNow(0);
  engine.advance(4);
  ASSERT_EQ(cover(), view);
  // The tap's frame and these 4 s leave about 5.98 s of the 10, and the text rounds up to 6.
  // Finding the same view pointer shows that the scene load did not rebuild the cover.
  EXPECT_EQ(view->countdownText, "Reward in 6 s");
  EXPECT_EQ(view->closeText, "✕ Close without reward");

  engine.advance(6.1);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(view->countdownText, "Reward earned");
  EXPECT_EQ(view->countdownLabel->text, "Reward earned");
  EXPECT_TRUE(tap("Close"));
  EXPECT_EQ(ads->screen(), nullptr);
  EXPECT_EQ(cover(), nullptr);
  // Still 1: closing the cover does not count as a click on the advert.
  EXPECT_EQ(clicks, 1);
}

TEST_F(SceneCoverTest, BackKeyClosesTheCoverEarlyForNoReward) {
  ad->show([this](AdReward) { ++rewards; });
  engine.advance(1);
  engine.input().pressKey(Key::Escape);
  engine.frame(1.0 / 60.0);
  EXPECT_EQ(cover(), nullptr);
  // Runs well past the 10 s the reward takes, so a countdown that outlived the cover would show up
  // as a payout.
  engine.advance(12);
  EXPECT_EQ(rewards, 0);
}

TEST_F(SceneCoverTest, BannerStripLiesAcrossTheTopWhileShown) {
  BannerView banner(*ads, "test-banner", AdSize::standardBanner(), AdPosition::Top);
  banner.loadAd(AdRequest{});
  engine.advance(2);
  SceneObject* strip = engine.persistentScene().findShown("AdBanner");
  ASSERT_NE(strip, nullptr);
  auto* view = strip->getComponent<AdBannerView>();
  EXPECT_EQ(view->headlineLabel->text, view->headline);
  int clicks = 0;
  banner.onClicked.add([&] { ++clicks; });
  EXPECT_TRUE(tap("Creative"));
  EXPECT_EQ(clicks, 1);
  // The strip lies against the top edge of the canvas, across its width.
  Vec3 at = strip->findChild("Strip")->transform().localPosition();
  // The strip is 50 * 1.5 = 75 high, so its centre lies 37.5 below the canvas top at 540, at
  // 502.5.
  EXPECT_FLOAT_EQ(at.y + 50 * 1.5f / 2, 540);
  banner.hide();
  EXPECT_EQ(engine.persistentScene().findShown("AdBanner"), nullptr);
  banner.destroy();
  engine.frame(0.01);
  EXPECT_TRUE(engine.persistentScene().roots().empty());
}

}  // namespace
}  // namespace lumora
