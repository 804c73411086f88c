/*
 * Builds adverts out of widgets in the engine's persistent scene and hands back an object that
 * owns what was built. A full-screen cover is driven from outside: its state goes through
 * SceneCover to AdCoverView::show, which turns it into texts and the visibility of the close
 * button. Presses and the back key go the other way, to the AdService looked up in the engine at
 * that moment. A banner strip raises its own tapped signal instead, and while a top strip is shown
 * it also reserves space in the UI's top inset. Destroying the returned cover or strip removes its
 * objects.
 */
#include "platform/ads/scene_ad_presenter.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"
#include "platform/ads/ad_service.h"

namespace lumora {

namespace {

// The canvas is 1920×1080 with y up; a banner's pixel height is given in
// window pixels of the 720-line reference window.
constexpr float kCanvasWidth = 1920, kCanvasHeight = 1080;
// 1080 / 720 = 1.5, so a banner 50 window pixels high takes 75 canvas units.
constexpr float kCanvasPerWindowPixel = kCanvasHeight / 720.0f;

// Ties the cover's scene objects to the lifetime of this handle. Both references are tested before
// use, so an object that has gone first makes the call do nothing.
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
  SceneStrip(Engine& engine, SceneObject& root, AdBannerView& view, Button& creative,
             float topInset)
      : engine_(engine), root_(root), view_(view), creative_(creative), topInset_(topInset) {
    creative.onPress.add([this] { tapped.raise(); });
  }
  ~SceneStrip() override {
    // The button outlives this strip until the end of the frame.
    if (creative_) creative_->onPress.removeAll();
    if (root_) root_->destroy();
    // Gives the top inset back even when the strip is destroyed while still shown.
    coverTop(false);
  }
  void setShown(bool shown) override {
    if (root_) root_->setShown(shown);
    coverTop(shown);
  }
  void setContent(const std::string& headline) override {
    // Without a view there is nothing to fill; without a label only the view's own copy of the
    // text changes.
    if (!view_) return;
    view_->headline = headline;
    if (view_->headlineLabel) view_->headlineLabel->setText(headline);
  }

 private:
  // A strip along the top tells the screens' safe areas to keep clear of it.
  void coverTop(bool shown) {
    // A bottom strip carries an inset of 0 and returns here, so that it never resets the inset a
    // top strip has set.
    if (topInset_ <= 0) return;
    if (UiSystem* ui = engine_.system<UiSystem>()) ui->setTopInset(shown ? topInset_ : 0);
  }

  Engine& engine_;
  Ref<SceneObject> root_;
  Ref<AdBannerView> view_;
  Ref<Button> creative_;
  float topInset_;
};

}  // namespace

void AdCoverView::show(const AdCoverState& state) {
  closeShown = state.closeOffered;
  // Rounded up, so 0 is reached only when the time has really run out: 4.2 s left reads 5, and 0.3
  // s still reads 1.
  int left = static_cast<int>(std::ceil(state.secondsLeft));
  // For a rewarded advert the close text warns as long as the reward is not earned: with 14.2 s
  // left and watched false, the texts are "Reward in 15 s" and "✕ Close without reward". Here
  // watched decides, not the seconds left.
  if (format == AdFormat::Rewarded) {
    countdownText = state.watched ? "Reward earned" : fmt::format("Reward in {} s", left);
    closeText = state.watched ? "✕ Close" : "✕ Close without reward";
  } else {
    countdownText = left > 0 ? fmt::format("{} s", left) : "";
    closeText = "✕ Close";
  }
  // The texts stay in the view's fields as well, so they are right even when a label was never
  // attached.
  if (countdownLabel) countdownLabel->setText(countdownText);
  if (closeLabel) closeLabel->setText(closeText);
  if (closeButton) closeButton->setShown(closeShown);
}

void AdCoverView::onFrame() {
  AdService* service = engine().system<AdService>();
  // The back key obeys the same closeShown flag as the button, so it cannot end an advert before
  // closing is offered.
  if (service && closeShown && engine().input().backPressed()) service->closeScreen();
}

