/*
 * Checks the picture's place in the frame, the fullscreen choice and the window's life from
 * opening to closing. Headless tests run without a window, one of them reading back a screenshot;
 * the desktop tests open a window on SDL's dummy driver and push events into SDL's queue, which
 * the next frame takes out. What must survive a run is checked in two ways: through a second
 * engine on the same folder, and by reading the store's file directly with SQLite while the engine
 * still runs.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/audio/sound.h"
#include "engine/engine.h"
#include "engine/input/sdl_input.h"
#include "engine/render/game_window.h"
#include "engine/render/presentation.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"

namespace lumora {
namespace {

EngineOptions quiet(std::string dataDir = {}) {
  EngineOptions o;
  o.logLevel = LogLevel::Off;
  o.dataDir = std::move(dataDir);
  return o;
}

// Needs a surface of four bytes a pixel: the pitch is in bytes, so dividing by 4 counts pixels.
// The mask drops the alpha byte.
Uint32 pixelAt(SDL_Surface* s, int x, int y) {
  return static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] & 0xFFFFFF;
}

// A scene of one red panel over the whole canvas and a button in its middle.
void redCanvas(Scene& scene) {
  SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
  ui::panel(scene, &canvas, "Red", {0, 0}, {1920, 1080}, Color::rgba8(255, 0, 0));
  ui::button(scene, &canvas, "Middle", {0, 0}, {400, 200}, "Middle");
}

TEST(Letterbox, AHeadlessFrameOfAnotherShapeShowsThePictureBetweenBlackBars) {
  struct Case {
    Vec2 frame;
    PixelRect picture;
  } cases[] = {{{1000, 1000}, {0, 218, 1000, 563}}, {{1600, 600}, {266, 0, 1067, 600}}};
  // In 1000 by 1000 the width decides and the bars are rows. In 1600 by 600 the height does: 600 *
  // 16 / 9 is 1066.7, rounded to 1067, and half of the 533 columns left over, cut to 266, lies on
  // the left.
  for (const Case& c : cases) {
    Engine engine(quiet());
    PresentationOptions p;
    p.size = c.frame;
    std::string error;
    ASSERT_TRUE(installPresentation(engine, p, error)) << error;
    engine.buildTable().add(100, "Red", redCanvas);
    ASSERT_TRUE(engine.loadSceneNow("Red"));
    engine.frame(1.0 / 60);
    RenderSystem* render = engine.system<RenderSystem>();
    EXPECT_EQ(render->picture(), c.picture);
    EXPECT_EQ(engine.screenSize(), (Vec2{float(c.picture.w), float(c.picture.h)}));

    std::string path = (std::filesystem::temp_directory_path() /
                        ("lumora-letterbox-" + std::to_string(::getpid()) + ".png"))
                           .string();
    ASSERT_TRUE(render->saveScreenshot(path, error)) << error;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    // A loaded PNG may have another pixel layout; pixelAt needs this one.
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    std::filesystem::remove(path);
    ASSERT_EQ(shot->w, int(c.frame.x));
    const PixelRect& r = c.picture;
    // Just inside each corner of the picture it is red; just outside, black.
    EXPECT_EQ(pixelAt(shot, r.x + 1, r.y + 1), 0xFF0000u);
    EXPECT_EQ(pixelAt(shot, r.x + r.w - 2, r.y + r.h - 2), 0xFF0000u);
    // Both frames have bars on one axis, so a zero y means that they are at the left and right.
    if (r.y > 0) {
      EXPECT_EQ(pixelAt(shot, r.x + r.w / 2, r.y - 2), 0u);
      EXPECT_EQ(pixelAt(shot, r.x + r.w / 2, r.y + r.h + 1), 0u);
    } else {
      EXPECT_EQ(pixelAt(shot, r.x - 2, r.h / 2), 0u);
      EXPECT_EQ(pixelAt(shot, r.x + r.w + 1, r.h / 2), 0u);
    }
    SDL_FreeSurface(shot);
  }
}

TEST(ScreenMode, HeadlessTheChoiceIsKeptInTheStore) {
  Engine engine(quiet());
  // Set before the presentation is installed, so that it is there when ScreenMode first reports
  // its state.
  engine.prefs().setInt("window.fullscreen", 1);
  std::string error;
  ASSERT_TRUE(installPresentation(engine, {}, error)) << error;
  ScreenMode* mode = engine.services().find<ScreenMode>();
  ASSERT_NE(mode, nullptr);
  EXPECT_TRUE(mode->fullscreen());
  mode->toggleFullscreen();
  EXPECT_FALSE(mode->fullscreen());
  EXPECT_EQ(engine.prefs().getInt("window.fullscreen", -1), 0);
}

// A real SDL window on SDL's dummy video driver (one 1024×768 display that
// shows nothing) and the window's events pushed into SDL's queue, as the
// desktop would send them.
class DesktopWindowTest : public ::testing::Test {
 protected:
  // The drivers are named before open() brings SDL up, as SDL reads them then; the 1 replaces
  // values already in the environment. The folder carries the process id and the test's name,
  // which keeps runs side by side apart.
  DesktopWindowTest() {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    dataDir = std::filesystem::temp_directory_path() /
              ("lumora-window-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
  }
  ~DesktopWindowTest() override {
    // The engine goes first, because its store lives in the folder that is removed next.
    engine.reset();
    std::filesystem::remove_all(dataDir);
  }
  // A second call is the next run on the same folder. Reset the engine before it: the assignment
  // builds the new engine while an old one would still be alive.
  void open(Vec2 size = {1280, 720}) {
    engine = std::make_unique<Engine>(quiet(dataDir.string()));
    engine->buildTable().add(100, "Red", redCanvas);
    PresentationOptions p;
    p.window = true;
    p.size = size;
    std::string error;
    ASSERT_TRUE(installPresentation(*engine, p, error)) << error;
    ASSERT_TRUE(engine->loadSceneNow("Red"));
    engine->frame(1.0 / 60);
  }
  SDL_Window* window() const {
    return static_cast<SDL_Window*>(engine->system<RenderSystem>()->window());
  }
  // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
  // number on failure. The engine reacts when the next frame runs.
  void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  void windowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    e.window.windowID = SDL_GetWindowID(window());
    push(e);
  }
  void click(Vec2 at) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.windowID = SDL_GetWindowID(window());
      e.button.x = int(at.x);
      e.button.y = int(at.y);
      push(e);
    }
  }
  void key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.windowID = SDL_GetWindowID(window());
    push(e);
  }
  // Reads an int straight from the store's file, as the next run would.
  std::optional<int> stored(const std::string& key) {
    // A separate read-only connection sees only what has been committed. A missing file, table or
    // key gives nullopt; SQLite turns down a null statement in bind and ignores it in finalize,
    // and the handle is closed even when opening failed.
    sqlite3* db = nullptr;
    std::optional<int> out;
    std::string file = (dataDir / "prefs.db").string();
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?", -1, &st, nullptr);
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (st && sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
  }

  std::filesystem::path dataDir;
  std::unique_ptr<Engine> engine;
};

TEST_F(DesktopWindowTest, TapsLandWhereThePictureShowsThemAndNotOnTheBars) {
  open({1000, 1000});  // shrunk to the display's 768 rows
  PixelRect picture = engine->system<RenderSystem>()->picture();
  ASSERT_GT(picture.y, 20);
  int presses = 0;
  engine->findObject("Middle")->getComponent<Button>()->onPress.add([&] { ++presses; });
  // The window's middle is the picture's middle, where the button is.
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window(), &ww, &wh);
  click({ww / 2.0f, wh / 2.0f});
  engine->frame(1.0 / 60);
  EXPECT_EQ(presses, 1);
  // Above the picture: a bar; below its top edge by the button's half height
  // plus a little: the red panel, not the button.
  click({ww / 2.0f, picture.y / 2.0f});
  engine->frame(1.0 / 60);
  // The button is 200 of the canvas's 1080 units high, so its upper edge is picture.h * 100 / 1080
  // above the middle, about 52 pixels in a picture 563 high. This click is 8 pixels outside that
  // edge and the later one 8 inside.
  click({ww / 2.0f, picture.y + picture.h / 2.0f - picture.h * 100 / 1080.0f - 8});
  engine->frame(1.0 / 60);
  EXPECT_EQ(presses, 1);
  click({ww / 2.0f, picture.y + picture.h / 2.0f - picture.h * 100 / 1080.0f + 8});
  engine->frame(1.0 / 60);
  EXPECT_EQ(presses, 2);
}

TEST_F(DesktopWindowTest, TheWindowComesBackWhereItWasOrOnTheDisplayWhenThatIsGone) {
  struct Case {
    PixelRect saved, opened;
  } cases[] = {
      {{50, 60, 800, 450}, {50, 60, 800, 450}},
      {{9000, 9000, 800, 450}, {112, 159, 800, 450}},  // centred on the one display
      {{900, 600, 640, 360}, {384, 408, 640, 360}},    // moved fully onto it
  };
  // The display is 1024 by 768. Centred, 800 by 450 starts at (224 / 2, 318 / 2) = (112, 159); the
  // 640 by 360 window is moved back until it ends at the lower right corner, at (1024 - 640, 768 -
  // 360) = (384, 408).
  for (const Case& c : cases) {
    {
      // The block ends this engine before open() starts another on the same folder.
      Engine before(quiet(dataDir.string()));
      writeWindowPlacement(before.prefs(), {c.saved, false});
    }
    open();
    PixelRect r;
    SDL_GetWindowPosition(window(), &r.x, &r.y);
    SDL_GetWindowSize(window(), &r.w, &r.h);
    EXPECT_EQ(r.x, c.opened.x);
    EXPECT_EQ(r.y, c.opened.y);
    EXPECT_EQ(r.w, c.opened.w);
    EXPECT_EQ(r.h, c.opened.h);
    engine.reset();
  }
}

TEST_F(DesktopWindowTest, F11SwitchesFullscreenAndTheNextRunOpensThatWay) {
  open();
  ScreenMode* mode = engine->services().find<ScreenMode>();
  ASSERT_NE(mode, nullptr);
  EXPECT_FALSE(mode->fullscreen());
  key(SDLK_F11);
  engine->frame(1.0 / 60);
  EXPECT_TRUE(mode->fullscreen());
  EXPECT_TRUE(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(stored("window.fullscreen"), 1);  // saved at once
  engine.reset();
  open();
  EXPECT_TRUE(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN);
  key(SDLK_F11);
  engine->frame(1.0 / 60);
  EXPECT_FALSE(SDL_GetWindowFlags(window()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(stored("window.fullscreen"), 0);
}

// Keeps the pause calls as a list, so a repeated one shows up and not just the last state.
class PauseWatch : public Component {
 public:
  std::vector<bool> pauses;
  bool quit = false;
  void onAppPause(bool paused) override { pauses.push_back(paused); }
  void onAppQuit() override { quit = true; }
};

TEST_F(DesktopWindowTest, MinimizedTheSoundHoldsAndPlaysOnWhenTheWindowIsBack) {
  open();
  auto clip = std::make_shared<SoundClip>();
  // Two seconds, longer than the 1.9 that pass below, so the clip cannot end by itself in this
  // test.
  clip->samples.assign(SoundClip::kSampleRate * 2, 100);
  SceneObject& o = engine->createObject("Player");
  auto& watch = o.addComponent<PauseWatch>();
  SoundSource& s = o.addComponent<SoundSource>();
  s.clip = clip;
  s.play();
  engine->advance(0.5, 0.1);
  double before = s.time();
  EXPECT_GT(before, 0.3);
  windowEvent(SDL_WINDOWEVENT_MINIMIZED);
  engine->advance(1.0, 0.1);
  EXPECT_TRUE(engine->system<AudioSystem>()->paused());
  // Within 1e-9, so not even the frame that takes in the event may move the time.
  EXPECT_NEAR(s.time(), before, 1e-9);
  EXPECT_TRUE(s.isPlaying());
  windowEvent(SDL_WINDOWEVENT_RESTORED);
  engine->advance(0.3, 0.1);
  EXPECT_FALSE(engine->system<AudioSystem>()->paused());
  EXPECT_GT(s.time(), before + 0.2);
  // A later restore from maximized pauses and resumes nothing.
  windowEvent(SDL_WINDOWEVENT_RESTORED);
  engine->frame(0.1);
  EXPECT_EQ(watch.pauses, (std::vector<bool>{true, false}));
}

TEST_F(DesktopWindowTest, TheCloseButtonQuitsWithEverythingSaved) {
  open();
  auto& watch = engine->createObject("Watch").addComponent<PauseWatch>();
  engine->prefs().setInt("Coins", 1234);  // written, not yet saved
  SDL_SetWindowPosition(window(), 40, 30);
  windowEvent(SDL_WINDOWEVENT_MOVED);
  engine->frame(1.0 / 60);
  // A plain frame leaves the new value in memory, so its later presence on disk is the work of the
  // quit.
  EXPECT_FALSE(stored("Coins"));
  SDL_Event close{};
  close.type = SDL_QUIT;
  push(close);
  engine->frame(1.0 / 60);
  EXPECT_TRUE(engine->quitRequested());
  EXPECT_TRUE(watch.quit);
  // On disk before the engine is even gone: a killed process loses nothing now.
  EXPECT_EQ(stored("Coins"), 1234);
  EXPECT_EQ(stored("window.x"), 40);
  EXPECT_EQ(stored("window.y"), 30);
  int w = 0, h = 0;
  SDL_GetWindowSize(window(), &w, &h);
  EXPECT_EQ(stored("window.width"), w);
  EXPECT_EQ(stored("window.height"), h);
  EXPECT_EQ(stored("window.fullscreen"), 0);
}

}  // namespace
}  // namespace lumora
