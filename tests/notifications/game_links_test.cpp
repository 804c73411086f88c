/*
 * Tests links that reach the game from outside, either handed over by another process or given at
 * its start. A temporary folder is the meeting point: the game listens on a socket in it and
 * handLinkToRunningGame delivers to that socket. A delivered link is taken up by poll and its
 * scene is seen after the next frame, so the tests call them in that order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "notification_fixture.h"
#include "platform/services/game_link_inbox.h"

namespace lumora::testing {
namespace {

class GameLinksTest : public NotificationFixture {
 protected:
  // The process id keeps test programs running side by side off each other's socket; clearing
  // first removes what an earlier process with the same id left.
  GameLinksTest()
      : dir(std::filesystem::temp_directory_path() /
            ("lumora-links-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~GameLinksTest() override { std::filesystem::remove_all(dir); }

  // Call it before launch, so that the service is in place when the managers start.
  SocketGameLinks& install(std::optional<std::string> launch = std::nullopt) {
    return engine.services().install<GameLinks>(
        std::make_unique<SocketGameLinks>(engine.log(), dir, std::move(launch)));
  }

  std::filesystem::path dir;
};

TEST_F(GameLinksTest, ALinkHandedToTheRunningGameIsFollowed) {
  SocketGameLinks& links = install();
  ASSERT_TRUE(links.listening());
  launch();
  goTo("Shop");
  ASSERT_TRUE(handLinkToRunningGame(dir, "yourapp://promo?from=desktop"));
  ASSERT_TRUE(handLinkToRunningGame(dir, "yourapp://play?level=12"));
  // Both links wait for this one poll. The first is seen in the log, while the later one decides
  // the scene and the stored level.
  links.poll();
  step();
  EXPECT_TRUE(logs.contains("Link handed to the game: yourapp://promo?from=desktop"));
  EXPECT_EQ(scene(), "GameScene");
  EXPECT_EQ(engine.prefs().getString("LoadLevel"), "12");
}

TEST_F(GameLinksTest, TheGameStartedWithALinkFollowsItOnceTheStartIsOver) {
  install("yourapp://promo");
  launch();
  step();
  // The link stays waiting while the start scene is active and is followed from the lobby. The
  // second visit to the lobby below shows that it was used up.
  EXPECT_EQ(scene(), "Startup");
  goTo("Game_Lobby");
  step();
  EXPECT_EQ(scene(), "PromoScreen");
  goTo("Game_Lobby");
  step();
  EXPECT_EQ(scene(), "Game_Lobby");
}

TEST_F(GameLinksTest, WithNoGameListeningTheLinkIsNotHandedOver) {
  EXPECT_FALSE(handLinkToRunningGame(dir, "yourapp://promo"));
  { SocketGameLinks links(engine.log(), dir, std::nullopt); }
  // The closed game's socket is gone, not left to swallow links.
  EXPECT_FALSE(handLinkToRunningGame(dir, "yourapp://promo"));
  EXPECT_FALSE(std::filesystem::exists(dir / "link.sock"));
}

}  // namespace
}  // namespace lumora::testing
