// The operator console and /metrics, in process: sign-in and its cookie,
// roles and CSRF checked on the server, the audit log, deleting an account
// with everything it owns, disabled players, and the metrics' format.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "backend/console_store.h"
#include "backend/crypto.h"
#include "backend/migrations.h"
#include "backend/service.h"
#include "backend/settings.h"
#include "backend/time_text.h"
#include "server/console/console.h"
#include "server/console/html.h"
#include "server/metrics.h"
#include "server/server_routes.h"
#include "server/server_settings.h"
#include "tests/server/service_harness.h"

namespace lumora::testing {
namespace {

using backend::ConsoleRole;
using nlohmann::json;
using server::WebReply;
using server::WebRequest;

// Put into the service's settings and handed to the metrics routes, so the same key must open
// both.
constexpr const char* kAdminKey = "admin-key-for-tests";

// Returns the first header with exactly this name, case included. A missing header gives an empty
// string, which is how the tests check that no cookie was set.
std::string header(const WebReply& reply, const std::string& name) {
  for (const auto& [key, value] : reply.headers)
    if (key == name) return value;
  return "";
}

// Runs the service and the console in one process on one database, without sockets: call and api
// build the requests a listener would pass on. Each test starts with three console users, one per
// role: vera views, sam supports, ada administers.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef LUMORA_POSTGRES_SUITE
    std::string whyNot;
    std::optional<std::string> url = postgresUrl(whyNot);
    // Skipping here keeps the test body from running, so start is not reached without a database.
    if (!url) GTEST_SKIP() << whyNot;
    // A schema of its own per test keeps tests apart on one cluster.
    std::string schema = "c_" + backend::randomHex(8);
    backend::openDatabase(*url, 1)->transact(backend::Access::Write, [&](backend::SqlSession& s) {
      s.execute("CREATE SCHEMA " + schema);
    });
    location_ = *url + (url->find('?') == std::string::npos ? "?" : "&") +
                "options=-csearch_path%3D" + schema;
#else
    location_ = dir_.file("console.db");
#endif
    start({});
  }

  // Builds the service and console afresh with the given console settings. location_ stays the
  // same, so users, players and sessions from before a restart are still there.
  void start(server::ConsoleSettings consoleSettings) {
    // The console is built from the service and the database, and the service from the database,
    // so they are taken down in the opposite order before new ones are made.
    console_.reset();
    service_.reset();
    db_.reset();
    db_ = backend::openDatabase(location_, 4);
    backend::migrate(*db_);
    json settings = testSettings();
    settings["pushAdminKey"] = kAdminKey;
    log_.setThreshold(LogLevel::Off);
    service_.emplace(*db_, backend::parseSettings(settings), clock_, log_);
    console_.emplace(*db_, *service_, metrics_, consoleSettings, clock_, log_);
    backend::ConsoleStore store(*db_);
    for (auto [name, role] :
         {std::pair{"vera", ConsoleRole::Viewer}, std::pair{"sam", ConsoleRole::Support},
          std::pair{"ada", ConsoleRole::Admin}}) {
      // After a restart the users are already stored, and adding them again is skipped. Passwords
      // follow the pattern name-password, which signIn relies on, and the lowest hashing cost
      // keeps the many set-ups quick.
      if (!store.user(name))
        store.addUser({name, role,
                       backend::hashPassword(std::string(name) + "-password",
                                             backend::minimumPasswordCost())},
                      "test", now());
    }
  }

  // The fixture's fake time in the microseconds the store records, so that audit times can be
  // compared exactly.
  std::int64_t now() const {
    return backend::toMicros(clock_.utcNow());
  }

  // Takes the path as a browser would send it and splits off the query, which the listener would
  // otherwise have done. The address can be varied because sign-in requests carry it.
  WebReply call(const std::string& method, const std::string& path, const std::string& body,
                const std::string& cookie, const std::string& address = "10.0.0.1") {
    WebRequest r;
    r.api.method = method;
    std::size_t question = path.find('?');
    // Without a question mark the position is npos, and substr then returns the whole path.
    r.api.path = path.substr(0, question);
    if (question != std::string::npos) {
      for (const auto& [k, v] : server::console::parseForm(path.substr(question + 1)))
        r.api.query[k] = v;
    }
    r.api.body = body;
    r.api.remoteAddress = address;
    // An empty cookie argument sends no cookie at all, which is how tests act as somebody not
    // signed in.
    r.cookie = cookie.empty() ? "" : std::string(server::Console::kCookie) + "=" + cookie;
    return console_->handle(r);
  }
  WebReply get(const std::string& path, const std::string& cookie) {
    return call("GET", path, "", cookie);
  }
  // Names and values are URL-encoded, so a test can pass text with reserved characters. The token
  // is not added by itself: a change needs the csrf field among its fields.
  WebReply post(const std::string& path, const std::map<std::string, std::string>& fields,
                const std::string& cookie) {
    std::string body;
    for (const auto& [k, v] : fields)
      body += (body.empty() ? "" : "&") + server::console::urlEncode(k) + "=" +
              server::console::urlEncode(v);
    return call("POST", path, body, cookie);
  }

