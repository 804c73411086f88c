// The accounts and boards end to end: the embedded backend in process, and
// two autoplay bots against a real lumora-server.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/autoplay.h"
#include "app/autoplay_online.h"
#include "engine/pref_store.h"
#include "engine/render/presentation.h"
#include "engine/render/render_system.h"
#include "lobby/lobby_manager.h"
#include "missions/spin_data_manager.h"
#include "online/leaderboard.h"
#include "platform/http_backend_client.h"
#include "platform/services/platform_services.h"
#include "scenes/leaderboard_scenes.h"
#include "tests/online/online_fixture.h"
#include "tests/server/service_harness.h"
#include "tests/server/test_support.h"

namespace lumora {
namespace {

// A game on a data folder and a backend, with the login panel in a lobby
// stand-in named as the real lobby, so that the boards' way back leads there.
struct Game {
  // Sets up in a fixed order: the statics are cleared, the address goes into the settings before
  // BackendSystem::create(), which isn't given it directly, and the lobby is loaded last, when the
  // systems it uses are in place. An empty address selects the embedded backend. The lambda is
  // needed because the options must be complete before the engine member is constructed.
  explicit Game(const std::string& dataDir, const std::string& backendUrl, std::uint32_t seed = 1)
      : engine([&] {
          EngineOptions o = testing::quietOptions(dataDir);
          o.seed = seed;
          // Setting ONLINE_DEBUG in the environment, to any value, raises the log level for a run.
          if (std::getenv("ONLINE_DEBUG")) o.logLevel = LogLevel::Info;
          return o;
        }()) {
    testing::resetOnlineStatics();
    engine.settings().backendUrl = backendUrl;
    std::string error;
    auto client = BackendSystem::create(engine, dataDir, error);
    EXPECT_TRUE(client) << error;
    engine.addSystem(std::make_unique<BackendSystem>(std::move(client)));
    installPlatformServices(engine, {true, dataDir});
    PresentationOptions p;
    p.assetDir = LUMORA_ASSET_DIR;
    p.drawOnDemand = true;
    EXPECT_TRUE(installPresentation(engine, p, error)) << error;
    engine.buildTable().add(testing::kAccountSceneIndex, "Game_Lobby", [](Scene& scene) {
      SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
      canvas.addComponent<Image>().color = Color::rgba8(30, 60, 50);
      buildLoginPanel(canvas);
    });
    engine.buildTable().add(kLeaderboardIndex, "Leaderboard", buildLeaderboardScene);
    engine.buildTable().add(kLeaderboardSpinIndex, "LeaderboardSpin", buildLeaderboardSpinScene);
    engine.loadSceneNow("Game_Lobby");
  }
  // Runs while the engine member still exists, so the statics are cleared before the objects they
  // may refer to are destroyed.
  ~Game() { testing::resetOnlineStatics(); }

  // Steps the game at 60 frames a second until the condition holds. Answers come in real time and
  // not in game time, hence the short sleep after each frame. The default of 6000 frames is 100
  // seconds of game time but only about 2 seconds of sleeping. The last check catches a condition
  // met by the final frame.
  bool runUntil(const std::function<bool()>& done, int frames = 6000) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      engine.frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
  }

