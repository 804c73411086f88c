#include "platform/ads/scene_ad_presenter.h"

#include <fmt/format.h>
#include <cmath>

#include "engine/engine.h"
#include "platform/ads/ad_service.h"

namespace lumora {

namespace {

SceneObject& child(SceneObject& parent, const char* name, const ScreenRect& at) {
  SceneObject& o = parent.engine().createObject(name, &parent);
  o.transform().setLocalPosition({at.x, at.y, 0});
  return o;
}

class SceneCover final : public AdCover {
 public:
  SceneCover(SceneObject& root, AdCoverView& view) : root_(root), view_(view) {}
  ~SceneCover() override {
    if (root_) root_->destroy();
  }
  void update(const AdCoverState& state) override {
    if (view_) view_->show(state);
  }

 private:
  Ref<SceneObject> root_;
  Ref<AdCoverView> view_;
};

class SceneStrip final : public AdStrip {
 public:
  SceneStrip(SceneObject& root, AdBannerView& view) : root_(root), view_(view) {}
  ~SceneStrip() override {
    if (root_) root_->destroy();
  }
  void setShown(bool shown) override {
    if (root_) root_->setShown(shown);
  }
  void setContent(const std::string& headline) override {
    if (view_) view_->headline = headline;
  }

 private:
  Ref<SceneObject> root_;
  Ref<AdBannerView> view_;
};

}  // namespace

void AdCoverView::show(const AdCoverState& state) {
  closeShown = state.closeOffered;
  int left = static_cast<int>(std::ceil(state.secondsLeft));
  if (format == AdFormat::Rewarded) {
    countdownText = state.watched ? "Reward earned" : fmt::format("Reward in {} s", left);
    closeText = state.watched ? "✕ Close" : "✕ Close without reward";
  } else {
    countdownText = left > 0 ? fmt::format("{} s", left) : "";
    closeText = "✕ Close";
  }
}

void AdCoverView::onFrame() {
  AdService* service = engine().system<AdService>();
  if (!service) return;
  const InputState& in = engine().input();
  if (in.backPressed() && closeShown) {
    service->closeScreen();
    return;
  }
  if (!in.pointerPressedThisFrame()) return;
  if (closeShown && closeButton.contains(in.pointer()))
    service->closeScreen();
  else if (panel.contains(in.pointer()))
    service->clickScreen();
}

std::unique_ptr<AdCover> SceneAdPresenter::openCover(const AdCoverContent& content) {
  Vec2 screen = engine_.screenSize();
  SceneObject& root = engine_.createObject("AdCover");
  engine_.keepAcrossScenes(root);
  auto& view = root.addComponent<AdCoverView>();
  view.format = content.format;
  view.headline = content.headline;
  view.panel = {0, 0, screen.x, screen.y};
  float side = std::max(48.0f, screen.y * 0.08f);
  view.closeButton = {screen.x - side * 1.5f, side * 0.5f, side, side};
  child(root, "Panel", view.panel);
  child(root, "Headline", {0, screen.y * 0.4f, screen.x, side});
  child(root, "Countdown", {side * 0.5f, side * 0.5f, side * 4, side});
  child(root, "Close", view.closeButton);
  return std::make_unique<SceneCover>(root, view);
}

std::unique_ptr<AdStrip> SceneAdPresenter::openStrip(AdSize size, AdPosition position,
                                                     const std::string& unitId) {
  Vec2 screen = engine_.screenSize();
  SceneObject& root = engine_.createObject("AdBanner");
  engine_.keepAcrossScenes(root);
  auto& view = root.addComponent<AdBannerView>();
  float h = static_cast<float>(size.height);
  float y = position == AdPosition::Top ? 0 : screen.y - h;
  view.strip = {0, y, screen.x, h};
  view.creative = {(screen.x - size.width) / 2, y, static_cast<float>(size.width), h};
  view.headline = unitId;
  child(root, "Strip", view.strip);
  child(root, "Creative", view.creative);
  root.setShown(false);
  return std::make_unique<SceneStrip>(root, view);
}

}  // namespace lumora
