// Sessions trusted from memory: never past their expiry or their age, never
// after this server ended them, and within the age after another server did.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "backend/console_store.h"
#include "backend/crypto.h"
#include "backend/migrations.h"
#include "backend/service.h"
#include "backend/session_cache.h"
#include "backend/time_text.h"
#include "server/console/console.h"
#include "server/console/html.h"
#include "server/metrics.h"
#include "server/server_routes.h"
#include "tests/server/service_harness.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;
using backend::SessionCache;
using nlohmann::json;

// Each row starts from a fresh cache holding hash-a for P1 with expiry 1000, so no row can affect
// the next. The one hour age far outlasts the test, which leaves expiry and forgetting as the only
// reasons for a miss.
TEST(SessionCache, TrustsASessionOnlyWhileYoungLiveAndNotForgotten) {
  struct Case {
    const char* what;
    // A bare function pointer, so a row's change may not capture anything.
    void (*change)(SessionCache&);
    std::int64_t now;
    bool found;
  };
  // The expiry is exclusive: with expiry 1000 a look-up at 1000 already misses. Forgetting P2 must
  // leave P1's entry alone.
  const Case cases[] = {
      {"as remembered", [](SessionCache&) {}, 100, true},
      {"at its expiry", [](SessionCache&) {}, 1000, false},
      {"its token forgotten", [](SessionCache& c) { c.forget("hash-a"); }, 100, false},
      {"its player forgotten", [](SessionCache& c) { c.forgetPlayer("P1"); }, 100, false},
      {"another player forgotten", [](SessionCache& c) { c.forgetPlayer("P2"); }, 100, true},
      {"all forgotten", [](SessionCache& c) { c.clear(); }, 100, false},
  };
  for (const Case& c : cases) {
    SessionCache cache(1h);
    cache.remember("hash-a", "P1", 1000, cache.generation());
    c.change(cache);
    EXPECT_EQ(cache.find("hash-a", c.now).has_value(), c.found) << c.what;
  }
}

TEST(SessionCache, AgesOutAndZeroKeepsNothing) {
  // The age runs on real time, not on the `now` passed in: both look-ups pass 1, far below the
  // expiry of 1000, and only the sleep of twice the age separates them.
  SessionCache brief(30ms);
  brief.remember("hash-a", "P1", 1000, brief.generation());
  EXPECT_EQ(brief.find("hash-a", 1).value_or(""), "P1");
  std::this_thread::sleep_for(60ms);
  EXPECT_FALSE(brief.find("hash-a", 1));

  // An age of zero turns the cache off: remember may still be called, but the entry is never
  // found.
  SessionCache off(0ms);
  off.remember("hash-a", "P1", 1000, off.generation());
  EXPECT_FALSE(off.find("hash-a", 1));
}

// A logout that lands while a look-up is in the database: what the look-up
// found may predate it, so it is not kept.
TEST(SessionCache, ALookUpOverlappingAForgetIsNotKept) {
  SessionCache cache(1h);
  // Taken before the forget, as a look-up would take it before asking the database. The token is
  // not cached at this point, so a forget has to count even when it finds nothing to remove.
  std::uint64_t before = cache.generation();
  cache.forget("hash-a");
  cache.remember("hash-a", "P1", 1000, before);
  EXPECT_FALSE(cache.find("hash-a", 1));
}

TEST(SessionCache, AnEntryPastHalfItsAgeAsksOnceToBeLookedUpAgain) {
  SessionCache cache(200ms);
  cache.remember("hash-a", "P1", 1000, cache.generation());
  EXPECT_FALSE(cache.claimRefresh("hash-a"));
  // 120 ms is past half of the 200 ms age but short of the whole, so the entry is due for a
  // refresh and can still be found.
  std::this_thread::sleep_for(120ms);
  EXPECT_TRUE(cache.claimRefresh("hash-a"));
  // The first claim takes the refresh; later callers are told no, so that one stale entry does not
  // send all of them to the database.
  EXPECT_FALSE(cache.claimRefresh("hash-a"));
  EXPECT_TRUE(cache.find("hash-a", 1)) << "still trusted while it is looked up";
  // Remembering the token again restarts its age and makes a later claim possible, but not yet.
  cache.remember("hash-a", "P1", 1000, cache.generation());
  EXPECT_FALSE(cache.claimRefresh("hash-a"));
  // A token that was never remembered has nothing to refresh.
  EXPECT_FALSE(cache.claimRefresh("hash-b"));
}

