// The game's backend client, embedded and over HTTP: handlers arrive on the
// main thread only, in call order, with readable failures.
#include <gtest/gtest.h>

#include <thread>

#include "backend/settings.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "platform/embedded_backend.h"
#include "platform/http_backend_client.h"
#include "tests/server/service_harness.h"
#include "tests/server/test_support.h"

namespace lumora {
namespace {

using testing::TempDir;

// The same tests run against both clients, so a difference in behaviour shows up as a failure of
// one variant.
enum class Kind { Embedded, Http };

// GoogleTest finds this function by its name and argument type and uses it to print the parameter
// in messages.
void PrintTo(Kind kind, std::ostream* out) {
  *out << (kind == Kind::Embedded ? "Embedded" : "Http");
}

// Client calls return before their answers arrive, so a test issues calls, pumps the queue until
// its handlers have run and then checks what they stored. finished_ is the usual count of handlers
// done; it starts at 0 in each test because GoogleTest builds a new fixture every time.
class BackendClientTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override { client_ = make(BackendSettings{}); }

  // May be called more than once in a test. The clients then share their accounts, through one
  // database file when embedded and through one server process over HTTP, which is how a test gets
  // a second session for the same player.
  std::unique_ptr<BackendClient> make(BackendSettings settings) {
    if (GetParam() == Kind::Embedded) {
      EmbeddedBackendOptions options{dir_.file("embedded.db"),
                                     backend::parseSettings(testing::testSettings())};
      // The age is read only while a backend is being built, so a test that changes it has to make
      // its client again after SetUp.
      if (embeddedSessionCacheAge_) options.service.sessionCacheAge = *embeddedSessionCacheAge_;
      log_.setThreshold(LogLevel::Off);
      return std::make_unique<EmbeddedBackend>(options, settings, queue_, log_, clock_);
    }
    // Started by the first HTTP client and reused by later ones. Listening on port 0 asks the
    // system for a free port, which port() then supplies, so parallel runs do not collide.
    if (!server_) {
      testing::writeFile(dir_.file("settings.json"), testing::testSettings().dump());
      server_ = std::make_unique<testing::ServerProcess>(
          std::vector<std::string>{"--listen", "127.0.0.1:0", "--database", dir_.file("s.db"),
                                   "--config", dir_.file("settings.json"), "--log-level", "off"},
          dir_.file("server.log"));
    }
    return std::make_unique<HttpBackendClient>(
        "http://127.0.0.1:" + std::to_string(server_->port()), settings, queue_);
  }

  // Drains the queue on this (the main) thread until done() or 10 s.
  template <class Pred>
  bool pump(Pred done) {
    // A steady clock, so a change of the system time cannot shorten or stretch the limit.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before each drain, so nothing is drained if it already holds. A
    // timeout returns false instead of failing the test, which is why callers wrap the call in an
    // assertion.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      queue_.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  BackendFailure unexpected() {
    // Counting the failure as finished lets a wait on finished_ end with the real error instead of
    // running into the ten-second limit.
    return [this](const BackendError& e) {
      ADD_FAILURE() << "backend failure: " << e.details;
      ++finished_;
    };
  }

  // The later logins in these tests rely on this pattern of address and on the shared password.
  RegisterRequest newPlayer(const std::string& name) {
    return {name + "@example.com", "secret1", name, name, "NL"};
  }

