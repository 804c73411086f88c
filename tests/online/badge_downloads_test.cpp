// Badge pictures are other players' text: only absolute http and https
// addresses are fetched, within the download limits, against a local server.
#include <atomic>

#include "lobby/lobby_manager.h"
#include "online/leaderboard.h"
#include "platform/services/desktop_picture_downloads.h"
#include "scenes/leaderboard_scenes.h"
#include "tests/online/online_fixture.h"
#include "tests/platform/service_fixture.h"

namespace lumora {
namespace {

// A 4×4 PNG.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00"
    "\x04\x08\x06\x00\x00\x00\xa9\xf1\x9e\x7e\x00\x00\x00\x12\x49\x44\x41\x54\x78\x9c\x63\xb8\x23"
    "\xa7\xf1\x1f\x19\x33\x90\x2e\x00\x00\x83\x08\x22\x11\x0b\xc9\x55\x50\x00\x00\x00\x00\x49\x45"
    "\x4e\x44\xae\x42\x60\x82",
    75);

// Runs a board's badges through the real DesktopPictureDownloads against a local HTTP server whose
// handlers count their calls in hits. The constructor registers the pictures, starts the server,
// installs the service and sets the login state, so a test only has to fill the scripted backend
// and load the scene.
class BadgeDownloadsTest : public testing::OnlineTest {
 protected:
  BadgeDownloadsTest() {
    server.server.Get("/ann.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(kPng, "image/png");
    });
    server.server.Get("/big.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      // The body is the first 33 bytes of the small picture and then 5 MiB of zeros, 5,242,913
      // bytes in all, which the test expects to be refused for its size.
      res.set_content(kPng.substr(0, 33) + std::string(5 * 1024 * 1024, '\0'), "image/png");
    });
    server.server.Get("/passwd", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content("root:x:0:0", "text/plain");
    });
    server.start();
    engine.services().install<PictureDownloads>(
        std::make_unique<DesktopPictureDownloads>(engine.mainThread(), engine.log(), ""));
    engine.buildTable().add(kLeaderboardIndex, "Leaderboard", buildLeaderboardScene);
    backend->loggedIn = true;
    BackendController::HasLogedIn = true;
  }

  // Gives null while the row doesn't exist yet, so a waiting condition can call it on every frame.
  // The board and the named child must already be there, as neither is checked.
  Image* badge(int row, const char* name) {
    auto* board = engine.findComponent<Leaderboard>();
    SceneObject* r = board->rowParent->object().child(row);
    return r ? r->findChild(name)->getComponent<Image>() : nullptr;
  }

  testing::LocalServer server;
  // Atomic because httplib calls the handlers on its own threads while the test reads the count on
  // another.
  std::atomic<int> hits = 0;
};

TEST_F(BadgeDownloadsTest, OnlyWebAddressesWithinTheLimitsAreShown) {
  std::string file = "file://" + std::string("/etc/passwd");
  auto player = [](const char* id, const char* name, int position) {
    return LeaderboardEntry{id, name, position, 100 - position, {name, {}}};
  };
  backend->boards["CoinsRanking"] = {player("A", "Ann", 0), player("B", "Bo", 1),
                                     player("C", "Cy", 2), player("D", "Di", 3)};
  backend->playerData["A"] = {{"PlayerBadge", {server.url("/ann.png"), true, ""}}};
  backend->playerData["B"] = {{"PlayerBadge", {file, true, ""}},
                              {"PurchasedBadge", {"ftp://127.0.0.1/passwd", true, ""}}};
  backend->playerData["C"] = {{"PlayerBadge", {server.url("/big.png"), true, ""}}};
  // No handler is registered for this path, so httplib answers 404 by itself and hits doesn't
  // move. The two calls counted at the end are ann.png and big.png.
  backend->playerData["D"] = {{"PurchasedBadge", {server.url("/missing.png"), true, ""}}};
  engine.loadSceneNow("Leaderboard");
  // Waits for the three outcomes that need an answer from the server. The null check comes before
  // the alpha check because the rows may not be built in the first frames.
  auto settled = [&] {
    return capture.contains("Purchased badge load failed: the server answered HTTP 404") &&
           capture.contains("Badge load failed: the picture is larger") &&
           badge(0, "PlayerBadge") && badge(0, "PlayerBadge")->color.a == 1;
  };
  ASSERT_TRUE(testing::runFramesUntil(engine, settled)) << "badges never settled";

  EXPECT_NE(badge(0, "PlayerBadge")->sprite, "");
  EXPECT_EQ(badge(1, "PlayerBadge")->color.a, 0);
  EXPECT_EQ(badge(1, "PlayerBadge")->sprite, "");
  // A refused player badge keeps its object and is hidden by zero alpha, while a refused purchased
  // badge has its whole object switched off.
  EXPECT_FALSE(badge(1, "PurchasedBadge")->object().shownSelf());
  EXPECT_EQ(badge(2, "PlayerBadge")->color.a, 0);
  EXPECT_FALSE(badge(3, "PurchasedBadge")->object().shownSelf());
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Badge load failed: "));
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Purchased badge load failed: "));
  // The file and ftp addresses never left the game; the others each once.
  EXPECT_EQ(hits, 2);
}

}  // namespace
}  // namespace lumora