TEST(SessionCache, StaysWithinItsCapacity) {
  SessionCache cache(1h, 3);
  for (int i = 0; i < 10; ++i) {
    cache.remember("hash-" + std::to_string(i), "P", 1000, cache.generation());
    // Checked after each insertion, so the cache may not overshoot its capacity of 3 even for a
    // moment between calls.
    EXPECT_LE(cache.size(), 3u);
  }
  // Room is made by dropping older entries, not by turning the newest one away.
  EXPECT_TRUE(cache.find("hash-9", 1));
}

// Two services on one database stand for two servers behind one store.
class SharedSessions : public ::testing::Test {
 protected:
  // Both services get the same database, clock and settings and differ only in what each holds in
  // memory. The cache ages are short enough to wait out in a test, yet long enough for a request
  // sent straight after another to find its entry. The console is tied to here_ alone.
  void SetUp() override {
    db_ = backend::openDatabase(dir_.file("shared.db"), 4);
    backend::migrate(*db_);
    json settings = testSettings();
    settings["sessionCacheMs"] = 500;
    settings["leaderboardCacheMs"] = 400;
    log_.setThreshold(LogLevel::Off);
    here_.emplace(*db_, backend::parseSettings(settings), clock_, log_);
    elsewhere_.emplace(*db_, backend::parseSettings(settings), clock_, log_);
    console_.emplace(*db_, *here_, metrics_, server::ConsoleSettings{}, clock_, log_);
    // The lowest accepted cost keeps password hashing from slowing down every test of the fixture.
    backend::ConsoleStore(*db_).addUser(
        {"sam", backend::ConsoleRole::Support,
         backend::hashPassword("sam-password", backend::minimumPasswordCost())},
        "test", backend::toMicros(clock_.utcNow()));
  }

  static int call(backend::Service& service, const char* method, const char* path,
                  const std::string& token, const std::string& body = "") {
    return service.handle({method, path, {}, "Bearer " + token, body, "127.0.0.1"}).status;
  }
  // Needs a live session, so its status tells whether the service accepts the token: 200 while it
  // does, 401 once it is ended. A successful read also leaves the session trusted in that
  // service's memory.
  static int read(backend::Service& service, const std::string& token) {
    return call(service, "GET", "/v1/me/statistics", token);
  }

  // Registers through here_ only. The name goes into both the email and the username, so each call
  // in a test uses its own. Fields absent from the reply become empty strings instead of throwing.
  Account signUp(const std::string& name) {
    backend::ApiResponse r = here_->handle(
        {"POST",
         "/v1/accounts/register",
         {},
         "",
         json{{"email", name + "@example.com"}, {"password", "secret1"}, {"username", name}}.dump(),
         "127.0.0.1"});
    json body = json::parse(r.body);
    return {body.value("playerId", ""), body.value("sessionToken", "")};
  }

  server::WebReply console(const std::string& path, const std::string& body,
                           const std::string& cookie) {
    server::WebRequest r;
    // The body decides the method, so this helper cannot send a POST without one.
    r.api.method = body.empty() ? "GET" : "POST";
    r.api.path = path;
    r.api.body = body;
    r.api.remoteAddress = "10.0.0.1";
    if (!cookie.empty()) r.cookie = std::string(server::Console::kCookie) + "=" + cookie;
    return console_->handle(r);
  }

  // Signs in as sam and runs one player action from the player's page.
  int operatorAction(const std::string& playerId, const std::string& action) {
    server::WebReply in = console("/console/signin", "name=sam&password=sam-password", "");
    std::string cookie;
    for (const auto& [name, value] : in.headers) {
      // The searched text is 15 characters long, so at + 15 is where the 64 character cookie value
      // starts.
      std::size_t at = value.find("lumora_console=");
      if (name == "Set-Cookie" && at != std::string::npos) cookie = value.substr(at + 15, 64);
    }
    std::string page = console("/console/dashboard", "", cookie).body;
    std::size_t at = page.find("name=\"csrf\" value=\"");
    // The token starts 19 characters on, past name="csrf" value=" and its opening quote. If the
    // field is absent, an empty token is sent and the caller's check of the status reports the
    // failure.
    std::string csrf = at == std::string::npos ? "" : page.substr(at + 19, 64);
    return console("/console/players/" + playerId + "/" + action,
                   "csrf=" + server::console::urlEncode(csrf), cookie)
        .status;
  }