  Engine engine;
};

// Reads in binary so that a database comes through unchanged. A file that can't be opened gives an
// empty string, the same as an empty file.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two games use the same folder one after the other. The inner block ends the first before the
// second starts, so the login can only come from what was stored on disk.
TEST(OnlineEmbeddedTest, ARegisteredPlayerIsLoggedInAtTheNextStart) {
  testing::TempDir dir;
  {
    Game game(dir.path().string(), "");
    auto* c = BackendController::shared();
    // The controller doesn't exist until the lobby has run, so the condition also refreshes the
    // pointer that the lines below use.
    ASSERT_TRUE(game.runUntil([&] { return c = BackendController::shared(); }, 10));
    c->emailInput->setText("ann@example.com");
    c->passwordInput->setText("ann-secret");
    c->usernameInput->setText("Ann");
    c->RegisterButton();
    ASSERT_TRUE(game.runUntil([&] { return BackendController::HasLogedIn; }));
    ASSERT_TRUE(game.runUntil([&] { return c->loginBtnText->text == "Logout"; }));
  }
  // The password must not stand in the settings file as plain text, although the second game fills
  // the field with it again.
  EXPECT_EQ(fileText((dir.path() / "prefs.db").string()).find("ann-secret"), std::string::npos);
  Game game(dir.path().string(), "");
  ASSERT_TRUE(game.runUntil([&] { return BackendController::HasLogedIn; }));
  auto* c = BackendController::shared();
  ASSERT_TRUE(game.runUntil([&] { return c->usernameText->text == "Ann"; }));
  EXPECT_EQ(c->passwordInput->text, "ann-secret");
}

// Plays one bot until it has seen both boards with rows.
void playBot(const std::string& serverUrl, const std::string& dataDir, std::uint32_t seed,
             int spins, int coins, bool buyer, const std::string& shotDir) {
  Game game(dataDir, serverUrl, seed);
  // Drops the counter of a previous bot before this one creates its own with its own number of
  // spins.
  SpinDataManager::Instance.reset();
  game.engine.createObject("SpinDataManager")
      .addComponent<SpinDataManager>()
      .SetLeaderboardSpinCount(spins);
  LobbyManager::PlayerCoins = coins;
  Autoplay bot(game.engine, shotDir);
  addOnlineScreens(bot);
  bool reported = false;
  auto seenBoth = [&] {
    return bot.shots().count("leaderboard-coins") && bot.shots().count("leaderboard-spins");
  };
  // Ends when a picture of each board has been taken, or after 20,000 frames, so a bot that gets
  // stuck fails the test instead of hanging it.
  for (int i = 0; i < 20000 && !seenBoth(); ++i) {
    bot.beforeFrame();
    game.engine.frame(1.0 / 60);
    bot.afterFrame();
    // The themed machines report the day's spins after each spin.
    if (!reported && BackendController::HasLogedIn && BackendController::shared()) {
      // Needs a login and a live controller, so it is tried on each frame until both are there;
      // the flag then keeps it from being sent again.
      BackendController::shared()->UpdateSpinCount(spins);
      // What the store writes for a buyer.
      if (buyer)
        BackendSystem::of(game.engine)
            ->updateUserData(
                {{"PurchasedBadge", "true"}}, DataPermission::Public, [] {},
                [](const BackendError& e) { ADD_FAILURE() << e.details; });
      reported = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  bot.finish();
  EXPECT_TRUE(seenBoth()) << "bot " << seed << " last on " << bot.lastScreen();
  // The balance and the counter are static, and the next bot runs in the same process.
  LobbyManager::PlayerCoins = 0;
  SpinDataManager::Instance.reset();
}

// Two bots with separate data folders play in turn against one server process, then a third client
// reads what they left. One bot leads in spins and the other in coins, so mixed-up boards would
// show.
TEST(OnlineServerTest, TwoBotsRegisterSpinAndRankOnBothBoards) {
  testing::TempDir dir;
  testing::writeFile(dir.file("settings.json"), testing::testSettings().dump());
  // Port 0 lets the system pick a free port, which is then read back for the address.
  testing::ServerProcess server({"--listen", "127.0.0.1:0", "--database", dir.file("s.db"),
                                 "--config", dir.file("settings.json"), "--log-level", "off"},
                                dir.file("server.log"));
  std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  std::string shots = std::string(LUMORA_SCREENSHOT_DIR) + "/online";
  std::filesystem::create_directories(shots + "/first");
  std::filesystem::create_directories(shots + "/second");
  std::filesystem::create_directories(dir.file("one"));
  std::filesystem::create_directories(dir.file("two"));
  // Registration takes the country from the system locale's region.
  const char* locale = std::getenv("LC_ALL");
  // Keeps a copy, because the pointer from getenv may no longer be valid once setenv has changed
  // the variable.
  std::string saved = locale ? locale : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  playBot(url, dir.file("one"), 11, 30, 1200, false, shots + "/first");
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  playBot(url, dir.file("two"), 22, 12, 98000, true, shots + "/second");
  if (locale)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");

  // A third player reads both boards.
  MainThreadQueue queue;
  HttpBackendClient reader(url, BackendSettings{}, queue);
  bool done = false;
  // FAIL() inside the callback leaves only the callback. The test itself stops at the wait below,
  // because done stays false.
  reader.registerAccount(
      {"reader@example.com", "reader-pw", "reader", "reader", ""},
      [&](const LoginResult&) { done = true; },
      [&](const BackendError& e) { FAIL() << e.details; });
  std::map<std::string, std::vector<LeaderboardEntry>> boards;
  // Gives up after 5000 rounds of 2 milliseconds, about 10 seconds.
  auto pump = [&](const std::function<bool()>& until) {
    for (int i = 0; i < 5000 && !until(); ++i) {
      queue.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return until();
  };
  ASSERT_TRUE(pump([&] { return done; }));
  // Both requests are open together and may be answered in either order, so each callback files
  // its list under its own name.
  for (const char* name : {"CoinsRanking", "TopSpinners"})
    reader.getLeaderboard(
        {name, 0, 100},
        [&boards, name](const std::vector<LeaderboardEntry>& e) { boards[name] = e; },
        [](const BackendError& e) { FAIL() << e.details; });
  ASSERT_TRUE(pump([&] { return boards.size() == 2; }));
  auto values = [&](const char* name) {
    std::vector<int> v;
    for (const auto& e : boards[name]) v.push_back(e.value);
    return v;
  };
  // Exact lists also show that the reader, who submitted nothing, is on neither board.
  EXPECT_EQ(values("CoinsRanking"), (std::vector<int>{98000, 1200}));
  EXPECT_EQ(values("TopSpinners"), (std::vector<int>{30, 12}));
  ASSERT_EQ(boards["TopSpinners"].size(), 2u);
  // The bot with 30 spins is the one with 1200 coins, so first place here and second place there
  // must be the same player.
  EXPECT_EQ(boards["TopSpinners"][0].playerId, boards["CoinsRanking"][1].playerId);
  ASSERT_EQ(boards["TopSpinners"][0].profile.locations.size(), 1u);
  EXPECT_EQ(boards["TopSpinners"][0].profile.locations[0].countryCode, "DE");
  // Searching backwards from index 1 gives 1 only if "ot" starts at the second letter, as in
  // "Bot", whatever the first letter is.
  EXPECT_EQ(boards["CoinsRanking"][0].displayName.rfind("ot", 1), 1u);
}

// Draws a full board with the real renderer and scripted data and saves a picture of it. It has no
// fixture, so it sets the login state and the balance itself and clears them at the end.
TEST(OnlineScreenTest, AHundredRowsScrollToThePlayersRow) {
  Engine engine(testing::quietOptions());
  testing::resetOnlineStatics();
  auto client = std::make_unique<testing::ScriptedBackend>(engine.mainThread());
  // Taken before the client is moved into the system. The object itself stays where it is, so the
  // reference remains good while the engine lives.
  testing::ScriptedBackend& backend = *client;
  engine.addSystem(std::make_unique<BackendSystem>(std::move(client)));
  PresentationOptions p;
  p.assetDir = LUMORA_ASSET_DIR;
  p.drawOnDemand = true;
  std::string error;
  ASSERT_TRUE(installPresentation(engine, p, error)) << error;
  engine.buildTable().add(kLeaderboardIndex, "Leaderboard", buildLeaderboardScene);
  // Eleven values repeat down the list, among them an unknown code and an empty one that leaves
  // the row without a location. The player at index 57 gets index 2, "fr".
  const char* countries[] = {"us", "de", "fr", "br", "jp", "gb", "it", "es", "se", "zz", ""};
  for (int i = 0; i < 100; ++i) {
    std::string id = i == 57 ? "P-ME" : "P" + std::to_string(i);
    // Each value is 17,321 below the one before; the last row still has 285,221, so all stay
    // positive and in order.
    LeaderboardEntry e{
        id, i == 57 ? "Mia" : "Player " + std::to_string(i + 1), i, 2000000 - i * 17321, {}};
    if (*countries[i % 11]) e.profile.locations.push_back({countries[i % 11]});
    backend.boards["CoinsRanking"].push_back(e);
  }
  backend.loggedIn = true;
  BackendController::HasLogedIn = true;
  // The same 1,012,703 as in the player's own entry, so the balance and the board agree.
  LobbyManager::PlayerCoins = 2000000 - 57 * 17321;
  engine.loadSceneNow("Leaderboard");
  for (int i = 0; i < 8; ++i) engine.frame(1.0 / 60);
  auto* board = engine.findComponent<Leaderboard>();
  ASSERT_EQ(board->rowCount(), 100);
  ASSERT_TRUE(board->playerRow);
  // The position is 1 at the top and 0 at the bottom. The player is a little below the middle, so
  // the view must come to rest between 0.3 and 0.6.
  EXPECT_LT(board->scrollRect->verticalNormalizedPosition(), 0.6f);
  EXPECT_GT(board->scrollRect->verticalNormalizedPosition(), 0.3f);
  std::filesystem::create_directories(std::string(LUMORA_SCREENSHOT_DIR) + "/online");
  std::string shot = std::string(LUMORA_SCREENSHOT_DIR) + "/online/leaderboard-hundred.png";
  EXPECT_TRUE(engine.system<RenderSystem>()->saveScreenshot(shot, error)) << error;
  LobbyManager::PlayerCoins = 0;
  testing::resetOnlineStatics();
}

}  // namespace
}  // namespace lumora
