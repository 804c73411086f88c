// Picture downloads against a local server: every limit refuses with its
// reason, and a good picture is drawn by an Image and fetched only once.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/render/presentation.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_builder.h"
#include "platform/services/desktop_picture_downloads.h"
#include "tests/platform/service_fixture.h"

namespace lumora {
namespace {

using testing::LocalServer;
using testing::quietEngine;
using testing::runFramesUntil;

// A picture of one colour, encoded as PNG or JPEG.
std::string encodedPicture(int w, int h, PictureFormat format, SDL_Color c = {220, 30, 40, 255}) {
  // RGBA32 fixes the byte order in memory as red, green, blue, alpha. The file below is named by
  // process and size but not by format, so it has to be gone before another call of the same size.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
  auto file =
      std::filesystem::temp_directory_path() / ("lumora-picture-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(w) + "x" + std::to_string(h));
  if (format == PictureFormat::Png) {
    IMG_SavePNG(s, file.c_str());
  } else {
    // JPEG is lossy even at quality 90, so colours read back from such a picture need a tolerance.
    IMG_SaveJPG(s, file.c_str(), 90);
  }
  SDL_FreeSurface(s);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  return bytes;
}

// Serves pictures from a local server and fetches them through the engine. Handlers run on the
// server's threads while the test runs frames, so the values both sides change or watch, hits and
// released, are atomic.
class PictureDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    png = encodedPicture(64, 32, PictureFormat::Png);
    jpeg = encodedPicture(40, 20, PictureFormat::Jpeg, {30, 200, 60, 255});
    serve("/red.png", png, "image/png");
    serve("/red.jpg", jpeg, "image/jpeg");
    // One pixel over in width only, then in height only, so each side's check is exercised alone.
    // The 1024×1024 picture sits exactly on the limit and must be accepted.
    serve("/wide.png", encodedPicture(1025, 2, PictureFormat::Png), "image/png");
    serve("/tall.jpg", encodedPicture(2, 1025, PictureFormat::Jpeg), "image/jpeg");
    serve("/largest.png", encodedPicture(1024, 1024, PictureFormat::Png), "image/png");
    serve("/anim.gif", "GIF89a\x01\x00\x01\x00\x80\x00\x00", "image/gif");
    // The header claims PNG but the body is HTML, so the refusal has to come from looking at the
    // bytes.
    serve("/page.png", "<html>not a picture</html>", "image/png");
    // The first 33 bytes of a PNG are its 8-byte signature and the 25-byte header chunk. Keeping
    // 60 leaves format and size readable, so this picture gets as far as the decoder and fails
    // there.
    serve("/truncated.png", png.substr(0, 60), "image/png");
    // A PNG header then padding, one byte past the limit.
    serve("/huge.png", png.substr(0, 33) + std::string((1 << 20) + 1 - 33, '\0'), "image/png");
    server.server.Get("/streamed.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      // Chunked, so no Content-Length warns of the size.
      res.set_chunked_content_provider("image/png", [this](size_t offset, httplib::DataSink& sink) {
        // The first chunk is a genuine PNG header, so the answer looks like a picture until its
        // size gives it away. After that come 64 KiB blocks of zeros.
        std::string chunk = offset == 0 ? png.substr(0, 33) : std::string(64 * 1024, '\0');
        // The stream ends by itself once past 4 MiB, well beyond the 1 MiB limit, so it is finite
        // even for a client that keeps reading.
        if (offset > 4u << 20) {
          sink.done();
          return true;
        }
        return sink.write(chunk.data(), chunk.size());
      });
    });
    server.server.Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      // Waits up to 300 times 10 ms, about 3 s, which is far longer than the 0.5 s timeout under
      // test. Setting released ends the wait early.
      for (int i = 0; i < 300 && !released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content(png, "image/png");
    });
    server.server.Get("/gone.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.status = 404;
    });
    // Started last, so all routes are in place before a server thread can look one up.
    server.start();
  }
  // Runs before the members are destroyed, so a slow handler still waiting can leave before the
  // server's destructor joins its thread.
  void TearDown() override { released = true; }

  void serve(const std::string& path, std::string body, std::string type) {
    // The handler outlives this call, so it holds its own copies of body and type.
    server.server.Get(path, [this, body, type](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(body, type.c_str());
    });
  }

  // Turns the callback into a return value by running frames until the answer arrives, for about 5
  // s at most. Without an answer the test is marked failed and a default result is returned, so
  // callers need not check for a missing one.
  PictureResult fetch(PictureDownloads& downloads, const std::string& url) {
    std::optional<PictureResult> result;
    downloads.download(url, [&](const PictureResult& r) { result = r; });
    EXPECT_TRUE(runFramesUntil(engine, [&] { return result.has_value(); })) << url;
    return result.value_or(PictureResult{});
  }

  std::string png, jpeg;
  std::atomic<int> hits{0};
  std::atomic<bool> released{false};
  // Declared after the strings, counter and flag its handlers use, so it is destroyed, and its
  // thread joined, while they still exist.
  LocalServer server;
  Engine engine{quietEngine()};
};