  // Members are destroyed in reverse order, so the console goes before the services, and those
  // before the database, log, clock and directory they were built on. Keep that order when adding
  // members.
  TempDir dir_;
  // Session expiry follows this clock, which tests move by hand; the cache ages follow real time.
  FakeClock clock_{utc(2026, 5, 10, 12, 0, 0)};
  Logger log_;
  server::Metrics metrics_;
  std::unique_ptr<backend::Database> db_;
  std::optional<backend::Service> here_;
  std::optional<backend::Service> elsewhere_;
  std::optional<server::Console> console_;
};

TEST_F(SharedSessions, ThisServersOwnEndingsTakeEffectAtOnce) {
  for (std::string action : {"logout", "disable", "end-sessions"}) {
    SCOPED_TRACE(action);
    Account player = signUp("own-" + action);
    // Puts the session in this server's memory. Without this read the 401 below could come
    // straight from the database and would prove nothing about the cache.
    ASSERT_EQ(read(*here_, player.token), 200);
    if (action == "logout") {
      ASSERT_EQ(call(*here_, "POST", "/v1/accounts/logout", player.token, "{}"), 200);
    } else {
      // The console answers a completed action with a redirect, hence 303 and not 200.
      ASSERT_EQ(operatorAction(player.playerId, action), 303);
    }
    EXPECT_EQ(read(*here_, player.token), 401);
  }
}

TEST_F(SharedSessions, AnotherServersLogoutShowsWithinTheCacheAge) {
  Account player = signUp("roamer");
  ASSERT_EQ(read(*here_, player.token), 200);
  ASSERT_EQ(call(*elsewhere_, "POST", "/v1/accounts/logout", player.token, "{}"), 200);
  EXPECT_EQ(read(*elsewhere_, player.token), 401);
  // This server trusted the session a moment ago and may go on doing so for
  // the cache age, but no longer.
  EXPECT_EQ(read(*here_, player.token), 200);
  int status = 200;
  // Polls for at least 2 seconds against a cache age of 500 ms. Reading every 20 ms also shows
  // that use does not prolong trust: if each read renewed the age, the session would never end
  // here.
  for (int i = 0; i < 100 && status == 200; ++i) {
    std::this_thread::sleep_for(20ms);
    status = read(*here_, player.token);
  }
  EXPECT_EQ(status, 401);
}

TEST_F(SharedSessions, ACachedSessionStillEndsAtItsExpiry) {
  Account player = signUp("brief");
  ASSERT_EQ(read(*here_, player.token), 200);
  // Moves 400 days ahead while almost no real time passes. The entry is still young by its age, so
  // only the expiry kept with it can refuse the session.
  clock_.advance(std::chrono::hours(24 * 400));
  EXPECT_EQ(read(*here_, player.token), 401);
}