  // Members are destroyed in reverse order: the client goes first, while the server, queue, clock
  // and log it was given still exist, and the directory goes last, after the server that uses its
  // files.
  TempDir dir_;
  Logger log_;
  SystemClock clock_;
  MainThreadQueue queue_;
  std::unique_ptr<testing::ServerProcess> server_;
  std::unique_ptr<BackendClient> client_;
  std::optional<std::chrono::milliseconds> embeddedSessionCacheAge_;
  int finished_ = 0;
};

TEST_P(BackendClientTest, HandlersRunOnTheMainThreadOnlyWhenItDrains) {
  std::thread::id handlerThread;
  LoginResult result;
  client_->registerAccount(
      newPlayer("vic"),
      [&](const LoginResult& r) {
        handlerThread = std::this_thread::get_id();
        result = r;
        ++finished_;
      },
      unexpected());
  // Gives the work time to finish elsewhere without draining the queue. A handler called from a
  // worker thread would already have raised finished_ here.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(finished_, 0);
  ASSERT_TRUE(pump([&] { return finished_ == 1; }));
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
  EXPECT_TRUE(client_->isLoggedIn());
  EXPECT_EQ(client_->playerId(), result.playerId);
  EXPECT_EQ(result.profile.displayName, "vic");
  ASSERT_EQ(result.profile.locations.size(), 1u);
  EXPECT_EQ(result.profile.locations[0].countryCode, "NL");
}

TEST_P(BackendClientTest, CallsMadeRightAfterLoginGoOutSignedInAndInOrder) {
  // The handlers add their names, so this records the order of the answers; comparing it with the
  // order of the calls is the point of the test.
  std::vector<std::string> steps;
  client_->registerAccount(
      newPlayer("wes"), [&](const LoginResult&) { steps.push_back("register"); }, unexpected());
  // None of these waits for the registration's handler.
  client_->updateStatistics(
      {{"CoinsRanking", 1234}, {"TopSpinners", 9}}, [&] { steps.push_back("stats"); },
      unexpected());
  std::vector<LeaderboardEntry> board;
  // Asked before the rename further down, so the entry must still show the name given at
  // registration.
  client_->getLeaderboard(
      {"CoinsRanking", 0, 100},
      [&](const std::vector<LeaderboardEntry>& e) {
        board = e;
        steps.push_back("board");
      },
      unexpected());
  client_->updateUserData(
      {{"PurchasedBadge", "true"}}, DataPermission::Public, [&] { steps.push_back("data"); },
      unexpected());
  std::vector<bool> appended;
  AppendRequest purchase{"purchase_history",
                         {{"product_id", "pack2"}, {"amount", 100000}},
                         "p-1",
                         "purchases",
                         std::nullopt};
  // The same request twice, with the same "p-1": the first is answered true, the repeat false, and
  // the stored history ends with one purchase instead of two.
  for (int i = 0; i < 2; ++i) {
    client_->appendUserData(
        purchase, [&](bool a) { appended.push_back(a); }, unexpected());
  }
  std::string stored;
  // The handler receives the name as it was stored, without the spaces around it.
  client_->updateDisplayName(
      "  Wes Prime ",
      [&](const std::string& s) {
        stored = s;
        steps.push_back("rename");
      },
      unexpected());
  std::vector<StatisticValue> mine;
  client_->getStatistics(
      {"TopSpinners"},
      [&](const std::vector<StatisticValue>& v) {
        mine = v;
        steps.push_back("read");
      },
      unexpected());
  SystemTime serverTime{};
  client_->getServerTime(
      [&](SystemTime t) {
        serverTime = t;
        steps.push_back("time");
      },
      unexpected());
  // Seven named answers are expected. The two appends are not among them, but they were called
  // before the rename and answers keep the call order, so appended is complete by then as well. A
  // failure ends the wait early through finished_.
  ASSERT_TRUE(pump([&] { return steps.size() == 7 || finished_ > 0; }));

  EXPECT_EQ(steps, (std::vector<std::string>{"register", "stats", "board", "data", "rename", "read",
                                             "time"}));
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].displayName, "wes");
  EXPECT_EQ(board[0].value, 1234);
  EXPECT_EQ(board[0].position, 0);
  EXPECT_EQ(board[0].playerId, client_->playerId());
  EXPECT_EQ(board[0].profile.locations.at(0).countryCode, "NL");
  EXPECT_EQ(appended, (std::vector<bool>{true, false}));
  EXPECT_EQ(stored, "Wes Prime");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].value, 9);
  // The read says when the value was reached: just now.
  ASSERT_TRUE(mine[0].reachedAt);
  // A minute of slack allows for a slow run, while a wrong unit or epoch would still show.
  EXPECT_LT(std::chrono::abs(*mine[0].reachedAt - std::chrono::system_clock::now()),
            std::chrono::minutes(1));
  EXPECT_LT(std::chrono::abs(serverTime - std::chrono::system_clock::now()),
            std::chrono::minutes(1));

  // finished_ is still 0 here unless a call failed, because the handlers above write to steps; the
  // two reads below bring it to 2.
  UserData own, seen;
  client_->getUserData(
      {"purchase_history"},
      [&](const UserData& d) {
        own = d;
        ++finished_;
      },
      unexpected());
  // Asks for the player's own id, yet still gets the view other players have: the history stays
  // out although its owner could read it with getUserData.
  client_->getPlayerData(
      client_->playerId(), {"purchase_history", "PurchasedBadge"},
      [&](const UserData& d) {
        seen = d;
        ++finished_;
      },
      unexpected());
  ASSERT_TRUE(pump([&] { return finished_ >= 2; }));
  EXPECT_EQ(nlohmann::json::parse(own.at("purchase_history").value)["purchases"].size(), 1u);
  EXPECT_FALSE(own.at("purchase_history").isPublic);
  // Through the public view only the public key shows.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.at("PurchasedBadge").value, "true");
}

