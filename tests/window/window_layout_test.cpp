#include "engine/render/window_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/render/game_window.h"

namespace lumora {

// Found by the test's messages through the type's own namespace.
void PrintTo(const PixelRect& r, std::ostream* os) {
  *os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

namespace {

TEST(Letterbox, TheLargestCentredSixteenByNineRectangle) {
  struct Case {
    int w, h;
    PixelRect picture;
  } cases[] = {
      {1280, 720, {0, 0, 1280, 720}},      // the same shape: no bars
      {1920, 1200, {0, 60, 1920, 1080}},   // 16:10, bars above and below
      {1000, 1000, {0, 218, 1000, 563}},   // square
      {2560, 1080, {320, 0, 1920, 1080}},  // ultra-wide, bars left and right
      {1366, 768, {0, 0, 1365, 768}},      // nearly 16:9: one column left over
      {480, 2000, {0, 865, 480, 270}},     // a tall narrow window
      {1, 1, {0, 0, 1, 1}},                // never less than a pixel
      {0, 720, {}},                        // nothing to draw into
      {-5, 720, {}},
  };
  for (const Case& c : cases) {
    PixelRect r = letterbox(c.w, c.h);
    EXPECT_EQ(r, c.picture) << c.w << "x" << c.h;
    if (r.w > 1 && c.w > 1) {
      EXPECT_LE(r.x + r.w, c.w);
      EXPECT_LE(r.y + r.h, c.h);
      EXPECT_NEAR(double(r.w) / r.h, 16.0 / 9.0, 1.0 / r.h + 1.0 / r.w * 2) << c.w << "x" << c.h;
    }
  }
}

TEST(Letterbox, WindowPointsMapIntoThePictureAndTheBarsFallOutside) {
  struct Case {
    Vec2 point, window, output;
    Vec2 picturePoint;
    bool inside;
  } cases[] = {
      // A square window: the picture is 563 high from y = 218.
      {{500, 500}, {1000, 1000}, {1000, 1000}, {500, 282}, true},
      {{500, 100}, {1000, 1000}, {1000, 1000}, {500, -118}, false},
      {{500, 781}, {1000, 1000}, {1000, 1000}, {500, 563}, false},  // first row below it
      {{0, 218}, {1000, 1000}, {1000, 1000}, {0, 0}, true},
      // Ultra-wide: the picture starts at x = 320.
      {{100, 500}, {2560, 1080}, {2560, 1080}, {-220, 500}, false},
      {{1280, 540}, {2560, 1080}, {2560, 1080}, {960, 540}, true},
      // High-DPI: the output has twice the window's units.
      {{320, 180}, {640, 360}, {1280, 720}, {640, 360}, true},
      {{1280, 100}, {1280, 1000}, {2560, 2000}, {2560, -80}, false},
  };
  for (const Case& c : cases) {
    PixelRect picture = letterbox(int(c.output.x), int(c.output.y));
    Vec2 p = windowToPicture(c.point, c.window, c.output, picture);
    EXPECT_NEAR(p.x, c.picturePoint.x, 0.01) << c.point.x << "," << c.point.y;
    EXPECT_NEAR(p.y, c.picturePoint.y, 0.01) << c.point.x << "," << c.point.y;
    EXPECT_EQ(insidePicture(p, {0, 0, picture.w, picture.h}), c.inside)
        << c.point.x << "," << c.point.y;
  }
}

TEST(WindowRect, ASavedPlaceComesBackOnADisplayOrFallsBackToTheFirst) {
  // Usable areas: a laptop screen above its task bar, and a larger one to its right.
  const std::vector<PixelRect> two = {{0, 0, 1920, 1040}, {1920, 0, 2560, 1400}};
  const PixelRect centred{320, 160, 1280, 720};
  struct Case {
    const char* what;
    std::optional<PixelRect> saved;
    std::vector<PixelRect> displays;
    PixelRect opened;
  } cases[] = {
      {"nothing saved", std::nullopt, two, centred},
      {"on the first display", PixelRect{100, 100, 1024, 600}, two, {100, 100, 1024, 600}},
      {"on the second display", PixelRect{2200, 300, 1600, 900}, two, {2200, 300, 1600, 900}},
      {"across both: onto the one it overlaps most",
       PixelRect{1500, 100, 1280, 720},
       two,
       {1920, 100, 1280, 720}},
      {"the second display unplugged",
       PixelRect{2200, 300, 1600, 900},
       {two[0]},
       {160, 70, 1600, 900}},
      {"off every display", PixelRect{9000, 9000, 1280, 720}, two, centred},
      {"partly off the top left", PixelRect{-300, -200, 1280, 720}, two, {0, 0, 1280, 720}},
      {"larger than its display", PixelRect{10, 10, 3000, 2000}, two, {0, 0, 1920, 1040}},
      {"below the smallest window", PixelRect{10, 10, 100, 50}, two, {10, 10, 480, 270}},
      {"a display smaller than the smallest window",
       std::nullopt,
       {{0, 0, 400, 240}},
       {0, 0, 400, 240}},
      {"an empty saved size", PixelRect{100, 100, 0, 0}, two, centred},
      {"no displays known", PixelRect{100, 100, 800, 600}, {}, {0, 0, 1280, 720}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseWindowRect(c.saved, c.displays, 1280, 720), c.opened) << c.what;
}

TEST(WindowPlacement, KeptInThePreferenceStoreAndOnlyWhenItIsSane) {
  EngineOptions quiet;
  quiet.logLevel = LogLevel::Off;
  Engine engine(quiet);
  PrefStore& prefs = engine.prefs();
  EXPECT_FALSE(readWindowPlacement(prefs).rect);
  EXPECT_FALSE(readWindowPlacement(prefs).fullscreen);
  writeWindowPlacement(prefs, {PixelRect{-1200, 40, 1024, 576}, true});
  WindowPlacement back = readWindowPlacement(prefs);
  ASSERT_TRUE(back.rect);
  EXPECT_EQ(*back.rect, (PixelRect{-1200, 40, 1024, 576}));
  EXPECT_TRUE(back.fullscreen);
  // Values no window of ours had: the window opens at its default place.
  for (auto [key, value] : {std::pair{"window.width", 0},
                            {"window.height", -3},
                            {"window.width", 1 << 20},
                            {"window.x", 1 << 30}}) {
    Engine other(quiet);
    PrefStore& bad = other.prefs();
    writeWindowPlacement(bad, {PixelRect{10, 10, 800, 450}, false});
    bad.setInt(key, value);
    EXPECT_FALSE(readWindowPlacement(bad).rect) << key << " = " << value;
  }
  Engine third(quiet);
  PrefStore& partial = third.prefs();
  partial.setInt("window.x", 10);
  partial.setInt("window.y", 10);
  partial.setInt("window.width", 800);
  EXPECT_FALSE(readWindowPlacement(partial).rect);
}

}  // namespace
}  // namespace lumora