  WebReply signInReply(const std::string& name, const std::string& password,
                       const std::string& address = "10.0.0.1") {
    // Name and password are put into the form as they are, so they must not contain characters
    // with a meaning there, such as & or %.
    return call("POST", "/console/signin", "name=" + name + "&password=" + password, "", address);
  }
  // The session token from the cookie set by signing in.
  std::string signIn(const std::string& name) {
    // A failed sign-in is reported here and then gives an empty token, with which later requests
    // count as not signed in.
    WebReply reply = signInReply(name, name + "-password");
    EXPECT_EQ(reply.status, 303) << reply.body;
    return after(header(reply, "Set-Cookie"), "lumora_console=", 64);
  }
  // The CSRF token a page hands to its forms.
  std::string csrf(const std::string& cookie) {
    // Loads the dashboard for the session and reads the token from its sign-out or other form
    // field, so the cookie must belong to a live session.
    return after(get("/console/dashboard", cookie).body, "name=\"csrf\" value=\"", 64);
  }
  // `length` characters after `marker`, which must be lower-case hex.
  static std::string after(const std::string& text, const std::string& marker, std::size_t length) {
    std::size_t at = text.find(marker);
    std::string value = at == std::string::npos ? "" : text.substr(at + marker.size(), length);
    bool hex =
        value.size() == length && value.find_first_not_of("0123456789abcdef") == std::string::npos;
    // This check does not stop the test; the caller goes on with an empty string, and the text
    // searched is printed to show why.
    EXPECT_TRUE(hex) << marker << " in " << text;
    return hex ? value : "";
  }

  // Calls the players' API directly, past the console. A null body is sent as no body, and an
  // empty token as no authorization.
  backend::ApiResponse api(const std::string& method, const std::string& path, const json& body,
                           const std::string& token = "") {
    backend::ApiRequest r{method,
                          path,
                          {},
                          token.empty() ? "" : "Bearer " + token,
                          body.is_null() ? "" : body.dump(),
                          "127.0.0.1"};
    return service_->handle(r);
  }
  // The address is built from the name, and login uses the same pattern and password. The returned
  // token belongs to a session opened by registering, which later tests count.
  Account registerPlayer(const std::string& name) {
    backend::ApiResponse r =
        api("POST", "/v1/accounts/register",
            {{"email", name + "@example.com"}, {"password", "secret1"}, {"username", name}});
    EXPECT_EQ(r.status, 201) << r.body;
    json body = json::parse(r.body);
    return {body["playerId"], body["sessionToken"]};
  }
  int login(const std::string& name) {
    return api("POST", "/v1/accounts/login",
               {{"email", name + "@example.com"}, {"password", "secret1"}})
        .status;
  }
  bool disabled(const std::string& playerId) {
    // Reads the state from the database instead of a page. The player must exist, since the result
    // is used without a check.
    return backend::ConsoleStore(*db_).player(playerId)->disabledAt.has_value();
  }

  // Members are destroyed in reverse order, so the console goes first, then the service, then the
  // database and the things they were given. Moving console_ or service_ up would leave them with
  // destroyed objects at the end of a test.
  TempDir dir_;
  std::string location_;
  // The fixed start places statistics in the month 2026-05, which the export test expects by name.
  FakeClock clock_{utc(2026, 5, 10, 12, 0, 0)};
  Logger log_;
  std::unique_ptr<backend::Database> db_;
  std::optional<backend::Service> service_;
  server::Metrics metrics_;
  std::optional<server::Console> console_;
};

TEST_F(ConsoleTest, SignInSetsAStrictHttpOnlyCookieThatIsSecureOnlyWhenSet) {
  // The server is restarted for each value, and the cookie's other attributes must hold in both.
  for (bool secure : {false, true}) {
    server::ConsoleSettings settings;
    settings.secureCookie = secure;
    start(settings);
    WebReply reply = signInReply("sam", "sam-password");
    ASSERT_EQ(reply.status, 303) << reply.body;
    EXPECT_EQ(header(reply, "Location"), "/console/dashboard");
    std::string cookie = header(reply, "Set-Cookie");
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; Path=/console"), std::string::npos) << cookie;
    // 28800 seconds are eight hours, the default session lifetime, since these settings do not
    // change it.
    EXPECT_NE(cookie.find("; Max-Age=28800"), std::string::npos) << cookie;
    // Compares presence with the setting, so the attribute must be missing when it is off as much
    // as present when it is on.
    EXPECT_EQ(cookie.find("; Secure") != std::string::npos, secure) << cookie;
  }
  // The database keeps the cookie's hash, never the cookie.
  std::string token = signIn("sam");
  db_->transact(backend::Access::Read, [&](backend::SqlSession& s) {
    EXPECT_TRUE(s.query("SELECT 1 FROM console_sessions WHERE token_hash = ?", {token}).empty());
    EXPECT_FALSE(
        s.query("SELECT 1 FROM console_sessions WHERE token_hash = ?", {backend::sha256Hex(token)})
            .empty());
  });
}