TEST_P(BackendClientTest, FailuresCarryAPlayerMessageAndAFullReport) {
  std::optional<BackendError> error;
  // Shared by the calls below, so error is emptied before each new wait; otherwise pump would
  // return at once on the previous failure.
  auto keep = [&](const BackendError& e) { error = e; };
  client_->login(
      "nobody@example.com", "secret1", [](const LoginResult&) { ADD_FAILURE(); }, keep);
  ASSERT_TRUE(pump([&] { return error.has_value(); }));
  EXPECT_EQ(error->status, 401);
  EXPECT_EQ(error->message, "The e-mail address or password is incorrect.");
  // The details name the request and the error code, neither of which appears in the message meant
  // for the player.
  EXPECT_NE(error->details.find("POST /v1/accounts/login"), std::string::npos) << error->details;
  EXPECT_NE(error->details.find("invalid_credentials"), std::string::npos) << error->details;
  EXPECT_FALSE(client_->isLoggedIn());

  // Not signed in: the backend refuses, as the game expects.
  error.reset();
  client_->updateStatistics(
      {{"TopSpinners", 3}}, [] { ADD_FAILURE(); }, keep);
  ASSERT_TRUE(pump([&] { return error.has_value(); }));
  EXPECT_EQ(error->status, 401);
  EXPECT_EQ(error->message, "Please log in again.");

  error.reset();
  // The last two fields are empty as well, yet the message has to be about the address.
  client_->registerAccount(
      {"bad", "secret1", "xavier", "", ""}, [](const LoginResult&) { ADD_FAILURE(); }, keep);
  ASSERT_TRUE(pump([&] { return error.has_value(); }));
  EXPECT_EQ(error->message, "Please enter a valid e-mail address.");
}

TEST_P(BackendClientTest, LogoutAndForgettingCredentialsSignOut) {
  client_->registerAccount(
      newPlayer("yan"), [&](const LoginResult&) { ++finished_; }, unexpected());
  // Called without waiting for the registration's answer, so the client has to end a session that
  // is still being opened when the call is made.
  client_->logout([&] { ++finished_; }, unexpected());
  ASSERT_TRUE(pump([&] { return finished_ == 2; }));
  EXPECT_FALSE(client_->isLoggedIn());
  EXPECT_EQ(client_->playerId(), "");

  client_->login(
      "yan@example.com", "secret1", [&](const LoginResult&) { ++finished_; }, unexpected());
  ASSERT_TRUE(pump([&] { return finished_ == 3; }));
  EXPECT_TRUE(client_->isLoggedIn());
  // Takes effect at once, with no handler to wait for and no drain in between.
  client_->forgetAllCredentials();
  EXPECT_FALSE(client_->isLoggedIn());
  std::optional<BackendError> error;
  // With the credentials gone the call still gets an answer: the same 401 as for a player who
  // never signed in.
  client_->getStatistics(
      {}, [](const std::vector<StatisticValue>&) { ADD_FAILURE(); },
      [&](const BackendError& e) { error = e; });
  ASSERT_TRUE(pump([&] { return error.has_value(); }));
  EXPECT_EQ(error->status, 401);
}

