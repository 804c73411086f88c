/*
 * Builds a lobby in a running engine and drives it through machine locks, paid unlocks, scene
 * loads, the welcome screen and the leaderboard. Starting values go into the preference store
 * before the scene is built, because the lobby takes them up as it goes live. A test then calls
 * the lobby's methods, steps frames so that delays, count-ups and requested loads can run, and
 * compares the lobby's fields, the objects on show, the log and the store, which for payments is
 * read again from its file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/widgets.h"
#include "lobby/lobby_manager.h"
#include "lobby_fixture.h"
#include "platform/services/social_service.h"

namespace lumora::testing {
namespace {

// A lobby with its locks, screens and labels, and a machine scene to open.
class LobbyTest : public LobbyFixture {
 protected:
  LobbyTest() {
    engine.buildTable().add(3, "Machine", [](Scene& s) { s.createObject("Reels"); });
    engine.buildTable().add(LobbyManager::kShopSceneIndex, "Shop", [](Scene&) {});
  }
  void lobbyScene() {
    load([this](Scene& s) {
      SceneObject& root = s.createObject("Lobby");
      auto& l = root.addComponent<LobbyManager>();
      auto child = [&](const char* name, bool shown = true) {
        SceneObject& o = s.createObject(name, &root);
        o.setShown(shown);
        return Ref<SceneObject>(o);
      };
      l.MainUIScreen = child("Main");
      l.welcomeScreen = child("Welcome", false);
      l.LoadingScreen2 = child("Loading2", false);
      l.lock1 = child("Lock1");
      l.lock2 = child("Lock2");
      l.lock3 = child("Lock3");
      l.comingSoon = child("Soon", false);
      l.coinstxt = &s.createObject("Coins", &root).addComponent<TextLabel>();
      l.leveltext = &s.createObject("Level", &root).addComponent<TextLabel>();
      l.loadingBar = &s.createObject("Bar", &root).addComponent<Image>();
      lobby = &l;
    });
    step();
  }
  // Relies on findObject passing over hidden objects, so a null stands for hidden as well as
  // absent.
  bool shown(const char* name) { return engine.findObject(name) != nullptr; }
  LobbyManager* lobby = nullptr;
};

TEST_F(LobbyTest, MachinesOpenByLevelOrByTheirLockKeys) {
  struct Case {
    int level;
    int lock2, lock3;  // -1: not stored
    bool open2, open3;
  };
  // Levels 4 and 5 lie on either side of the second machine's limit, 9 and 10 of the third's. A
  // stored 1 opens its own lock even at level 1, and the third can be open while the second is
  // shut. A stored 0 opens nothing.
  const std::vector<Case> cases = {
      {1, -1, -1, false, false}, {4, -1, -1, false, false}, {5, -1, -1, true, false},
      {9, -1, -1, true, false},  {10, -1, -1, true, true},  {1, 1, -1, true, false},
      {1, -1, 1, false, true},   {4, 0, 0, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "level " << k.level << " keys " << k.lock2 << " " << k.lock3);
    // The cases share one store: without this, the lock2 key of the sixth case would open the
    // second machine in the seventh.
    engine.prefs().deleteAll();
    engine.prefs().setInt("welcome", 1);
    engine.prefs().setInt("Level", k.level);
    if (k.lock2 >= 0) engine.prefs().setInt("lock2", k.lock2);
    if (k.lock3 >= 0) engine.prefs().setInt("lock3", k.lock3);
    lobbyScene();
    EXPECT_FALSE(shown("Lock1"));
    EXPECT_EQ(!shown("Lock2"), k.open2);
    EXPECT_EQ(!shown("Lock3"), k.open3);
    EXPECT_EQ(lobby->leveltext->text, "LEVEL " + std::to_string(k.level));
  }
}

TEST_F(LobbyTest, APaidUnlockChargesTheStoredBalanceAsItIsWhenPaid) {
  engine.prefs().setInt("welcome", 1);
  engine.prefs().setInt("Credit", 1000);
  lobbyScene();
  // The wheel pays into the store while the lobby is open.
  engine.prefs().setInt("Credit", 60000);
  // 60000 - 50000 leaves 10000. Had the lobby used the 1000 it read when it opened, the price
  // would have been out of reach.
  lobby->Slot2Unlock(50000);
  EXPECT_FALSE(shown("Lock2"));
  EXPECT_EQ(lobby->totalCoins, 10000);
  EXPECT_EQ(lobby->playerCoins, 10000);
  EXPECT_EQ(LobbyManager::PlayerCoins, 10000);
  EXPECT_EQ(durableInt("Credit"), 10000);
  EXPECT_EQ(durableInt("lock2"), 1);
  step(40);
  EXPECT_EQ(lobby->coinstxt->text, "10,000");

  // Open already: a second press charges nothing.
  lobby->Slot2Unlock(50000);
  EXPECT_EQ(durableInt("Credit"), 10000);

  // Exactly enough leaves nothing.
  lobby->Slot3Unlock(10000);
  EXPECT_FALSE(shown("Lock3"));
  EXPECT_EQ(durableInt("Credit"), 0);
}

TEST_F(LobbyTest, AShortBalanceOpensTheShopToReturnToTheLobbyAndChargesNothing) {
  engine.prefs().setInt("welcome", 1);
  engine.prefs().setInt("Credit", 49999);
  lobbyScene();
  lobby->Slot2Unlock(50000);
  EXPECT_EQ(engine.prefs().getInt("lastscene"), 1);
  EXPECT_EQ(engine.prefs().getInt("lock2"), 0);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 49999);
  step();
  EXPECT_EQ(engine.activeSceneName(), "Shop");
}

TEST_F(LobbyTest, WithoutAShopSceneAShortBalanceShowsComingSoonAndLogsNoError) {
  // An empty table drops the shop, and just the lobby's scene is put back. With no Credit stored
  // the balance is 0, so a price of 100 is already too much.
  engine.buildTable() = BuildTable();
  engine.buildTable().add(1, "TestScene", [this](Scene& s) { builder(s); });
  engine.prefs().setInt("welcome", 1);
  lobbyScene();
  lobby->Slot3Unlock(100);
  step();
  EXPECT_EQ(engine.activeSceneName(), "TestScene");
  EXPECT_TRUE(shown("Soon"));
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
  seconds(lobby->comingSoonSeconds + 0.1);
  EXPECT_FALSE(shown("Soon"));
}

TEST_F(LobbyTest, AMachineGoesLiveFiveSecondsAfterItWasAskedForNeverEarlier) {
  engine.prefs().setInt("welcome", 1);
  lobbyScene();
  lobby->LoadScenes(3);
  EXPECT_FALSE(shown("Main"));
  EXPECT_TRUE(shown("Loading2"));
  // Comparing the operation before and after shows that the second request does not replace the
  // pending load.
  const auto first = lobby->sceneLoadOperation;
  lobby->LoadScenes(3);  // a second request while one is pending
  EXPECT_EQ(lobby->sceneLoadOperation, first);
  int frames = 0;
  while (engine.activeSceneName() == "TestScene" && frames < 400) {
    step();
    ++frames;
    // By the third frame the bar is full although the lobby stays for several seconds more:
    // loading and going live are separate steps.
    if (frames == 3) {
      EXPECT_FLOAT_EQ(LobbyManager::instance->loadingBar->fillAmount, 1.0f);
    }
  }
  // 5 s at 60 frames a second: live at the end of frame 300 or 301.
  EXPECT_GE(frames, 300);
  // Adding 1/60 three hundred times may land just under 5, and then one more frame is needed.
  EXPECT_LE(frames, 301);
  EXPECT_EQ(engine.activeSceneName(), "Machine");
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(LobbyTest, AMachineThatCannotLoadBringsTheLobbyBack) {
  engine.prefs().setInt("welcome", 1);
  lobbyScene();
  lobby->LoadScenes(42);
  EXPECT_TRUE(logs.contains(LogLevel::Error, "42"));
  EXPECT_TRUE(shown("Main"));
  EXPECT_FALSE(shown("Loading2"));
  // Six seconds outlast the five-second wait, so an activation still scheduled for the failed load
  // would have logged its error by now.
  seconds(6);
  EXPECT_EQ(engine.activeSceneName(), "TestScene");
  EXPECT_FALSE(logs.contains("SceneLoadOperation is null"));

  // Activation asked for with no load at all.
  lobby->ActivateScene();
  EXPECT_TRUE(logs.contains(
      LogLevel::Error, "SceneLoadOperation is null. Ensure LoadSceneInBackground was called."));
}

TEST_F(LobbyTest, TheWelcomeReplacesTheMainScreenOnTheFirstStartOnly) {
  lobbyScene();
  EXPECT_EQ(durableInt("welcome"), 1);
  // With the frame lobbyScene() has run this makes 55 frames, about 0.92 s; the next 0.2 s brings
  // it to 67 frames, about 1.12 s, so the switch must fall between the two.
  seconds(0.9);
  EXPECT_TRUE(shown("Main"));
  seconds(0.2);
  EXPECT_FALSE(shown("Main"));
  EXPECT_TRUE(shown("Welcome"));

  lobbyScene();
  seconds(3);
  EXPECT_TRUE(shown("Main"));
  EXPECT_FALSE(shown("Welcome"));
}

// Records each report and keeps its callback instead of answering, so the test decides when and
// how the service replies. A new report replaces the callback held before.
class FakeSocial : public SocialService {
 public:
  bool in = false;
  std::vector<std::pair<std::string, long long>> reports;
  Done pending;
  bool signedIn() const override { return in; }
  void reportScore(const std::string& board, long long score, Done done) override {
    reports.emplace_back(board, score);
    pending = std::move(done);
  }
};

TEST_F(LobbyTest, TheCoinsLeaderboardHearsTheStoredBalanceOnlyFromASignedInPlayer) {
  engine.prefs().setInt("welcome", 1);
  lobbyScene();
  // Without the service the lobby plays on, warning at most once.
  lobby->UpdateLeaderboard();
  lobby->UpdateLeaderboard();
  EXPECT_LE(logs.count(LogLevel::Warning), 1);
  EXPECT_EQ(logs.count(LogLevel::Error), 0);

  auto& social = engine.services().install<SocialService>(std::make_unique<FakeSocial>());
  lobby->UpdateLeaderboard();
  EXPECT_TRUE(social.reports.empty());

  social.in = true;
  engine.prefs().setInt("Credit", 4321);
  lobby->UpdateLeaderboard();
  ASSERT_EQ(social.reports.size(), 1u);
  EXPECT_EQ(social.reports[0].first, "CoinsRanking");
  EXPECT_EQ(social.reports[0].second, 4321);
  EXPECT_EQ(lobby->playerCoins, 4321);
  social.pending(true, "");
  EXPECT_TRUE(logs.contains(LogLevel::Info, "Leaderboard updated successfully"));
  lobby->UpdateLeaderboard();
  social.pending(false, "offline");
  EXPECT_TRUE(logs.contains(LogLevel::Error, "Failed to update leaderboard"));
}

}  // namespace
}  // namespace lumora::testing