TEST_F(ConsoleTest, SignInRefusesWrongPasswordsThrottlesAndSessionsExpire) {
  // This is the first of sam's five failures; the loop below adds four. The attempt for nobody
  // fails under another name and does not count towards them.
  WebReply wrong = signInReply("sam", "guess");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_TRUE(header(wrong, "Set-Cookie").empty());
  // An unknown name gets the same status as a wrong password, so the status does not tell which
  // names exist.
  EXPECT_EQ(signInReply("nobody", "sam-password").status, 401);
  // Five failures for a name within the window lock it, the right password too.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(signInReply("sam", "guess").status, 401);
  EXPECT_EQ(signInReply("sam", "sam-password").status, 429);
  // Sixteen minutes take the failures out of the window, and the same password that was refused
  // now works.
  clock_.advance(std::chrono::minutes(16));
  std::string token = signIn("sam");
  EXPECT_EQ(get("/console/dashboard", token).status, 200);

  // Without a session, or after it expired, pages send to the sign-in page.
  EXPECT_EQ(header(get("/console/dashboard", ""), "Location"), "/console/signin");
  // A token of the right length and alphabet that was not issued is treated like no session.
  EXPECT_EQ(header(get("/console/dashboard", std::string(64, 'a')), "Location"), "/console/signin");
  // The clock moves by exactly the lifetime: the session began at 12:16 and is refused at 20:16,
  // so the last moment does not belong to it.
  clock_.advance(std::chrono::hours(8));
  EXPECT_EQ(get("/console/dashboard", token).status, 303);
}

// Deleting the cookie in the browser is not enough: the session must end on the server too, so the
// test presents the old token once more after signing out.
TEST_F(ConsoleTest, SignOutEndsTheSession) {
  std::string token = signIn("vera");
  WebReply out = post("/console/signout", {{"csrf", csrf(token)}}, token);
  EXPECT_EQ(out.status, 303);
  EXPECT_NE(header(out, "Set-Cookie").find("Max-Age=0"), std::string::npos);
  EXPECT_EQ(get("/console/dashboard", token).status, 303);
}

TEST_F(ConsoleTest, EveryChangeNeedsTheSessionsOwnCsrfToken) {
  Account player = registerPlayer("target");
  std::string sam = signIn("sam");
  std::string ada = signIn("ada");
  std::string path = "/console/players/" + player.playerId + "/disable";
  // Four ways to be wrong: no field, an empty field, the right shape with the wrong value, and a
  // genuine token of another session. The last shows that a token is tied to its session and not
  // merely known to the server.
  const std::vector<std::optional<std::string>> refused = {std::nullopt, std::string(""),
                                                           std::string(64, '0'), csrf(ada)};
  for (const auto& token : refused) {
    std::map<std::string, std::string> fields;
    if (token) fields["csrf"] = *token;
    // sam may make this change, so the refusal can come from the token alone. The state is read
    // after each attempt, because a 403 could also be sent after the change was made.
    EXPECT_EQ(post(path, fields, sam).status, 403) << token.value_or("(none)");
    EXPECT_FALSE(disabled(player.playerId));
  }
  EXPECT_EQ(post(path, {{"csrf", csrf(sam)}}, sam).status, 303);
  EXPECT_TRUE(disabled(player.playerId));
  // A change without any session is refused, not redirected.
  EXPECT_EQ(post(path, {{"csrf", csrf(sam)}}, "").status, 403);
}

TEST_F(ConsoleTest, RolesAreCheckedOnTheServerAndViewersSeeNoChangeControls) {
  // changes covers the actions on a player, sends the push messages. Support has the first without
  // the second, so the two rights are checked apart.
  struct Case {
    const char* user;
    bool changes;
    bool sends;
  };
  for (const Case& c :
       {Case{"vera", false, false}, Case{"sam", true, false}, Case{"ada", true, true}}) {
    SCOPED_TRACE(c.user);
    // Each role gets its own player, as a role that may make changes deletes it at the end.
    Account player = registerPlayer(std::string("player-") + c.user);
    std::string token = signIn(c.user);
    // A viewer has a valid token as well, so the refusals below are due to the role and not to a
    // missing token.
    std::string form = csrf(token);
    std::string base = "/console/players/" + player.playerId;

    WebReply page = get(base, token);
    ASSERT_EQ(page.status, 200);
    // The page must not offer what the role may not do; the posts further down then check that
    // hiding the controls is not the only barrier.
    EXPECT_EQ(page.body.find("class=\"inline change\"") != std::string::npos, c.changes);
    EXPECT_EQ(page.body.find(base + "/delete") != std::string::npos, c.changes);
    EXPECT_EQ(get("/console/push", token).body.find("/console/push/send") != std::string::npos,
              c.sends);
    EXPECT_EQ(get(base + "/delete", token).status, c.changes ? 200 : 403);

    // A change that is carried out answers with a redirect, while the export, the push and the
    // deletion answer with a page or a file and so with 200.
    int changed = c.changes ? 303 : 403;
    EXPECT_EQ(post(base + "/disable", {{"csrf", form}}, token).status, changed);
    EXPECT_EQ(disabled(player.playerId), c.changes);
    EXPECT_EQ(post(base + "/end-sessions", {{"csrf", form}}, token).status, changed);
    EXPECT_EQ(post(base + "/export", {{"csrf", form}}, token).status, c.changes ? 200 : 403);
    WebReply send =
        post("/console/push/send", {{"csrf", form}, {"to", "all"}, {"body", "hi"}}, token);
    EXPECT_EQ(send.status, c.sends ? 200 : 403);
    // Deletion comes last, because the requests before it need the player to exist. It asks for
    // the player's id as confirmation besides the token.
    EXPECT_EQ(post(base + "/delete", {{"csrf", form}, {"confirm", player.playerId}}, token).status,
              c.changes ? 200 : 403);
    EXPECT_EQ(backend::ConsoleStore(*db_).player(player.playerId).has_value(), !c.changes);
  }
}