// What the HTTP front answers without a worker: only for a session already
// trusted, only a page already rendered, and an update once committed.
TEST_F(SharedSessions, OnlyTrustedSessionsAreServedWithoutTheDatabase) {
  Account player = signUp("quick");
  // Each request carries the same max=10, so the board requests below all ask for the same page.
  auto request = [&](const char* method, const char* path, std::string body = "") {
    return backend::ApiRequest{method, path,       {{"max", "10"}}, "Bearer " + player.token,
                               body,   "127.0.0.1"};
  };
  const char* board = "/v1/leaderboards/CoinsRanking";
  const std::string update = R"({"statistics":[{"name":"CoinsRanking","value":77}]})";
  // Passed where updateLater must decline: a declined request stays with the caller, and its
  // callback must not run.
  auto never = [](backend::ApiResponse) { ADD_FAILURE() << "answered"; };
  // Signing up does not by itself make the session trusted; the first read below does.
  EXPECT_FALSE(here_->updateLater(request("POST", "/v1/me/statistics", update), never));
  EXPECT_FALSE(here_->answerFromMemory(request("GET", board)));

  ASSERT_EQ(read(*here_, player.token), 200);
  // The session is trusted by now, but the page has not been rendered, so there is still nothing
  // to answer with.
  EXPECT_FALSE(here_->answerFromMemory(request("GET", board)));
  backend::ApiResponse rendered = here_->handle(request("GET", board));
  ASSERT_EQ(rendered.status, 200);
  std::shared_ptr<const std::string> known = here_->answerFromMemory(request("GET", board));
  ASSERT_TRUE(known);
  EXPECT_EQ(*known, rendered.body);
  // Only a POST to the statistics path is taken; the right path with GET and another path with
  // POST are both declined.
  EXPECT_FALSE(here_->updateLater(request("GET", "/v1/me/statistics"), never));
  EXPECT_FALSE(here_->updateLater(request("POST", "/v1/me/data", update), never));

  // A refusal is answered before the call returns.
  int refused = 0;
  // True means the request was taken, not that it succeeded: an empty list is taken and then
  // answered with 400.
  EXPECT_TRUE(here_->updateLater(request("POST", "/v1/me/statistics", "{\"statistics\":[]}"),
                                 [&](backend::ApiResponse r) { refused = r.status; }));
  EXPECT_EQ(refused, 400);

  // Atomic because the answer may come from another thread after the commit. Zero stands for not
  // answered yet, and the loop below waits about 3 seconds at most.
  std::atomic<int> status{0};
  EXPECT_TRUE(here_->updateLater(request("POST", "/v1/me/statistics", update),
                                 [&](backend::ApiResponse r) { status = r.status; }));
  for (int i = 0; i < 300 && status == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(status, 200);
  // The page shows the update once asked again.
  EXPECT_FALSE(here_->answerFromMemory(request("GET", board)));
  EXPECT_NE(here_->handle(request("GET", board)).body.find("\"value\":77"), std::string::npos);

  // A worker may look the session up first; an unknown one is refused.
  Account other = signUp("worker");
  std::atomic<int> asked{0};
  backend::ApiRequest fresh = request("POST", "/v1/me/statistics", update);
  fresh.authorization = "Bearer " + other.token;
  // The last argument allows a session look-up inside the call. This player has signed up but
  // never read anything, so without it the update would be declined like the first one above.
  EXPECT_TRUE(here_->updateLater(
      fresh, [&](backend::ApiResponse r) { asked = r.status; }, true));
  for (int i = 0; i < 300 && asked == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(asked, 200);
  fresh.authorization = "Bearer " + std::string(64, 'a');
  int unknown = 0;
  EXPECT_TRUE(here_->updateLater(
      fresh, [&](backend::ApiResponse r) { unknown = r.status; }, true));
  EXPECT_EQ(unknown, 401);
}

// A page served from memory is reloaded before it is too old to serve, so
// that a change made through another server shows without a reader waiting.
TEST_F(SharedSessions, PagesServedFromMemoryAreReloadedAheadOfTime) {
  Account player = signUp("ahead");
  backend::ApiRequest board{
      "GET", "/v1/leaderboards/CoinsRanking", {}, "Bearer " + player.token, "", "127.0.0.1"};
  ASSERT_EQ(here_->handle(board).status, 200);
  // Written through the other service, so nothing tells here_ that its rendered page is out of
  // date.
  ASSERT_EQ(call(*elsewhere_, "POST", "/v1/me/statistics", player.token,
                 R"({"statistics":[{"name":"CoinsRanking","value":4321}]})"),
            200);
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    // The loop never calls handle, so the new value can only arrive through a reload that here_
    // starts itself. A null page counts as not shown yet.
    std::shared_ptr<const std::string> page = here_->answerFromMemory(board);
    shown = page && page->find("4321") != std::string::npos;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(shown);
}

TEST(ServerRoutes, OnlyTheGameApiIsLeftToTheService) {
  TempDir dir;
  auto db = backend::openDatabase(dir.file("routes.db"), 1);
  backend::migrate(*db);
  FakeClock clock;
  server::Metrics metrics;
  // With no console given, no path is left to the API, not even a game one.
  server::ServerRoutes metricsOnly(metrics, *db, clock, "", nullptr);
  EXPECT_FALSE(metricsOnly.leavesToApi("/v1/leaderboards/CoinsRanking"));
  EXPECT_FALSE(metricsOnly.leavesToApi("/metrics"));

  Logger log;
  backend::Service service(*db, backend::parseSettings(testSettings()), clock, log);
  server::Console console(*db, service, metrics, server::ConsoleSettings{}, clock, log);
  // With a console, game paths go to the service, while metrics and console paths stay with these
  // routes.
  server::ServerRoutes full(metrics, *db, clock, "key", &console);
  EXPECT_TRUE(full.leavesToApi("/v1/leaderboards/CoinsRanking"));
  EXPECT_FALSE(full.leavesToApi("/metrics"));
  EXPECT_FALSE(full.leavesToApi("/console/players"));
}

}  // namespace
}  // namespace lumora::testing