// The game signs in again at every visit to its lobby: a player keeps the
// newest ten sessions, and the oldest is ended by the eleventh.
TEST_P(BackendClientTest, APlayerKeepsTheNewestTenSessions) {
  // Two embedded backends are two servers on one database, each trusting
  // its own cache of sessions for a moment: these trust none.
  if (GetParam() == Kind::Embedded) {
    // SetUp has already made a client with the default cache age, so it is replaced here, before
    // the account is created.
    embeddedSessionCacheAge_ = std::chrono::milliseconds(0);
    client_ = make(BackendSettings{});
  }
  client_->registerAccount(
      newPlayer("ike"), [&](const LoginResult&) { ++finished_; }, unexpected());
  ASSERT_TRUE(pump([&] { return finished_ == 1; }));
  // The later sign-ins go through a second client, so client_ keeps the session from its
  // registration, the oldest one.
  auto other = make(BackendSettings{});
  // Counts from the current value of finished_, so it can be called again and again and waits for
  // its own login each time.
  auto signIn = [&] {
    const int before = finished_;
    other->login(
        "ike@example.com", "secret1", [&](const LoginResult&) { ++finished_; }, unexpected());
    return pump([&] { return finished_ == before + 1; });
  };
  // A read that needs a session serves as the probe: success means the session is alive, and 401
  // is the one failure accepted as a sign that it has ended.
  auto firstSessionWorks = [&] {
    std::optional<bool> works;
    client_->getStatistics(
        {}, [&](const std::vector<StatisticValue>&) { works = true; },
        [&](const BackendError& e) {
          EXPECT_EQ(e.status, 401) << e.details;
          works = false;
        });
    EXPECT_TRUE(pump([&] { return works.has_value(); }));
    return works.value_or(false);
  };
  // The registration opened the first session, so nine sign-ins make ten.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(signIn());
  EXPECT_TRUE(firstSessionWorks()) << "ten sessions: the first is still one of them";
  // The probe above has just used the first session, and that does not save it: sessions are
  // ranked by when they were opened, not by when they were last used.
  ASSERT_TRUE(signIn());
  EXPECT_FALSE(firstSessionWorks()) << "the eleventh session ends the oldest";
}

TEST_P(BackendClientTest, RecoveryMailUsesTheGamesTitleId) {
  // No account has this address in the test's new database, yet the request succeeds, so the
  // answer does not tell whether an account exists.
  client_->sendRecoveryEmail(
      "zed@example.com", [&] { ++finished_; }, unexpected());
  ASSERT_TRUE(pump([&] { return finished_ == 1; }));
  // The embedded service serves whatever title the game names.
  if (GetParam() == Kind::Embedded) return;
  // The HTTP server has a title of its own in its settings and answers 400 when a client names
  // another.
  auto other = make(BackendSettings{"another-title"});
  std::optional<BackendError> error;
  other->sendRecoveryEmail(
      "zed@example.com", [] { ADD_FAILURE(); }, [&](const BackendError& e) { error = e; });
  ASSERT_TRUE(pump([&] { return error.has_value(); }));
  EXPECT_EQ(error->status, 400);
}

// The last argument names the variants, so test names end in Embedded or Http instead of a number.
INSTANTIATE_TEST_SUITE_P(Both, BackendClientTest, ::testing::Values(Kind::Embedded, Kind::Http),
                         [](const auto& info) {
                           return std::string(info.param == Kind::Embedded ? "Embedded" : "Http");
                         });

TEST(HttpBackendClient, AnUnreachableServerIsANetworkFailure) {
  // Port 1 is privileged and nothing of ours listens there.
  MainThreadQueue queue;
  // The constructor does not fail for a server that cannot be reached; the failure comes to the
  // handler of the first call, through the queue like other answers.
  HttpBackendClient client("http://127.0.0.1:1", {}, queue);
  std::optional<BackendError> error;
  client.getServerTime([](SystemTime) { ADD_FAILURE(); },
                       [&](const BackendError& e) { error = e; });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // There is no fixture here and so no pump; the loop does the same with the same ten-second
  // limit.
  while (!error && std::chrono::steady_clock::now() < deadline) {
    queue.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(error.has_value());
  // No HTTP reply came, so the status is 0, which sets this apart from refusals by the server such
  // as 400 or 401.
  EXPECT_EQ(error->status, 0);
  EXPECT_EQ(error->code, "network");
  EXPECT_EQ(error->message,
            "Could not reach the game server. Please check your connection and try again.");
  EXPECT_NE(error->details.find("http://127.0.0.1:1"), std::string::npos) << error->details;
}

TEST(HttpBackendClient, RefusesAnAddressThatIsNotHttp) {
  MainThreadQueue queue;
  // A bad address is refused at construction, before a call is made: the first has a different
  // scheme, the second has none.
  EXPECT_THROW(HttpBackendClient("ftp://example.com", {}, queue), std::invalid_argument);
  EXPECT_THROW(HttpBackendClient("127.0.0.1:8080", {}, queue), std::invalid_argument);
}

}  // namespace
}  // namespace lumora