TEST_F(ConsoleTest, ChangesAreAuditedWithWhoWhenWhatBeforeAndAfter) {
  Account player = registerPlayer("audited");
  std::string sam = signIn("sam");
  std::string form = csrf(sam);
  std::string base = "/console/players/" + player.playerId;
  // A second passes before each change, so the entries have different times and their order is
  // certain.
  clock_.advance(std::chrono::seconds(1));
  ASSERT_EQ(post(base + "/disable", {{"csrf", form}}, sam).status, 303);
  clock_.advance(std::chrono::seconds(1));
  ASSERT_EQ(post(base + "/enable", {{"csrf", form}}, sam).status, 303);
  clock_.advance(std::chrono::seconds(1));
  // A mistyped confirmation deletes nothing and writes nothing.
  EXPECT_EQ(post(base + "/delete", {{"csrf", form}, {"confirm", "nope"}}, sam).status, 400);
  ASSERT_EQ(post(base + "/delete", {{"csrf", form}, {"confirm", player.playerId}}, sam).status,
            200);

  // Entries come newest first: index 0 is the deletion, 1 the enabling, 2 the disabling. Had the
  // mistyped confirmation been recorded, it would stand at index 1 and the checks below would
  // fail.
  std::vector<backend::AuditEntry> log = backend::ConsoleStore(*db_).auditLog(0, 10);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].action, "delete account");
  EXPECT_EQ(log[0].actor, "sam");
  EXPECT_EQ(log[0].target, player.playerId);
  // The state before the deletion is kept in the entry, so the name can still be read once the
  // player's row is gone.
  EXPECT_EQ(json::parse(*log[0].before)["username"], "audited");
  // The disable had ended the one session already.
  EXPECT_EQ(json::parse(*log[0].after)["deleted"]["sessions"], 0);
  EXPECT_EQ(json::parse(*log[0].after)["deleted"]["recoveryTokens"], 0);
  EXPECT_EQ(log[1].action, "enable account");
  EXPECT_EQ(json::parse(*log[1].before)["disabled"], true);
  EXPECT_EQ(json::parse(*log[1].after)["disabled"], false);
  EXPECT_EQ(log[2].action, "disable account");
  // The clock moved by one second before the enabling and by one more before the deletion, so the
  // disabling lies 2,000,000 microseconds back.
  EXPECT_EQ(log[2].at, now() - 2'000'000);
  // The one session is the one opened by registering.
  EXPECT_EQ(json::parse(*log[2].after)["sessionsEnded"], 1);

  // The audit page shows them, escaped.
  WebReply page = get("/console/audit", sam);
  EXPECT_NE(page.body.find("delete account"), std::string::npos);
  // The JSON's quotes must appear as entities, which shows that audit details are escaped like
  // other text on the page.
  EXPECT_NE(page.body.find("{&quot;disabled&quot;:true}"), std::string::npos);
}

TEST_F(ConsoleTest, DisabledPlayersAreRefusedAtLoginAndTheirSessionsEnd) {
  Account player = registerPlayer("paused");
  std::string sam = signIn("sam");
  std::string base = "/console/players/" + player.playerId;
  ASSERT_EQ(post(base + "/disable", {{"csrf", csrf(sam)}}, sam).status, 303);
  backend::ApiResponse refused =
      api("POST", "/v1/accounts/login", {{"email", "paused@example.com"}, {"password", "secret1"}});
  // With the right password the answer names the state, 403 and account_disabled. The check
  // further down with a wrong password gets the usual 401, so the password has to be checked
  // before the state.
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(json::parse(refused.body)["error"]["code"], "account_disabled");
  // The token from registering was valid until the account was disabled; this shows that its
  // session ended and that not only new logins are stopped.
  EXPECT_EQ(api("GET", "/v1/me/statistics", nullptr, player.token).status, 401);
  // A wrong password is answered as for anyone, so the state is not told.
  EXPECT_EQ(
      api("POST", "/v1/accounts/login", {{"email", "paused@example.com"}, {"password", "wrong-1"}})
          .status,
      401);
  ASSERT_EQ(post(base + "/enable", {{"csrf", csrf(sam)}}, sam).status, 303);
  EXPECT_EQ(login("paused"), 200);
}

