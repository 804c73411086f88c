#include "platform/ads/scene_ad_presenter.h"
#include "ui_fixture.h"

namespace lumora::testing {
namespace {

using SafeAreaTest = UiTest;

// A screen's root panel with a top bar along the canvas's top edge.
void screenWithTopBar(Scene& s, bool scaleContent) {
  SceneObject& root = ui::fill(s, nullptr, "Root");
  root.addComponent<SafeArea>().scaleContent = scaleContent;
  root.addComponent<Image>().color = Color::black();
  Button& bar = ui::button(s, &root, "TopBar", {0, 480}, {1920, 120}, "Menu");
  bar.object().getComponent<UiRect>()->setAnchors({0.5f, 1}, {0.5f, 1});
  bar.object().transform().setLocalPosition({0, -60, 0});
}

// The canvas rectangle of a laid-out object (axis-aligned here).
std::pair<Vec2, Vec2> canvasRect(UiSystem& ui, const std::string& name, Engine& engine) {
  const UiNode* n = ui.node(*engine.findObject(name));
  if (!n) return {};
  return {n->toCanvas.apply(n->min), n->toCanvas.apply(n->max)};
}

TEST_F(SafeAreaTest, TheRootPanelKeepsItsContentClearOfTheTopInset) {
  for (bool scale : {true, false}) {
    SCOPED_TRACE(scale ? "scaled" : "shrunk");
    int presses = 0;
    build([&](Scene& s) { screenWithTopBar(s, scale); });
    find<Button>("TopBar").onPress.add([&] { ++presses; });
    EXPECT_FLOAT_EQ(canvasRect(*ui, "TopBar", engine).second.y, 1080);

    ui->setTopInset(80);
    engine.frame(1.0 / 60);
    auto [barMin, barMax] = canvasRect(*ui, "TopBar", engine);
    EXPECT_NEAR(barMax.y, 1000, 1e-3);
    EXPECT_NEAR(barMin.y, scale ? 1000 - 120 * (1000.0f / 1080) : 880, 1e-3);
    auto [rootMin, rootMax] = canvasRect(*ui, "Root", engine);
    EXPECT_EQ(rootMax.y, 1080);  // the panel's own picture still fills the screen
    EXPECT_EQ(rootMin.x, 0);
    tapAt({960, 1040});  // under the banner: not the bar
    EXPECT_EQ(presses, 0);
    tapAt({960, 960});
    EXPECT_EQ(presses, 1);

    ui->setTopInset(0);
    engine.frame(1.0 / 60);
    EXPECT_FLOAT_EQ(canvasRect(*ui, "TopBar", engine).second.y, 1080);
  }
}

TEST_F(SafeAreaTest, ATopBannerSetsTheInsetWhileItIsShown) {
  SceneAdPresenter presenter(engine);
  auto bottom = presenter.openStrip(AdSize::standardBanner(), AdPosition::Bottom, "b");
  bottom->setShown(true);
  EXPECT_EQ(ui->topInset(), 0);
  auto top = presenter.openStrip(AdSize::standardBanner(), AdPosition::Top, "t");
  top->setShown(true);
  EXPECT_NEAR(ui->topInset(), 50 * 1080.0f / 720, 1e-3);  // the strip's height on the canvas
  top->setShown(false);
  EXPECT_EQ(ui->topInset(), 0);
  top->setShown(true);
  top.reset();  // a banner destroyed while shown gives the room back
  EXPECT_EQ(ui->topInset(), 0);
}

}  // namespace
}  // namespace lumora::testing
