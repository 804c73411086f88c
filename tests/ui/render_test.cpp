/*
 * Runs the engine with its presentation installed and checks what is drawn, what is logged and
 * which pictures stay in memory. HeadlessTest draws as frames go by, while HeadlessOnDemand draws
 * when a screenshot is requested, which matters for when pictures are loaded and let go. Tests use
 * the registered demo scenes or add small ones to the build table, load them by name and then
 * advance frames. Counters on the render system, picturesHeld and textRasterisations, reveal
 * caching that a picture alone would not show.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/audio/sound.h"
#include "engine/engine.h"
#include "engine/render/presentation.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"
#include "scenes/build_table.h"

namespace lumora {
namespace {

class HeadlessTest : public ::testing::Test {
 protected:
  // The capture is built from the engine's log, so engine has to be declared before it. This order
  // also destroys the capture first.
  HeadlessTest() : engine(options()), capture(engine.log()) {
    std::string error;
    PresentationOptions p;
    p.assetDir = LUMORA_ASSET_DIR;
    // ASSERT macros cannot be used in a constructor because they return from the function, so a
    // failure is recorded here and the body continues.
    EXPECT_TRUE(installPresentation(engine, p, error)) << error;
    render = engine.system<RenderSystem>();
    registerScenes(engine.buildTable());
  }
  static EngineOptions options() {
    EngineOptions o;
    // Off does not starve the capture: the tests below still find error lines in it.
    o.logLevel = LogLevel::Off;
    return o;
  }
  std::string tempFile(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
  }
  Engine engine;
  LogCapture capture;
  RenderSystem* render = nullptr;
};

TEST_F(HeadlessTest, DemoSceneScreenshotIsAFullPicture) {
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  for (int i = 0; i < 5; ++i) engine.frame(1.0 / 60);
  std::string path = tempFile("lumora-ui-test-demo.png");
  std::string error;
  ASSERT_TRUE(render->saveScreenshot(path, error)) << error;

  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  // Converting to a 32-bit format makes each pixel one Uint32, whatever layout the PNG was loaded
  // with.
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->w, 1280);
  EXPECT_EQ(shot->h, 720);
  // Sampling every fourth pixel both ways gives 320 × 180 = 57600 samples. The pitch is in bytes,
  // hence the division by 4 when indexing 32-bit pixels.
  std::set<Uint32> colours;
  for (int y = 0; y < shot->h; y += 4)
    for (int x = 0; x < shot->w; x += 4)
      colours.insert(static_cast<Uint32*>(shot->pixels)[y * shot->pitch / 4 + x]);
  SDL_FreeSurface(shot);
  EXPECT_GT(colours.size(), 200u);  // text, pictures and panels, not one flat colour
  std::filesystem::remove(path);
  for (const auto& line : capture.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

// A headless engine that draws only when a screenshot is asked for.
class HeadlessOnDemand : public ::testing::Test {
 protected:
  HeadlessOnDemand() : engine(options()) {
    PresentationOptions p;
    p.assetDir = LUMORA_ASSET_DIR;
    p.drawOnDemand = true;
    installed = installPresentation(engine, p, error);
  }
  // The constructor keeps the outcome so that it can be asserted here, where a fatal failure stops
  // the test body from running without a presentation.
  void SetUp() override { ASSERT_TRUE(installed) << error; }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }

  Engine engine;
  std::string error;
  bool installed = false;
};

// A screenshot may come right after the frame whose end replaced the scene
// and freed what the last layout named.
TEST_F(HeadlessOnDemand, AScreenshotAfterASceneChangeDrawsTheNewScene) {
  registerScenes(engine.buildTable());
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  engine.frame(1.0 / 60);
  // Unlike loadSceneNow, this only requests the change. The next frame still starts with the old
  // scene and swaps at its end.
  ASSERT_TRUE(engine.loadScene("KitReels"));
  engine.frame(1.0 / 60);
  ASSERT_EQ(engine.activeSceneName(), "KitReels");
  std::string path =
      (std::filesystem::temp_directory_path() / "lumora-ui-test-change.png").string();
  ASSERT_TRUE(engine.system<RenderSystem>()->saveScreenshot(path, error)) << error;
  UiSystem& ui = *engine.system<UiSystem>();
  // The node count left by the screenshot is compared with that of a fresh layout of the current
  // scene. A shot that reused the old layout would leave the count of WidgetDemo.
  const std::size_t drawn = ui.nodes().size();
  ui.layout();
  EXPECT_EQ(drawn, ui.nodes().size()) << "the shot drew the last frame's layout, not the new scene";
}

// The game plays on between screenshots: what one loaded must not stay
// until the next, which may never come.
TEST_F(HeadlessOnDemand, PicturesOfAScreenshotAreLetGoWithoutAnotherOne) {
  engine.buildTable().add(100, "Coin", [](Scene& s) {
    ui::panel(s, nullptr, "P", {0, 0}, {100, 100}, Color::white(), "sprites/coin.svg");
  });
  ASSERT_TRUE(engine.loadSceneNow("Coin"));
  engine.frame(1.0 / 60);
  RenderSystem& render = *engine.system<RenderSystem>();
  EXPECT_EQ(render.picturesHeld(), 0u) << "nothing is drawn without a screenshot";
  std::string path = (std::filesystem::temp_directory_path() / "lumora-ui-test-shot.png").string();
  ASSERT_TRUE(render.saveScreenshot(path, error)) << error;
  std::filesystem::remove(path);
  EXPECT_EQ(render.picturesHeld(), 1u);
  // Letting go must be driven by passing frames and not by drawing, since no drawing takes place
  // here.
  engine.advance(11);  // 660 frames, none drawn
  EXPECT_EQ(render.picturesHeld(), 0u);
}

// What a scene test does: press by object name, type, read labels.
TEST_F(HeadlessTest, DemoSceneControlsWorkByName) {
  ASSERT_TRUE(engine.loadSceneNow("WidgetDemo"));
  engine.frame(1.0 / 60);
  UiSystem& ui = *engine.system<UiSystem>();
  ASSERT_TRUE(ui.tap("SpinButton"));
  // A frame after each tap lets the press be handled before the next one. Both must count, hence
  // the 2 below.
  engine.frame(1.0 / 60);
  ASSERT_TRUE(ui.tap("SpinButton"));
  engine.frame(1.0 / 60);
  // The label's text is the raw string, so the colour tags are part of the comparison.
  EXPECT_EQ(engine.findObject("PressCount")->getComponent<TextLabel>()->text,
            "Pressed <color=yellow>2</color> times");
  EXPECT_TRUE(engine.findObject("Sound")->getComponent<SoundSource>()->isPlaying());

  // True even for a disabled button: the result does not say that a control accepted the press.
  ASSERT_TRUE(ui.tap("DisabledButton"));
  engine.frame(1.0 / 60);
  // The field needs the focus from this tap, and a frame to take it, before typed text reaches it.
  ASSERT_TRUE(ui.tap("NameField"));
  engine.frame(1.0 / 60);
  engine.input().typeText("Ada");
  engine.frame(1.0 / 60);
  EXPECT_EQ(engine.findObject("NameField")->getComponent<InputField>()->text, "Ada");
}

TEST_F(HeadlessTest, UnchangedLabelsAreNotRasterisedAgain) {
  engine.buildTable().add(100, "Labels", [](Scene& s) {
    for (int i = 0; i < 3; ++i)
      ui::label(s, nullptr, "L" + std::to_string(i), {0, i * 100.0f}, {600, 80}, "Coins 100");
  });
  ASSERT_TRUE(engine.loadSceneNow("Labels"));
  engine.frame(1.0 / 60);
  std::size_t first = render->textRasterisations();
  // Three labels with the same text still count as three, so the work is counted per label.
  EXPECT_EQ(first, 3u);
  auto& l0 = *engine.findObject("L0")->getComponent<TextLabel>();
  l0.setAlpha(0.5f);  // a fade changes no picture
  // Half a second, or 30 frames, at the new alpha without a single new rasterisation.
  engine.advance(0.5);
  EXPECT_EQ(render->textRasterisations(), first);
  l0.setText("Coins 200");
  engine.frame(1.0 / 60);
  EXPECT_EQ(render->textRasterisations(), first + 1);
}

TEST_F(HeadlessTest, MissingPictureIsLoggedOnce) {
  engine.buildTable().add(100, "Missing", [](Scene& s) {
    ui::panel(s, nullptr, "P", {0, 0}, {100, 100}, Color::white(), "sprites/nothing-here.png");
  });
  ASSERT_TRUE(engine.loadSceneNow("Missing"));
  // Several frames pass, each with the missing picture in the scene, so an error logged per frame
  // would show up as a count above 1.
  engine.advance(0.1);
  int errors = 0;
  for (const auto& line : capture.lines())
    if (line.level == LogLevel::Error && line.text.find("nothing-here.png") != std::string::npos)
      ++errors;
  EXPECT_EQ(errors, 1);
}

TEST_F(HeadlessTest, PicturesOfASceneLeftBehindAreLetGoAndComeBackWhenNeeded) {
  engine.buildTable().add(100, "Coin", [](Scene& s) {
    ui::panel(s, nullptr, "P", {0, 0}, {100, 100}, Color::white(), "sprites/coin.svg");
    ui::panel(s, nullptr, "Q", {200, 0}, {100, 100}, Color::white(), "sprites/nothing-here.png");
  });
  engine.buildTable().add(101, "Empty", [](Scene&) {});
  ASSERT_TRUE(engine.loadSceneNow("Coin"));
  engine.frame(1.0 / 60);
  // Two panels but one picture: the file that failed to load is not counted as held.
  EXPECT_EQ(render->picturesHeld(), 1u);
  ASSERT_TRUE(engine.loadSceneNow("Empty"));
  engine.advance(5);  // 300 frames: still held, a scene may come straight back
  EXPECT_EQ(render->picturesHeld(), 1u);
  // Now 660 frames since the scene was left. The picture has to be dropped somewhere between 300
  // and 660 frames of disuse.
  engine.advance(6);
  EXPECT_EQ(render->picturesHeld(), 0u);
  ASSERT_TRUE(engine.loadSceneNow("Coin"));
  engine.frame(1.0 / 60);
  EXPECT_EQ(render->picturesHeld(), 1u);
  // Counted over the whole test, including the second visit to the scene that names the missing
  // file.
  int errors = 0;
  for (const auto& line : capture.lines())
    if (line.level == LogLevel::Error && line.text.find("nothing-here.png") != std::string::npos)
      ++errors;
  EXPECT_EQ(errors, 1) << "a picture that failed to load is not tried again";
}

}  // namespace
}  // namespace lumora