TEST_F(ConsoleTest, DeletingAnAccountRemovesEverythingItOwnsAndNothingElse) {
  Account gone = registerPlayer("leaving");
  Account kept = registerPlayer("staying");
  // Both players get the same kinds of rows, so a deletion that reached too far would change the
  // count of the one who stays.
  for (const Account& a : {gone, kept}) {
    EXPECT_EQ(api("POST", "/v1/me/statistics",
                  {{"statistics", {{{"name", "TopSpinners"}, {"value", 5}}}}}, a.token)
                  .status,
              200);
    EXPECT_EQ(api("POST", "/v1/me/data/purchase_history/append",
                  {{"id", "t1"}, {"field", "purchases"}, {"item", {{"product_id", "p"}}}}, a.token)
                  .status,
              200);
    EXPECT_EQ(api("POST", "/v1/push/devices", json::object(), a.token).status, 201);
  }
  EXPECT_EQ(api("POST", "/v1/accounts/recovery",
                {{"email", "leaving@example.com"}, {"titleId", "lumora"}})
                .status,
            202);
  // Two is the number of devices registered above, one per player, so each has a message waiting.
  EXPECT_EQ(service_->push().sendMessage(R"({"to": "all", "body": "hello"})"), 2);

  // Counts a player's rows over nine queries. Push messages are reached through the player's
  // devices and mails through the recipient's address, since neither is looked up by the player's
  // id here.
  auto owned = [&](const std::string& id, const std::string& email) {
    std::int64_t rows = 0;
    db_->transact(backend::Access::Read, [&](backend::SqlSession& s) {
      for (const char* sql : {
               "SELECT COUNT(*) FROM players WHERE id = ?",
               "SELECT COUNT(*) FROM sessions WHERE player_id = ?",
               "SELECT COUNT(*) FROM statistics WHERE player_id = ?",
               "SELECT COUNT(*) FROM user_data WHERE player_id = ?",
               "SELECT COUNT(*) FROM data_appends WHERE player_id = ?",
               "SELECT COUNT(*) FROM recovery_tokens WHERE player_id = ?",
               "SELECT COUNT(*) FROM push_devices WHERE player_id = ?",
               "SELECT COUNT(*) FROM push_messages WHERE token_hash IN "
               "(SELECT token_hash FROM push_devices WHERE player_id = ?)",
           })
        rows += backend::sqlInt(s.query(sql, {id})[0][0]);
      rows += backend::sqlInt(
          s.query("SELECT COUNT(*) FROM mail_outbox WHERE recipient = ?", {email})[0][0]);
    });
    return rows;
  };
  std::int64_t before = owned(kept.playerId, "staying@example.com");
  // One row for each of the nine queries makes nine, so more than eight is asked. Without this
  // check the zero after the deletion could come from a player who had little to delete.
  ASSERT_GT(owned(gone.playerId, "leaving@example.com"), 8);

  std::string sam = signIn("sam");
  WebReply exported =
      post("/console/players/" + gone.playerId + "/export", {{"csrf", csrf(sam)}}, sam);
  ASSERT_EQ(exported.status, 200);
  EXPECT_NE(header(exported, "Content-Disposition").find("attachment"), std::string::npos);
  json doc = json::parse(exported.body);
  EXPECT_EQ(doc["player"]["email"], "leaving@example.com");
  // The export groups statistics by month, and the fixture's clock stands in May 2026.
  EXPECT_EQ(doc["statistics"]["2026-05"]["TopSpinners"]["value"], 5);
  EXPECT_TRUE(doc["data"].contains("purchase_history"));
  EXPECT_EQ(doc["mails"].size(), 1u);
  EXPECT_EQ(doc["pushDevices"].size(), 1u);
  // The reset code in the mail stays out of the export.
  EXPECT_FALSE(doc["mails"][0].contains("body"));

  ASSERT_EQ(post("/console/players/" + gone.playerId + "/delete",
                 {{"csrf", csrf(sam)}, {"confirm", gone.playerId}}, sam)
                .status,
            200);
  EXPECT_EQ(owned(gone.playerId, "leaving@example.com"), 0);
  // The count taken before the deletion must be unchanged for the other player, mails included.
  EXPECT_EQ(owned(kept.playerId, "staying@example.com"), before);
  // The address is now answered like one that was never registered.
  EXPECT_EQ(login("leaving"), 401);
  EXPECT_EQ(get("/console/players/" + gone.playerId, sam).status, 404);
}

