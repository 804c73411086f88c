#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "engine/render/presentation.h"
#include "engine/render/render_system.h"
#include "platform/ads/simulated_ad_service.h"
#include "scenes/build_table.h"

namespace lumora {
namespace {

// A rewarded advert drawn over a busy scene: the picture is kept in the build
// folder so that a person can look at it.
TEST(AdCoverPicture, RewardedAdvertCoversTheScene) {
  EngineOptions eo;
  eo.logLevel = LogLevel::Off;
  Engine engine(eo);
  PresentationOptions po;
  po.assetDir = LUMORA_ASSET_DIR;
  std::string error;
  ASSERT_TRUE(installPresentation(engine, po, error)) << error;
  registerScenes(engine.buildTable());
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));

  SimulatedAdOptions options;
  options.startSeconds = 0;
  options.fillRate = 1;
  auto& ads = engine.addSystem(std::make_unique<SimulatedAdService>(engine, options));
  ads.initialize({});
  std::unique_ptr<RewardedAd> ad;
  RewardedAd::load(
      ads, "test-rewarded", AdRequest{},
      [&](std::unique_ptr<RewardedAd> a, std::optional<AdError>) { ad = std::move(a); });
  engine.advance(2);
  ASSERT_TRUE(ad);
  ad->show([](AdReward) {});
  engine.advance(3);

  std::filesystem::create_directories(LUMORA_SCREENSHOT_DIR);
  std::string path = std::string(LUMORA_SCREENSHOT_DIR) + "/rewarded-advert.png";
  ASSERT_TRUE(engine.system<RenderSystem>()->saveScreenshot(path, error)) << error;

  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(shot, nullptr);
  auto pixel = [&](int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(shot->pixels) + y * shot->pitch + x * 4;
    return SDL_Color{p[0], p[1], p[2], p[3]};
  };
  // Where the demo's blue Spin button was, the dark cover shows now.
  SDL_Color under = pixel(150, 133);
  EXPECT_LT(under.r + under.g + under.b, 150)
      << int(under.r) << "," << int(under.g) << "," << int(under.b);
  SDL_FreeSurface(shot);
}

}  // namespace
}  // namespace lumora
