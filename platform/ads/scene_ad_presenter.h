#pragma once

#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ui/widgets.h"
#include "platform/ads/ad_presenter.h"

namespace lumora {

class Engine;

// The cover of a full-screen advert, drawn with widgets over everything:
// the root "AdCover" holds "Panel" (the whole canvas; a tap on it clicks the
// advert) and on it "Headline", "Countdown" and "Close" (shown once closing
// is offered). The back key closes too, when closing is offered.
class AdCoverView : public Component {
 public:
  AdFormat format = AdFormat::Interstitial;
  std::string headline;
  std::string countdownText;
  std::string closeText;
  bool closeShown = false;
  Ref<TextLabel> countdownLabel;
  Ref<TextLabel> closeLabel;
  Ref<SceneObject> closeButton;

  void show(const AdCoverState& state);
  void onFrame() override;
};

// A banner's strip across the top (or bottom) of the canvas, the advert's
// headline in its middle. The root object is "AdBanner".
class AdBannerView : public Component {
 public:
  std::string headline;
  Ref<TextLabel> headlineLabel;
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