TEST_F(ConsoleTest, PagesEscapeWhatPlayersTyped) {
  backend::ApiResponse r = api("POST", "/v1/accounts/register",
                               {{"email", "x@example.com"},
                                {"password", "secret1"},
                                {"username", "<b>bold</b>"},
                                {"displayName", "<script>x()</script>"}});
  ASSERT_EQ(r.status, 201) << r.body;
  std::string id = json::parse(r.body)["playerId"];
  std::string vera = signIn("vera");
  // The names are shown both in the search results and on the player's own page, and each page
  // must escape them itself. Finding the escaped text shows that the name is there at all and was
  // not simply left out.
  for (const std::string& path :
       {std::string("/console/players?q=script"), "/console/players/" + id}) {
    WebReply page = get(path, vera);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("<script>x()"), std::string::npos) << path;
    EXPECT_EQ(page.body.find("<b>bold"), std::string::npos) << path;
    EXPECT_NE(page.body.find("&lt;script&gt;x()&lt;/script&gt;"), std::string::npos) << path;
  }
  // The query decodes to <q\" and is text from the address, not from a player. Shown again in the
  // search field unescaped, its quote would end the attribute.
  EXPECT_EQ(get("/console/players?q=%3Cq%22", vera).body.find("value=\"<q\""), std::string::npos);
}

TEST_F(ConsoleTest, PlayersAreFoundByEmailNameOrId) {
  Account a = registerPlayer("finder");
  registerPlayer("other");
  std::string vera = signIn("vera");
  // An address in other letter case, the beginning of the name, the full id, and a piece from the
  // middle of finder. The other player's address must be missing each time, so a search that
  // returns everybody fails.
  for (const std::string& q :
       {std::string("FINDER@example.com"), std::string("find"), a.playerId, std::string("inde")}) {
    WebReply page = get("/console/players?q=" + server::console::urlEncode(q), vera);
    EXPECT_NE(page.body.find(a.playerId), std::string::npos) << q;
    EXPECT_EQ(page.body.find("other@example.com"), std::string::npos) << q;
  }
  // LIKE's wildcards are searched for, not used.
  WebReply wildcard = get("/console/players?q=%25", vera);
  // %25 decodes to a single percent sign. Used as a wildcard it would match both players; taken
  // literally it matches neither.
  EXPECT_NE(wildcard.body.find("No player matches"), std::string::npos) << wildcard.status << "\n"
                                                                        << wildcard.body;
}

#ifndef LUMORA_POSTGRES_SUITE
// Names and ids in a path are replaced by placeholders and unknown paths share one label.
// Otherwise each new path would open a new series and let the metrics grow without limit. One path
// too many segments long and one with a quote must both end up as other.
TEST(Metrics, RoutesAreAFixedSetWhateverThePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/v1/leaderboards/TopSpinners", "/v1/leaderboards/{name}"},
      {"/v1/players/ABC/data", "/v1/players/{id}/data"},
      {"/v1/me/data/purchase_history/append", "/v1/me/data/{key}/append"},
      {"/v1/accounts/login", "/v1/accounts/login"},
      {"/console/players/ABC", "/console"},
      {"/console", "/console"},
      {"/metrics", "/metrics"},
      {"/v1/leaderboards/a/b", "other"},
      {"/anything\"else", "other"},
  };
  for (const auto& [path, route] : cases) EXPECT_EQ(server::Metrics::routeOf(path), route) << path;
}