TEST_F(PictureDownloadsTest, EveryLimitRefusesWithItsReason) {
  PictureLimits limits;
  limits.timeoutSeconds = 0.5;  // the others stay as shipped
  DesktopPictureDownloads downloads(engine.mainThread(), engine.log(), "", limits);
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/huge.png", "the picture is larger than 1048576 bytes"},
      {"/streamed.png", "the picture is larger than 1048576 bytes"},
      {"/slow.png", "no answer within 0.5 s"},
      {"/wide.png", "the picture is 1025×2 pixels, more than 1024×1024"},
      {"/tall.jpg", "the picture is 2×1025 pixels, more than 1024×1024"},
      {"/anim.gif", "the answer is neither a PNG nor a JPEG picture"},
      {"/page.png", "the answer is neither a PNG nor a JPEG picture"},
      {"/gone.png", "the server answered HTTP 404"},
  };
  // A refusal must also leave the sprite empty, so a caller has no picture name to draw by
  // mistake.
  for (const Case& c : cases) {
    PictureResult r = fetch(downloads, server.url(c.path));
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.error, c.error) << c.path;
    EXPECT_TRUE(r.picture.sprite.empty()) << c.path;
  }
  PictureResult truncated = fetch(downloads, server.url("/truncated.png"));
  EXPECT_FALSE(truncated.ok);
  // Only the start of the message is fixed; whatever detail follows it is free to change.
  EXPECT_TRUE(truncated.error.starts_with("the picture cannot be decoded")) << truncated.error;
  // Raw, this picture would take 4 MiB, but a single colour compresses to well under 1 MiB. That
  // it passes shows the byte limit applies to the encoded answer, not to the decoded pixels.
  PictureResult largest = fetch(downloads, server.url("/largest.png"));
  EXPECT_TRUE(largest.ok) << largest.error;
}

TEST_F(PictureDownloadsTest, OnlyAbsoluteWebAddressesAreFetched) {
  DesktopPictureDownloads downloads(engine.mainThread(), engine.log(), "");
  const std::pair<std::string, std::string> cases[] = {
      {"file:///etc/passwd", "only absolute http and https addresses are downloaded"},
      {"ftp://127.0.0.1/red.png", "only absolute http and https addresses are downloaded"},
      {"/red.png", "only absolute http and https addresses are downloaded"},
      {"javascript:alert(1)", "only absolute http and https addresses are downloaded"},
      {"http:///red.png", "the address names no host"},
      {"http://127.0.0.1:1/a b.png", "the address holds spaces or control characters"},
  };
  for (const auto& [url, error] : cases) {
    PictureResult r = fetch(downloads, url);
    EXPECT_FALSE(r.ok) << url;
    EXPECT_EQ(r.error, error) << url;
  }
  // Both counters at zero show that these addresses are refused before a transfer starts, not
  // after a failed connection.
  EXPECT_EQ(downloads.transfers(), 0);
  EXPECT_EQ(hits, 0);
}

