/*
 * Checks where pointer input ends up and where rectangles are laid out. The tests build
 * overlapping, nested or scrolled objects, press at canvas positions or by object name, and count
 * which listeners ran. Routing rests on layout: a press goes to what lies on top at that point, so
 * anchors, scaling, scroll offset and clipping all decide who hears it. Canvas y grows upwards,
 * with the centre at (960, 540), and screenOf turns such points into window positions.
 */
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace lumora::testing {
namespace {

using RoutingTest = UiTest;

// Two buttons at the same place, "Top" drawn over "Below"; each case changes
// the top one (or what lies on it) and says who hears a press at the centre.
TEST_F(RoutingTest, PressGoesToTopmostReachableTarget) {
  // One variation of the two-button scene. The setup runs while the scene is being built, after
  // both buttons exist, so its changes are in place before the press.
  struct Case {
    const char* name;
    std::function<void(Scene&, SceneObject& top, SceneObject& root)> setup;
    const char* expected;  // "" for nobody
  };
  const std::vector<Case> cases = {
      {"topmost wins", [](Scene&, SceneObject&, SceneObject&) {}, "Top"},
      {"hidden top", [](Scene&, SceneObject& top, SceneObject&) { top.setShown(false); }, "Below"},
      {"non-interactable top blocks and hears nothing",
       [](Scene&, SceneObject& top, SceneObject&) {
         // The button still catches the press and swallows it, so Below must not hear it either.
         top.getComponent<Button>()->interactable = false;
       },
       ""},
      {"group that does not block lets the press through",
       [](Scene&, SceneObject& top, SceneObject&) {
         // Here the top button is transparent to presses, unlike in the interactable case further
         // down, where it stays in the way but does not react.
         top.addComponent<GroupAlpha>().blocksPresses = false;
       },
       "Below"},
      {"group with alpha 0 still takes presses",
       [](Scene&, SceneObject& top, SceneObject&) { top.addComponent<GroupAlpha>().alpha = 0; },
       "Top"},
      {"non-interactable group",
       [](Scene&, SceneObject& top, SceneObject&) {
         top.addComponent<GroupAlpha>().interactable = false;
       },
       ""},
      {"a plain panel over both blocks",
       [](Scene& s, SceneObject&, SceneObject& root) {
         // Added to the root last, so it lies over both buttons. It spans 200 units each side of
         // the centre and so covers the press at x = 100, and having no control it leaves the
         // press unheard.
         ui::panel(s, &root, "Cover", {0, 0}, {400, 400}, Color::black());
       },
       ""},
      {"a label on the top button passes the press to it",
       [](Scene& s, SceneObject& top, SceneObject&) {
         // A label has no control of its own, so the press is handed to the button it is a child
         // of.
         ui::label(s, &top, "Caption", {0, 0}, {200, 80}, "Go");
       },
       "Top"},
      {"a disabled button component",
       [](Scene&, SceneObject& top, SceneObject&) {
         top.getComponent<Button>()->setEnabled(false);
       },
       "" /* its image still covers Below */},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> heard;
    build([&](Scene& s) {
      SceneObject& root = ui::fill(s, nullptr, "Root");
      ui::button(s, &root, "Below", {100, 0}, {300, 120}, "Below").onPress.add([&] {
        heard.push_back("Below");
      });
      // Created after Below under the same parent, which puts it on top.
      Button& top = ui::button(s, &root, "Top", {100, 0}, {300, 120}, "Top");
      top.onPress.add([&] { heard.push_back("Top"); });
      c.setup(s, top.object(), root);
    });
    tapAt({960 + 100, 540});
    std::vector<std::string> expected;
    // An empty string adds nothing, so the expected list is empty and any listener that ran fails
    // the case.
    if (*c.expected) expected.push_back(c.expected);
    EXPECT_EQ(heard, expected);
  }
}

// Pressing A and releasing over B must trigger neither. Checking the sum catches a press wrongly
// credited to either button.
TEST_F(RoutingTest, PressNeedsDownAndUpOnTheSameTarget) {
  int a = 0, b = 0;
  build([&](Scene& s) {
    ui::button(s, nullptr, "A", {-300, 0}, {200, 100}, "A").onPress.add([&] { ++a; });
    ui::button(s, nullptr, "B", {300, 0}, {200, 100}, "B").onPress.add([&] { ++b; });
  });
  engine.input().pressPointer(screenOf({960 - 300, 540}));
  engine.frame(1.0 / 60);
  engine.input().releasePointer(screenOf({960 + 300, 540}));
  engine.frame(1.0 / 60);
  EXPECT_EQ(a + b, 0);
  tapAt({960, 900});  // over nothing
  EXPECT_EQ(a + b, 0);
  EXPECT_TRUE(tap("B"));
  EXPECT_EQ(b, 1);
  // An unknown name is reported as false.
  EXPECT_FALSE(tap("NoSuchObject"));
}

TEST_F(RoutingTest, LayoutFollowsAnchorsPivotScaleAndRotation) {
  build([&](Scene& s) {
    SceneObject& panel = ui::rect(s, nullptr, "Panel", {0, 0}, {800, 400});
    SceneObject& corner = ui::rect(s, &panel, "Corner", {10, -10}, {100, 50});
    // Anchors and pivot both sit at the top-left corner, so the position (10, -10) moves the
    // rectangle's own top-left corner 10 right and 10 down from the panel's.
    corner.getComponent<UiRect>()->setAnchors({0, 1}, {0, 1});
    corner.getComponent<UiRect>()->pivot = {0, 1};
    SceneObject& stretched = ui::fill(s, &panel, "Stretched");
    // For a stretched rectangle the size is added to the parent's: 800 - 40 = 760 wide and 400 -
    // 40 = 360 high.
    stretched.getComponent<UiRect>()->size = {-40, -40};
    SceneObject& turned = ui::rect(s, &panel, "Turned", {0, 0}, {200, 100});
    turned.transform().setLocalRotation({0, 0, 90});
    turned.transform().setLocalScale(2);
  });
  ui->layout();
  auto centre = [&](const char* name) { return *ui->screenCentre(*engine.findObject(name)); };
  // The panel is centred: canvas (560..1360, 340..740).
  EXPECT_EQ(centre("Panel"), screenOf({960, 540}));
  // Top-left corner of the panel, 10 right and 10 down, extending right/down.
  EXPECT_EQ(centre("Corner"), screenOf({560 + 10 + 50, 740 - 10 - 25}));
  EXPECT_EQ(engine.findObject("Stretched")->getComponent<UiRect>()->computedSize(),
            (Vec2{760, 360}));
  const UiNode* n = ui->node(*engine.findObject("Turned"));
  // Doubling (100, 50) gives (200, 100), and a quarter turn counter-clockwise makes that (-100,
  // 200) from the panel's centre.
  Vec2 corner = n->toCanvas.apply(n->max);  // local (100, 50) turned a quarter, doubled
  EXPECT_NEAR(corner.x, 960 - 100, 1e-3);
  EXPECT_NEAR(corner.y, 540 + 200, 1e-3);
}

TEST_F(RoutingTest, ScrollViewClampsWhenContentChangesAndClipsPresses) {
  int rowPresses = 0;
  build([&](Scene& s) {
    SceneObject& view = ui::rect(s, nullptr, "View", {0, 0}, {400, 400});
    view.addComponent<Image>();
    SceneObject& content = ui::rect(s, &view, "Content", {0, 0}, {400, 1000});
    // The last row, 900..1000 below the content's top.
    Button& row = ui::button(s, &content, "LastRow", {0, -950}, {400, 100}, "Last");
    row.object().getComponent<UiRect>()->setAnchors({0.5f, 1}, {0.5f, 1});
    row.onPress.add([&] { ++rowPresses; });
    view.addComponent<ScrollView>().content = content.getComponent<UiRect>();
  });
  auto& scroll = find<ScrollView>("View");
  UiRect& content = find<UiRect>("Content");
  // Position 1 is the top and 0 the bottom. The range is the content's height less the view's:
  // 1000 - 400 = 600.
  EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1);
  EXPECT_FLOAT_EQ(scroll.scrollRange(), 600);

  // Out of view, the last row takes no press even though it lies under the pointer.
  engine.frame(1.0 / 60);
  // True although the row is clipped: the tap was sent, but nothing heard it.
  EXPECT_TRUE(tap("LastRow"));
  EXPECT_EQ(rowPresses, 0);

  // Moving the content up by the full 600 brings the row to 300 to 400 below the view's top, just
  // inside it.
  scroll.setVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(content.transform().localPosition().y, 600);
  EXPECT_TRUE(tap("LastRow"));
  EXPECT_EQ(rowPresses, 1);

  // The range drops to 700 - 400 = 300, so the old offset of 600 is cut back to 300.
  content.size.y = 700;  // shrinks while scrolled to the bottom: stays at the new bottom
  engine.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(content.transform().localPosition().y, 300);
  EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0);
  // The offset in units is what is kept, not the normalized position. With a range of 1300 - 400 =
  // 900, an offset of 300 gives 1 - 1/3.
  content.size.y = 1300;  // grows: keeps its place, so the position moves off the bottom
  engine.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(content.transform().localPosition().y, 300);
  EXPECT_NEAR(scroll.verticalNormalizedPosition(), 1 - 300.0f / 900, 1e-5);
  // There is nothing to scroll, so the range cannot serve as a divisor. The position is defined as
  // 1 here.
  content.size.y = 300;  // shorter than the view: back at the top
  engine.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(content.transform().localPosition().y, 0);
  EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1);
}