TEST(Metrics, ExpositionCountsByRouteAndStatusWithCumulativeBuckets) {
  server::Metrics metrics;
  // A fixed point in time is passed in, so the figures do not depend on when or how fast the test
  // runs.
  auto at = server::Metrics::Steady::time_point(std::chrono::seconds(1000));
  metrics.record("/v1/leaderboards/TopSpinners", 200, 0.0007, at);
  metrics.record("/v1/leaderboards/CoinsRanking", 200, 0.003, at);
  // Twenty seconds is longer than the bucket for 10, so this request is counted in +Inf alone.
  // 0.0007 first counts at 0.001 and 0.003 at 0.005, which gives 0, 1, 2, 2 and 3 for the buckets
  // looked at below.
  metrics.record("/v1/leaderboards/x", 404, 20.0, at);
  metrics.setQueuedBatchesSource([] { return std::int64_t{7}; });
  // The first group is the connection pool: 3 in use, a size of 32 and 9 waits. Then come 11 live
  // sessions, 4 players online and the 7 batches from the source set above. Different numbers show
  // when two figures are swapped.
  server::Figures figures{{3, 5, 32, 9}, 11, 4, metrics.queuedBatches()};
  std::string text = metrics.exposition(figures);
  for (const char* line : {
           "lumora_http_requests_total{route=\"/v1/leaderboards/{name}\",status=\"200\"} 2\n",
           "lumora_http_requests_total{route=\"/v1/leaderboards/{name}\",status=\"404\"} 1\n",
           "lumora_http_request_duration_seconds_bucket{route=\"/v1/leaderboards/{name}\","
           "le=\"0.0005\"} 0\n",
           "lumora_http_request_duration_seconds_bucket{route=\"/v1/leaderboards/{name}\","
           "le=\"0.001\"} 1\n",
           "lumora_http_request_duration_seconds_bucket{route=\"/v1/leaderboards/{name}\","
           "le=\"0.005\"} 2\n",
           "lumora_http_request_duration_seconds_bucket{route=\"/v1/leaderboards/{name}\","
           "le=\"10\"} 2\n",
           "lumora_http_request_duration_seconds_bucket{route=\"/v1/leaderboards/{name}\","
           "le=\"+Inf\"} 3\n",
           "lumora_http_request_duration_seconds_count{route=\"/v1/leaderboards/{name}\"} 3\n",
           "# TYPE lumora_http_request_duration_seconds histogram\n",
           "lumora_db_pool_connections_in_use 3\n",
           "lumora_db_pool_size 32\n",
           "lumora_db_pool_waits_total 9\n",
           "lumora_statistic_batches_queued 7\n",
           "lumora_sessions_live 11\n",
           "lumora_players_online_today 4\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

  // The last minute, for the dashboard: the second under way is left out.
  EXPECT_EQ(metrics.recent(at).requests, 0);
  // A second later the second that holds the requests is complete and counts. Rates are spread
  // over the whole minute, so the one 404 gives 1/60.
  server::RecentTraffic recent = metrics.recent(at + std::chrono::seconds(1));
  EXPECT_EQ(recent.requests, 3);
  EXPECT_DOUBLE_EQ(recent.clientErrorsPerSecond, 1.0 / 60);
  // At 62 seconds the minute covers the complete seconds 2 to 61, so the requests from second 0
  // have dropped out.
  EXPECT_EQ(metrics.recent(at + std::chrono::seconds(62)).requests, 0);
}

#endif

TEST_F(ConsoleTest, MetricsNeedTheAdminKeyUnlessOnTheirOwnListener) {
  registerPlayer("counted");
  // Two set-ups on the same data: routes has a key and the console, as on the main address, while
  // apart has an empty key and no console, as on a listener of its own.
  server::ServerRoutes routes(metrics_, *db_, clock_, kAdminKey, &*console_);
  server::ServerRoutes apart(metrics_, *db_, clock_, "", nullptr);
  auto scrape = [](server::ServerRoutes& r, const std::string& path, const std::string& key) {
    WebRequest request;
    request.api.method = "GET";
    request.api.path = path;
    if (!key.empty()) request.api.authorization = "Bearer " + key;
    return r.handle(request);
  };
  EXPECT_EQ(scrape(routes, "/metrics", "")->status, 401);
  EXPECT_EQ(scrape(routes, "/metrics", "wrong")->status, 401);
  std::optional<WebReply> ok = scrape(routes, "/metrics", kAdminKey);
  ASSERT_EQ(ok->status, 200);
  EXPECT_TRUE(ok->contentType.starts_with("text/plain; version=0.0.4"));
  // The one registration counts as a live session and as a player online today.
  EXPECT_NE(ok->body.find("lumora_sessions_live 1\n"), std::string::npos) << ok->body;
  EXPECT_NE(ok->body.find("lumora_players_online_today 1\n"), std::string::npos);
  // No value means that the path is not one of these routes and is left to the API. The separate
  // listener has nothing behind it and answers the same path with 404.
  EXPECT_FALSE(scrape(routes, "/v1/time", "").has_value());

  EXPECT_EQ(scrape(apart, "/metrics", "")->status, 200);
  EXPECT_EQ(scrape(apart, "/v1/time", "")->status, 404);
  EXPECT_EQ(scrape(apart, "/console/dashboard", "")->status, 404);
}

#ifndef LUMORA_POSTGRES_SUITE
// A port nobody listens on at the moment.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the address is still zero, which lets the system choose a free one; getsockname
  // then tells which. The socket is closed so that the server can bind that port itself.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(ServerProgram, ServesMetricsWithTheKeyAndOnTheirOwnListenerWithout) {
  TempDir dir;
  // The main port can be left to the server, which is asked for it afterwards, but the metrics
  // address stands in the settings file and must be known before the start.
  int metricsPort = freePort();
  json settings = testSettings();
  settings["pushAdminKey"] = kAdminKey;
  settings["metrics"] = {{"listen", "127.0.0.1:" + std::to_string(metricsPort)}};
  writeFile(dir.file("settings.json"), settings.dump());
  ServerProcess server({"--listen", "127.0.0.1:0", "--database", dir.file("m.db"), "--config",
                        dir.file("settings.json")},
                       dir.file("server.log"));
  EXPECT_EQ(httpCall(server.port(), "GET", "/v1/time", "", "").status, 200);
  EXPECT_EQ(httpCall(server.port(), "GET", "/metrics", "", "").status, 401);
  Reply keyed = httpCall(server.port(), "GET", "/metrics", "", kAdminKey);
  EXPECT_EQ(keyed.status, 200);
  // The exact count of 1 relies on /v1/time having been requested once on this address before the
  // metrics are read.
  EXPECT_NE(keyed.raw.find("lumora_http_requests_total{route=\"/v1/time\",status=\"200\"} 1\n"),
            std::string::npos)
      << keyed.raw;
  Reply apart = httpCall(metricsPort, "GET", "/metrics", "", "");
  EXPECT_EQ(apart.status, 200);
  EXPECT_NE(apart.raw.find("lumora_db_pool_size "), std::string::npos);
  EXPECT_EQ(httpCall(metricsPort, "GET", "/v1/time", "", "").status, 404);
  // The console answers on the main address only.
  EXPECT_EQ(httpCall(server.port(), "GET", "/console/signin", "", "").status, 200);
  EXPECT_EQ(httpCall(metricsPort, "GET", "/console/signin", "", "").status, 404);
  // A stop must end with exit code 0 while both listeners are open.
  EXPECT_EQ(server.stop(), 0);
}

TEST(ServerSettings, ConsoleAndMetricsMembersAreCheckedAndTheRestIsTheServices) {
  // The console and metrics members are read here and the rest, such as titleId, goes on to the
  // service's settings.
  server::ServerSettings s =
      server::parseServerSettings({{"console", {{"sessionHours", 2}, {"secureCookie", true}}},
                                   {"metrics", {{"listen", "127.0.0.1:9100"}}},
                                   {"titleId", "other"}});
  EXPECT_EQ(s.console.sessionLifetime, std::chrono::hours(2));
  EXPECT_TRUE(s.console.secureCookie);
  EXPECT_EQ(s.metrics.listen, "127.0.0.1:9100");
  EXPECT_EQ(s.service.titleId, "other");
  // A misspelt top-level member must still be refused, although it belongs to neither console nor
  // metrics. The other cases are a number for a boolean, a zero lifetime, an unknown member, an
  // address without a port and a string where an object belongs.
  for (const json& bad :
       {json{{"console", {{"secureCookie", 1}}}}, json{{"console", {{"sessionHours", 0}}}},
        json{{"console", {{"colour", "red"}}}}, json{{"metrics", {{"listen", "nowhere"}}}},
        json{{"metrics", "127.0.0.1:9100"}}, json{{"tittleId", "x"}}})
    EXPECT_THROW(server::parseServerSettings(bad), backend::SettingsError) << bad.dump();
}

TEST(ConsoleUserCommand, ReadsThePasswordFromStdinAndRefusesBadInput) {
  TempDir dir;
  std::string db = dir.file("users.db");
  std::string config = dir.file("cheap.json");
  // Low hashing costs keep the runs short, as each successful add hashes a password.
  writeFile(config, R"({"passwordHash": {"opsLimit": 1, "memLimitKiB": 8}})");
  auto add = [&](const std::string& stdinText, const std::string& name, const std::string& role) {
    writeFile(dir.file("stdin"), stdinText);
    // The shell is there for the redirection from the file. The values are passed as arguments
    // after the script, the program as $0, so a name with a space needs no quoting; exec makes the
    // exit code the program's own.
    return runProgram("/bin/sh", {"-c",
                                  "exec \"$0\" console-user add \"$1\" --role \"$2\" "
                                  "--database \"$3\" --config \"$4\" < \"$5\"",
                                  serverBinary(), name, role, db, config, dir.file("stdin")});
  };
  ProgramRun ok = add("long-enough-password\n", "olga", "admin");
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.out, "added olga (admin)\n");
  // Apart from the taken name, the cases use pia, who is not added by any of them, so each fails
  // for its own reason: a short password, no input, an unknown role, a name with a space.
  for (const auto& [input, name, role] :
       {std::tuple{"long-enough-password\n", "olga", "admin"},  // taken
        std::tuple{"short\n", "pia", "viewer"}, std::tuple{"", "pia", "viewer"},
        std::tuple{"long-enough-password\n", "pia", "root"},
        std::tuple{"long-enough-password\n", "bad name", "viewer"}}) {
    ProgramRun run = add(input, name, role);
    EXPECT_EQ(run.exitCode, 2) << name << " " << role;
    EXPECT_TRUE(run.err.starts_with("lumora-server console-user: ")) << run.err;
  }
  ProgramRun list = runProgram(serverBinary(), {"console-user", "list", "--database", db});
  // One line shows that none of the refused calls left a user behind and that olga was not changed
  // by the second add.
  EXPECT_EQ(list.out, "olga\tadmin\n");

  auto opened = backend::openDatabase(db, 1);
  std::optional<backend::ConsoleUser> user = backend::ConsoleStore(*opened).user("olga");
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->passwordHash.starts_with("$argon2id$"));
  // The password matches without the line break that ended it on standard input, so the command
  // must have removed it before hashing.
  EXPECT_TRUE(backend::verifyPassword(user->passwordHash, "long-enough-password"));

  ProgramRun removed =
      runProgram(serverBinary(), {"console-user", "remove", "olga", "--database", db});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  // The removal was made by another process, and the connection opened before it must see the
  // result.
  EXPECT_FALSE(backend::ConsoleStore(*opened).user("olga"));
}

#endif

}  // namespace
}  // namespace lumora::testing