TEST_F(PictureDownloadsTest, APictureIsFetchedOnceAndDrawnByAnImage) {
  std::string error;
  ASSERT_TRUE(installPresentation(engine, PresentationOptions{}, error)) << error;
  testing::TempDir dir;
  std::filesystem::create_directories(dir.file("pictures"));
  // Both files must exist before the downloader is built, because its constructor is what clears
  // the folder. It removes the file named like a cache entry and leaves the unrelated one alone.
  std::ofstream(dir.file("pictures/0123456789abcdef.png")) << "a former run's";
  std::ofstream(dir.file("pictures/notes.txt")) << "not the cache's";
  DesktopPictureDownloads downloads(engine.mainThread(), engine.log(), dir.file("pictures"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("pictures/0123456789abcdef.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("pictures/notes.txt")));

  // Two asks before the answer share one transfer; a later one is cached.
  std::optional<PictureResult> first, second;
  // No frame runs between the two calls, so the second ask arrives while the first is still
  // waiting for its answer.
  downloads.download(server.url("/red.png"), [&](const PictureResult& r) { first = r; });
  downloads.download(server.url("/red.png"), [&](const PictureResult& r) { second = r; });
  ASSERT_TRUE(runFramesUntil(engine, [&] { return first && second; }));
  ASSERT_TRUE(first->ok) << first->error;
  EXPECT_EQ(first->picture.sprite, second->picture.sprite);
  PictureResult again = fetch(downloads, server.url("/red.png"));
  EXPECT_EQ(again.picture.sprite, first->picture.sprite);
  // Three asks so far, one transfer by the downloader's count and one request by the server's.
  // This has to come before the JPEG is fetched, which raises both.
  EXPECT_EQ(downloads.transfers(), 1);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(first->picture.width, 64);
  EXPECT_EQ(first->picture.height, 32);
  // The sprite is the path of a file in the cache folder, and the panels below take it as their
  // sprite name.
  EXPECT_TRUE(first->picture.sprite.starts_with(dir.file("pictures")));

  PictureResult photo = fetch(downloads, server.url("/red.jpg"));
  ASSERT_TRUE(photo.ok) << photo.error;
  EXPECT_EQ(photo.picture.width, 40);

  // The PNG on the left, the JPEG on the right, over a blue background.
  Scene& scene = engine.activeScene();
  SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
  ui::panel(scene, &canvas, "Back", {0, 0}, {1920, 1080}, Color::rgba8(0, 0, 255));
  // Taking the canvas as 1920×1080 with its origin in the middle, a centre at x = -480 lies at
  // (960 - 480) / 1920, a quarter of the width, and x = 480 at three quarters. The samples below
  // are taken at those fractions, so they hold for other screenshot sizes of the same shape.
  ui::panel(scene, &canvas, "Badge", {-480, 0}, {800, 400}, Color::white(), first->picture.sprite);
  ui::panel(scene, &canvas, "Photo", {480, 0}, {800, 400}, Color::white(), photo.picture.sprite);
  engine.frame(1.0 / 60);
  std::filesystem::create_directories(LUMORA_SCREENSHOT_DIR);
  std::string shot = std::string(LUMORA_SCREENSHOT_DIR) + "/downloaded-pictures.png";
  ASSERT_TRUE(engine.system<RenderSystem>()->saveScreenshot(shot, error)) << error;
  SDL_Surface* loaded = IMG_Load(shot.c_str());
  ASSERT_NE(loaded, nullptr);
  // Converted so that each pixel is four bytes in the order red, green, blue, alpha, whatever
  // format the loader chose. The lookup below depends on that.
  SDL_Surface* pixels = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  auto expectColour = [&](int x, int y, int r, int g, int b) {
    // Rows are stepped by pitch, the row length in bytes, which can be larger than 4 times the
    // width.
    const Uint8* p = static_cast<const Uint8*>(pixels->pixels) + y * pixels->pitch + x * 4;
    EXPECT_NEAR(p[0], r, 8) << x << "," << y;
    EXPECT_NEAR(p[1], g, 8) << x << "," << y;
    EXPECT_NEAR(p[2], b, 8) << x << "," << y;
  };
  expectColour(pixels->w / 4, pixels->h / 2, 220, 30, 40);
  expectColour(3 * pixels->w / 4, pixels->h / 2, 30, 200, 60);
  // The middle column falls in the gap between the panels, which end at 880 and begin at 1040 on
  // the 1920 canvas, and y = 20 is above both. Only the background can show here.
  expectColour(pixels->w / 2, 20, 0, 0, 255);
  SDL_FreeSurface(pixels);
}

}  // namespace
}  // namespace lumora