std::unique_ptr<AdCover> SceneAdPresenter::openCover(const AdCoverContent& content) {
  // The persistent scene draws above the loaded one and survives the scene
  // reload a reward causes; the full-canvas panel takes every press.
  Scene& scene = engine_.persistentScene();
  Engine::Construction construction(engine_);
  SceneObject& root = ui::fill(scene, nullptr, "AdCover");
  root.addComponent<ScreenCover>();
  auto& view = root.addComponent<AdCoverView>();
  view.format = content.format;
  view.headline = content.headline;

  Button& panel = ui::button(scene, &root, "Panel", {0, 0}, {kCanvasWidth, kCanvasHeight}, "",
                             Color::rgba8(16, 18, 40, 250));
  // The handler reaches the engine through this presenter, so the presenter must outlive the
  // cover's buttons. The same holds for the close button below.
  panel.onPress.add([this] {
    if (AdService* service = engine_.system<AdService>()) service->clickScreen();
  });
  // Everything else lies on the panel, so a tap on a label still clicks it.
  SceneObject* face = &panel.object();
  ui::label(scene, face, "Headline", {0, 60}, {1600, 160}, content.headline, 72);
  ui::label(scene, face, "Advertiser", {0, -80}, {1600, 80}, "Advertisement", 36,
            Color::rgba8(170, 180, 220));
  view.countdownLabel = ui::label(scene, face, "Countdown", {-640, 470}, {560, 80}, "", 40,
                                  Color::rgba8(255, 210, 90));
  Button& close =
      ui::button(scene, face, "Close", {640, 470}, {600, 90}, "✕ Close", Color::rgba8(200, 60, 60));
  close.onPress.add([this] {
    if (AdService* service = engine_.system<AdService>()) service->closeScreen();
  });
  // The object is kept rather than the Button, because show() hides and shows the button as a
  // whole.
  view.closeButton = close.object();
  if (SceneObject* label = close.object().findChild("Label"))
    view.closeLabel = label->getComponent<TextLabel>();
  // Starts hidden to match closeShown, which is false until an update offers closing.
  close.object().setShown(false);
  return std::make_unique<SceneCover>(root, view);
}

std::unique_ptr<AdStrip> SceneAdPresenter::openStrip(AdSize size, AdPosition position,
                                                     const std::string& unitId) {
  Scene& scene = engine_.persistentScene();
  Engine::Construction construction(engine_);
  SceneObject& root = ui::fill(scene, nullptr, "AdBanner");
  auto& view = root.addComponent<AdBannerView>();
  // The unit id stands in as the headline until setContent brings the advert's own.
  view.headline = unitId;
  float h = static_cast<float>(size.height) * kCanvasPerWindowPixel;
  // Positions are offsets from the canvas centre. For a height of 75, y is (1080 - 75) / 2 =
  // 502.5, so a top strip reaches 502.5 + 37.5 = 540, exactly the upper edge; the bottom one is
  // its mirror image.
  float y = (kCanvasHeight - h) / 2 * (position == AdPosition::Top ? 1 : -1);
  ui::panel(scene, &root, "Strip", {0, y}, {kCanvasWidth, h}, Color::rgba8(235, 235, 245));
  float w = static_cast<float>(size.width) * kCanvasPerWindowPixel;
  // Only this middle part reports taps, 480 units wide for a 320 pixel banner; the bar behind it
  // spans the full canvas width.
  Button& creative =
      ui::button(scene, &root, "Creative", {0, y}, {w, h}, "", Color::rgba8(60, 150, 90));
  view.headlineLabel = ui::label(scene, &creative.object(), "Headline", {0, 0}, {w, h}, unitId,
                                 h * 0.45f, Color::white());
  // Hidden until setShown(true), which is also the first moment the top inset is set.
  root.setShown(false);
  return std::make_unique<SceneStrip>(engine_, root, view, creative,
                                      position == AdPosition::Top ? h : 0);
}

}  // namespace lumora
