#pragma once

#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "platform/ads/ad_presenter.h"

namespace lumora {

class Engine;

// A rectangle in screen pixels, origin at the top left.
struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(Vec2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
};

// The cover of a full-screen advert: the root object "AdCover" with the
// children "Panel" (the whole screen), "Headline", "Countdown" and "Close".
// It keeps what each child shows and turns the player's taps into the
// service's controls: the close control closes, a tap elsewhere clicks.
class AdCoverView : public Component {
 public:
  AdFormat format = AdFormat::Interstitial;
  ScreenRect panel;
  ScreenRect closeButton;
  std::string headline;
  std::string countdownText;
  std::string closeText;
  bool closeShown = false;

  void show(const AdCoverState& state);
  void onFrame() override;
};

// A banner's strip across the top (or bottom) of the screen, the advert's
// creative centred in it. The root object is "AdBanner".
class AdBannerView : public Component {
 public:
  ScreenRect strip;
  ScreenRect creative;
  std::string headline;
};

// Presents adverts as objects of the persistent scene, so that a scene load
// (the reward reloads the scene) leaves them on screen.
class SceneAdPresenter final : public AdPresenter {
 public:
  explicit SceneAdPresenter(Engine& engine) : engine_(engine) {}

  std::unique_ptr<AdCover> openCover(const AdCoverContent& content) override;
  std::unique_ptr<AdStrip> openStrip(AdSize size, AdPosition position,
                                     const std::string& unitId) override;

 private:
  Engine& engine_;
};

}  // namespace lumora