TEST_F(RoutingTest, DragAndWheelScrollAndADragIsNoPress) {
  int presses = 0;
  build([&](Scene& s) {
    SceneObject& view = ui::rect(s, nullptr, "View", {0, 0}, {400, 400});
    view.addComponent<Image>();
    SceneObject& content = ui::rect(s, &view, "Content", {0, 0}, {400, 1000});
    ui::button(s, &content, "Row", {0, -200}, {400, 400}, "Row").onPress.add([&] { ++presses; });
    view.addComponent<ScrollView>().content = content.getComponent<UiRect>();
  });
  UiRect& content = find<UiRect>("Content");
  engine.input().pressPointer(screenOf({960, 540}));
  engine.frame(1.0 / 60);
  // The window is half the canvas size, so these 50 pixels are 100 canvas units, and the content
  // follows the pointer by the same 100.
  engine.input().movePointer(screenOf({960, 640}));  // 50 window pixels up
  engine.frame(1.0 / 60);
  engine.input().releasePointer(screenOf({960, 640}));
  engine.frame(1.0 / 60);
  // Once the pointer has dragged the content, letting go must not count as a press.
  EXPECT_EQ(presses, 0);
  EXPECT_FLOAT_EQ(content.transform().localPosition().y, 100);

  engine.input().movePointer(screenOf({960, 540}));
  // One wheel step moves the content by 60 units, from 100 back to 40.
  engine.input().scroll(1);  // wheel up: back towards the top
  engine.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(content.transform().localPosition().y, 40);
}

}  // namespace
}  // namespace lumora::testing
