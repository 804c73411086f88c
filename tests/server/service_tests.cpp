// The backend's behaviour as the game sees it, run against every backend:
// lumora-server on SQLite, the embedded (in-process) service, and
// lumora-server on PostgreSQL when a cluster is available.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "backend/database.h"
#include "tests/server/service_harness.h"

namespace lumora::testing {
namespace {

using nlohmann::json;

class ServiceTest : public ::testing::TestWithParam<Backend> {
 protected:
  // A null harness means that no PostgreSQL cluster could be had. The test is then skipped with
  // the reason, not failed, and its body does not run.
  void SetUp() override {
    std::string skip;
    backend_ = makeHarness(GetParam(), testSettings(), skip);
    if (!backend_) GTEST_SKIP() << "PostgreSQL tests skipped: " << skip;
  }

  Harness& h() { return *backend_; }

  // Looks into the tables past the API, over a connection of its own. The harness's location leads
  // to the same file or schema the backend uses, so this works the same way for every backend.
  backend::SqlRows sql(const std::string& query) {
    auto db = backend::openDatabase(h().databaseLocation(), 1);
    backend::SqlRows rows;
    db->transact(backend::Access::Read, [&](backend::SqlSession& s) { rows = s.query(query); });
    return rows;
  }

  // Sends one statistic for the player. ASSERT leaves only this helper, so after a refusal the
  // test is marked as failed but goes on.
  void submit(const Account& a, const std::string& name, int value) {
    Reply r = h().post("/v1/me/statistics", {{"statistics", {{{"name", name}, {"value", value}}}}},
                       a.token);
    ASSERT_EQ(r.status, 200) << r.raw;
  }

  // Returns the entries of a board as the given player sees them. `query` is added as it is, so it
  // must bring its own "?".
  json board(const Account& a, const std::string& name, const std::string& query = "") {
    Reply r = h().get("/v1/leaderboards/" + name + query, a.token);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body["entries"];
  }

  // Reduces entries to their display names, so that a whole ranking can be compared in one line.
  std::vector<std::string> order(const json& entries) {
    std::vector<std::string> names;
    for (const json& e : entries) names.push_back(e["displayName"]);
    return names;
  }

  std::unique_ptr<Harness> backend_;
};

TEST_P(ServiceTest, RegisterThenLoginReturnsTheProfile) {
  Reply reg = h().post("/v1/accounts/register", {{"email", "Mia@Example.com"},
                                                 {"password", "secret1"},
                                                 {"username", "mia"},
                                                 {"displayName", "Mia"},
                                                 {"country", "de"}});
  ASSERT_EQ(reg.status, 201) << reg.raw;
  std::string id = reg.body["playerId"];
  EXPECT_EQ(reg.body["profile"]["displayName"], "Mia");
  // The country was sent as "de" and comes back in capitals.
  EXPECT_EQ(reg.body["profile"]["locations"][0]["countryCode"], "DE");
  // Signed in at once.
  EXPECT_EQ(h().get("/v1/me/statistics", reg.body["sessionToken"]).status, 200);

  // The address is typed in a different case than at registration and must still find the same
  // account.
  Reply login =
      h().post("/v1/accounts/login", {{"email", "mia@EXAMPLE.com"}, {"password", "secret1"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(login.body["playerId"], id);
  EXPECT_EQ(login.body["profile"]["displayName"], "Mia");
  EXPECT_EQ(login.body["profile"]["locations"], json::array({{{"countryCode", "DE"}}}));
  // Each login opens a session of its own; the token from registration is not handed out again.
  EXPECT_NE(login.body["sessionToken"], reg.body["sessionToken"]);
  EXPECT_EQ(h().get("/v1/me/statistics", login.body["sessionToken"]).status, 200);

  // A player without a country has no location.
  Reply bare =
      h().post("/v1/accounts/register",
               {{"email", "bo@example.com"}, {"password", "secret1"}, {"username", "bo_b"}});
  ASSERT_EQ(bare.status, 201) << bare.raw;
  // Without a display name, the user name takes its place.
  EXPECT_EQ(bare.body["profile"]["displayName"], "bo_b");
  EXPECT_EQ(bare.body["profile"]["locations"], json::array());
}

TEST_P(ServiceTest, WrongPasswordAndUnknownEmailGetTheSameAnswer) {
  h().signUp("ann");
  Reply wrong =
      h().post("/v1/accounts/login", {{"email", "ann@example.com"}, {"password", "secret2"}});
  Reply unknown =
      h().post("/v1/accounts/login", {{"email", "nobody@example.com"}, {"password", "secret1"}});
  EXPECT_EQ(wrong.status, 401);
  // The raw bodies are compared, not just the codes, because any difference would tell a caller
  // which addresses have an account.
  EXPECT_EQ(wrong.raw, unknown.raw);
  EXPECT_EQ(wrong.body["error"]["message"], "The e-mail address or password is incorrect.");
  EXPECT_FALSE(wrong.body.contains("sessionToken"));
}

TEST_P(ServiceTest, DuplicateEmailInAnotherCaseOrDuplicateUsernameIsRefused) {
  h().signUp("cat");
  Reply sameMail =
      h().post("/v1/accounts/register",
               {{"email", "CAT@example.COM"}, {"password", "secret1"}, {"username", "other"}});
  EXPECT_EQ(sameMail.status, 409);
  EXPECT_EQ(sameMail.errorCode(), "email_taken");
  Reply sameName =
      h().post("/v1/accounts/register",
               {{"email", "cat2@example.com"}, {"password", "secret1"}, {"username", "cat"}});
  EXPECT_EQ(sameName.status, 409);
  EXPECT_EQ(sameName.errorCode(), "username_taken");
  // Still one player: neither refused registration left a row behind.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM players")[0][0], backend::SqlValue{std::int64_t{1}});
}

TEST_P(ServiceTest, RegistrationChecksEveryField) {
  struct Case {
    const char* what;
    json body;
    const char* code;
  };
  json good = {{"email", "dan@example.com"}, {"password", "secret"}, {"username", "dan"}};
  // Copies the valid body and changes or adds one field, so each case below has a single cause for
  // its refusal.
  auto with = [&](const char* key, json value) {
    json b = good;
    b[key] = std::move(value);
    return b;
  };
  json noUser = good;
  noUser.erase("username");
  // The code tells a wrong type from a bad value. The password "12345" is a string that is too
  // short, while the number 123456 is not a string at all and gives "invalid_request". Four spaces
  // count as no display name, so trimming comes before the check.
  const Case cases[] = {
      {"five-character password", with("password", "12345"), "password_too_short"},
      {"no @ in e-mail", with("email", "dan.example.com"), "email_invalid"},
      {"empty e-mail", with("email", ""), "email_invalid"},
      {"missing user name", noUser, "invalid_request"},
      {"two-letter user name", with("username", "da"), "username_invalid"},
      {"numeric password", with("password", 123456), "invalid_request"},
      {"three-letter country", with("country", "DEU"), "invalid_request"},
      {"display name of spaces", with("displayName", "    "), "display_name_invalid"},
  };
  for (const Case& c : cases) {
    Reply r = h().post("/v1/accounts/register", c.body);
    EXPECT_EQ(r.status, 400) << c.what;
    EXPECT_EQ(r.errorCode(), c.code) << c.what << ": " << r.raw;
    EXPECT_FALSE(r.body["error"]["message"].get<std::string>().empty()) << c.what;
  }
  // None of the refused bodies may have created a player. The valid one below uses the same
  // address and user name as most cases, so it would also fail if a refusal had reserved them.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM players")[0][0], backend::SqlValue{std::int64_t{0}});
  // Six characters are enough.
  EXPECT_EQ(h().post("/v1/accounts/register", good).status, 201);
}

TEST_P(ServiceTest, LoginAttemptsAreLimitedPerAccountAndPerAddress) {
  // The test settings allow 3 failures per account and 6 attempts per address.
  h().signUp("eve");
  h().signUp("fay");
  h().signUp("gus");
  auto login = [&](const std::string& who, const std::string& password) {
    return h().post("/v1/accounts/login",
                    {{"email", who + "@example.com"}, {"password", password}});
  };
  // Three failures use up what the account may have. The fourth attempt has the right password and
  // is refused all the same, so a guesser cannot learn that the guess was correct.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(login("eve", "badpass").status, 401);
  Reply locked = login("eve", "secret1");
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.errorCode(), "rate_limited");
  // Another account is still open from this address...
  EXPECT_EQ(login("fay", "secret1").status, 200);
  // These bring the address to six failures, three for eve and three for fay. All three still get
  // 401, so neither eve's locked attempt nor fay's successful login counted towards the six.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(login("fay", "badpass").status, 401);
  // ...until the address itself has failed six times.
  EXPECT_EQ(login("gus", "secret1").status, 429);
  // Sixteen minutes after the failures, both the lock on the address and the one on eve's account
  // have run out.
  h().setTime(utc(2025, 3, 14, 10, 16, 0));
  EXPECT_EQ(login("gus", "secret1").status, 200);
  EXPECT_EQ(login("eve", "secret1").status, 200);
}

TEST_P(ServiceTest, RecoveryMailResetsThePasswordOnce) {
  Account hal = h().signUp("hal");
  Reply unknown =
      h().post("/v1/accounts/recovery", {{"email", "ghost@example.com"}, {"titleId", "lumora"}});
  EXPECT_EQ(unknown.status, 202);
  // The answer for an unknown address is the same 202 as for a known one, compared in full below,
  // but no mail is queued.
  EXPECT_TRUE(sql("SELECT id FROM mail_outbox").empty());

  Reply asked =
      h().post("/v1/accounts/recovery", {{"email", "HAL@example.com"}, {"titleId", "lumora"}});
  EXPECT_EQ(asked.status, 202);
  EXPECT_EQ(asked.raw, unknown.raw);
  // The address is right here, but the title is not the one this backend serves.
  EXPECT_EQ(h().post("/v1/accounts/recovery", {{"email", "hal@example.com"}, {"titleId", "other"}})
                .status,
            400);

  // No mail is sent in this test, so the code is read from the outbox, as the player would read it
  // from the mail.
  backend::SqlRows mails = sql("SELECT recipient, body FROM mail_outbox");
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(backend::sqlText(mails[0][0]), "hal@example.com");
  std::string body = backend::sqlText(mails[0][1]);
  std::size_t at = body.find("code is:\r\n\r\n");
  ASSERT_NE(at, std::string::npos) << body;
  // The text searched for is 12 characters long, eight for "code is:" and four for the two line
  // ends, and the code is the 64 characters after it.
  std::string token = body.substr(at + 12, 64);
  // Only a hash of the code is kept with the account.
  EXPECT_TRUE(sql("SELECT 1 FROM recovery_tokens WHERE token_hash = '" + token + "'").empty());

  // A password that is too short is refused without using up the code: the next request succeeds
  // with the same one.
  Reply weak =
      h().post("/v1/accounts/recovery/confirm", {{"token", token}, {"newPassword", "short"}});
  EXPECT_EQ(weak.errorCode(), "password_too_short");
  Reply done =
      h().post("/v1/accounts/recovery/confirm", {{"token", token}, {"newPassword", "newsecret"}});
  ASSERT_EQ(done.status, 200) << done.raw;
  // The code worked once and is now refused, even with an acceptable password.
  Reply again =
      h().post("/v1/accounts/recovery/confirm", {{"token", token}, {"newPassword", "third-one"}});
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.errorCode(), "recovery_token_invalid");

  // The old password must stop working, not just the new one start.
  EXPECT_EQ(h().post("/v1/accounts/login", {{"email", "hal@example.com"}, {"password", "secret1"}})
                .status,
            401);
  EXPECT_EQ(
      h().post("/v1/accounts/login", {{"email", "hal@example.com"}, {"password", "newsecret"}})
          .status,
      200);
  // A reset ends the sessions that were open.
  EXPECT_EQ(h().get("/v1/me/statistics", hal.token).status, 401);

  // A code runs out after an hour.
  h().post("/v1/accounts/recovery", {{"email", "hal@example.com"}, {"titleId", "lumora"}});
  backend::SqlRows later = sql("SELECT body FROM mail_outbox ORDER BY created_at DESC");
  ASSERT_EQ(later.size(), 2u);
  std::string second = backend::sqlText(later[0][0]);
  std::string token2 = second.substr(second.find("code is:\r\n\r\n") + 12, 64);
  // The clock has stood at 10:00:00 until now, so this is one hour and one second after the code
  // was made.
  h().setTime(utc(2025, 3, 14, 11, 0, 1));
  EXPECT_EQ(
      h().post("/v1/accounts/recovery/confirm", {{"token", token2}, {"newPassword", "newsecret2"}})
          .errorCode(),
      "recovery_token_invalid");
}

TEST_P(ServiceTest, DisplayNameIsTrimmedAndChecked) {
  Account ivy = h().signUp("ivy");
  // Takes JSON and not a string, so that a test can also send a number as the name.
  auto rename = [&](const json& name) {
    return h().call("PUT", "/v1/me/display-name", json{{"displayName", name}}.dump(), ivy.token);
  };
  Reply ok = rename("  Ivy the Great  ");
  ASSERT_EQ(ok.status, 200) << ok.raw;
  EXPECT_EQ(ok.body["displayName"], "Ivy the Great");
  // Letters outside ASCII are allowed and come back unchanged.
  EXPECT_EQ(rename("Zoë Ümlaut").body["displayName"], "Zoë Ümlaut");

  // Two characters are too few and 26 too many. A tab inside the name, an empty name and a number
  // are refused as well.
  for (const json& bad :
       {json("ab"), json(std::string(26, 'x')), json("tab\there"), json(""), json(42)}) {
    Reply r = rename(bad);
    EXPECT_EQ(r.status, 400) << bad;
  }
  // Five characters as sent but only two after trimming, so the length is checked on the trimmed
  // name.
  EXPECT_EQ(rename("  ab ").errorCode(), "display_name_invalid");
  EXPECT_EQ(h().call("PUT", "/v1/me/display-name", R"({"displayName":"Nobody"})").status, 401);
  submit(ivy, "CoinsRanking", 5);
  // The board shows the last accepted name, so none of the refused renames after it took effect.
  EXPECT_EQ(order(board(ivy, "CoinsRanking")), std::vector<std::string>{"Zoë Ümlaut"});
}

// The clock does not move in this test, so players with equal values also reached them at the same
// time. The order among them must come from who arrived first, not from the time alone.
TEST_P(ServiceTest, LeaderboardRanksByValueThenByWhoGotThereFirst) {
  Account a = h().signUp("amy"), b = h().signUp("ben", "FR"), c = h().signUp("cyd"),
          d = h().signUp("dee");
  submit(a, "CoinsRanking", 50);
  submit(b, "CoinsRanking", 80);
  submit(c, "CoinsRanking", 50);
  submit(d, "CoinsRanking", 80);
  submit(a, "CoinsRanking", 50);  // resubmitting keeps amy's earlier arrival
  json entries = board(a, "CoinsRanking", "?start=0&max=100");
  // ben and dee share 80 and ben came first; amy and cyd share 50 and amy came first. Had the
  // repeated 50 counted as a new arrival, amy would stand behind cyd.
  EXPECT_EQ(order(entries), (std::vector<std::string>{"ben", "dee", "amy", "cyd"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i]["position"], i);
  EXPECT_EQ(entries[0]["value"], 80);
  EXPECT_EQ(entries[0]["playerId"], b.playerId);
  EXPECT_EQ(entries[0]["profile"]["locations"][0]["countryCode"], "FR");

  json page = board(a, "CoinsRanking", "?start=1&max=2");
  EXPECT_EQ(order(page), (std::vector<std::string>{"dee", "amy"}));
  // Positions count from the top of the whole board, not of the page: dee is first on this page
  // but keeps position 1.
  EXPECT_EQ(page[0]["position"], 1);

  // CoinsRanking keeps the last value; TopSpinners the highest.
  submit(b, "CoinsRanking", 10);
  submit(c, "TopSpinners", 30);
  submit(c, "TopSpinners", 20);
  submit(d, "TopSpinners", 25);
  EXPECT_EQ(order(board(a, "CoinsRanking")),
            (std::vector<std::string>{"dee", "amy", "cyd", "ben"}));
  json spins = board(a, "TopSpinners");
  EXPECT_EQ(order(spins), (std::vector<std::string>{"cyd", "dee"}));
  EXPECT_EQ(spins[0]["value"], 30);

  // The answer follows the order of the names in the query, and each value carries the time it was
  // reached.
  Reply mine = h().get("/v1/me/statistics?names=TopSpinners,CoinsRanking", c.token);
  EXPECT_EQ(
      mine.body["statistics"],
      json::parse(R"([{"name":"TopSpinners","value":30,"reachedAt":"2025-03-14T10:00:00.000Z"},
                      {"name":"CoinsRanking","value":50,"reachedAt":"2025-03-14T10:00:00.000Z"}])"));

  // A rename shows on the board at once.
  h().call("PUT", "/v1/me/display-name", R"({"displayName":"Deedee"})", d.token);
  EXPECT_EQ(order(board(a, "CoinsRanking"))[0], "Deedee");

  // A page of 100 was accepted above, so 101 is the first size that is refused. It is refused
  // outright, not cut down to 100.
  EXPECT_EQ(h().get("/v1/leaderboards/CoinsRanking?max=101", a.token).status, 400);
  EXPECT_EQ(h().get("/v1/leaderboards/CoinsRanking?start=-1", a.token).status, 400);
  EXPECT_EQ(h().get("/v1/leaderboards/NoSuchBoard", a.token).status, 404);
}

TEST_P(ServiceTest, EveryLeaderboardStartsAfreshOnTheFirstOfTheMonth) {
  // The last second of December, and of the year, so the change below crosses both a month and a
  // year.
  h().setTime(utc(2025, 12, 31, 23, 59, 59));
  Account a = h().signUp("kim"), b = h().signUp("lou");
  submit(a, "CoinsRanking", 500);
  submit(a, "TopSpinners", 40);
  EXPECT_EQ(order(board(b, "CoinsRanking")), std::vector<std::string>{"kim"});
  EXPECT_EQ(h().get("/v1/me/statistics", a.token).body["statistics"].size(), 2u);

  // One second later the boards are empty, though nothing was submitted in between to trigger a
  // reset.
  h().setTime(utc(2026, 1, 1, 0, 0, 0));
  EXPECT_TRUE(board(b, "CoinsRanking").empty());
  EXPECT_TRUE(board(b, "TopSpinners").empty());
  // The player's own statistics start afresh too, and a name without a value is left out, not
  // reported as zero.
  EXPECT_EQ(h().get("/v1/me/statistics?names=CoinsRanking", a.token).body["statistics"],
            json::array());
  // "max" starts again from nothing too.
  submit(a, "TopSpinners", 3);
  submit(b, "TopSpinners", 7);
  json spins = board(b, "TopSpinners");
  EXPECT_EQ(order(spins), (std::vector<std::string>{"lou", "kim"}));
  // kim had 40 in December. A highest value carried over from there would still win against the 3
  // and put kim ahead of lou.
  EXPECT_EQ(spins[1]["value"], 3);
}

TEST_P(ServiceTest, PublicDataIsReadableByOthersPrivateDataIsNot) {
  Account owner = h().signUp("max"), other = h().signUp("ned");
  // One private key and two public ones are stored in separate calls, because the permission
  // applies to all the keys in a call.
  ASSERT_EQ(
      h().post("/v1/me/data",
               {{"data", {{"purchase_history", "{\"purchases\":[]}"}}}, {"permission", "private"}},
               owner.token)
          .status,
      200);
  ASSERT_EQ(h().post("/v1/me/data",
                     {{"data", {{"PurchasedBadge", "true"}, {"PlayerBadge", "http://x/b.png"}}},
                      {"permission", "public"}},
                     owner.token)
                .status,
            200);

  json mine = h().get("/v1/me/data?keys=purchase_history,PurchasedBadge", owner.token).body["data"];
  EXPECT_EQ(mine["purchase_history"]["value"], "{\"purchases\":[]}");
  EXPECT_EQ(mine["purchase_history"]["permission"], "private");
  EXPECT_EQ(mine["PurchasedBadge"]["permission"], "public");

  std::string theirs = "/v1/players/" + owner.playerId + "/data";
  json seen =
      h().get(theirs + "?keys=purchase_history,PurchasedBadge,Missing", other.token).body["data"];
  // The private key and the missing one are both just left out, so another player cannot tell
  // whether a private key exists.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen["PurchasedBadge"]["value"], "true");
  // Without a list of keys, others get exactly the two public ones.
  EXPECT_EQ(h().get(theirs, other.token).body["data"].size(), 2u);

  // Made private again, the key disappears for others; null removes it.
  h().post("/v1/me/data", {{"data", {{"PurchasedBadge", "true"}}}, {"permission", "private"}},
           owner.token);
  h().post("/v1/me/data", {{"data", {{"PlayerBadge", nullptr}}}, {"permission", "public"}},
           owner.token);
  EXPECT_EQ(h().get(theirs, other.token).body["data"], json::object());
  // The owner still sees purchase_history and PurchasedBadge, now both private. PlayerBadge is
  // gone for the owner as well.
  EXPECT_EQ(h().get("/v1/me/data", owner.token).body["data"].size(), 2u);

  // An unknown player is an error, unlike an unknown key. Public data still needs a signed-in
  // reader, as the next check shows.
  EXPECT_EQ(h().get("/v1/players/0000000000000000/data", other.token).status, 404);
  EXPECT_EQ(h().get(theirs).status, 401);
  EXPECT_EQ(
      h().post("/v1/me/data", {{"data", {{"k", "v"}}}, {"permission", "friends"}}, owner.token)
          .status,
      400);
}

// Two sessions of one player add to the same list at once. An append that read the list and wrote
// it back without protection would lose entries, and a repeated call would add one twice.
TEST_P(ServiceTest, ConcurrentAppendsFromTwoClientsAllLandOnce) {
  h().signUp("ora");
  std::vector<std::string> tokens;
  for (int i = 0; i < 2; ++i) {
    tokens.push_back(
        h().post("/v1/accounts/login", {{"email", "ora@example.com"}, {"password", "secret1"}})
            .body["sessionToken"]);
  }
  // Sixteen threads run in all. Within a client, thread t takes t, t + 8, t + 16 and so on, so
  // thread 3 sends 3, 11, 19 up to 99 and no two threads share an item.
  constexpr int kPerClient = 100, kThreadsPerClient = 8;
  std::mutex failureMutex;
  std::vector<std::string> failureReplies;
  std::vector<std::thread> threads;
  for (int client = 0; client < 2; ++client) {
    for (int t = 0; t < kThreadsPerClient; ++t) {
      // The loop counters are captured by value because they change while the threads run. The
      // rest is captured by reference and outlives the threads, which are joined below.
      threads.emplace_back([&, client, t] {
        for (int i = t; i < kPerClient; i += kThreadsPerClient) {
          std::string id = "c" + std::to_string(client) + "-" + std::to_string(i);
          json call = {
              {"item", {{"product_id", "pack1"}, {"n", id}}}, {"id", id}, {"field", "purchases"}};
          // Every tenth call is sent twice, as a retry after a lost answer would be.
          for (int send = 0; send < (i % 10 == 0 ? 2 : 1); ++send) {
            Reply r = h().post("/v1/me/data/purchase_history/append", call, tokens[client]);
            // Replies are collected under a mutex and checked after the join, so a failure shows
            // one summary and not a message from each thread.
            if (r.status != 200) {
              std::lock_guard lock(failureMutex);
              failureReplies.push_back(std::to_string(r.status) + " " + r.raw);
            }
          }
        }
      });
    }
  }
  for (auto& t : threads) t.join();
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(failureReplies.empty())
      << failureReplies.size() << " failed, first: " << failureReplies.front();

  json data = h().get("/v1/me/data?keys=purchase_history", tokens[0]).body["data"];
  // The stored value is a string that itself contains JSON, so it has to be parsed a second time.
  // The "field" of the calls names the list inside it.
  json history = json::parse(data["purchase_history"]["value"].get<std::string>());
  ASSERT_TRUE(history["purchases"].is_array());
  std::set<std::string> ids;
  for (const json& item : history["purchases"]) ids.insert(item["n"].get<std::string>());
  // The size of the list shows that no repeat was added, and the number of different ids shows
  // that none of the 200 items is missing.
  EXPECT_EQ(history["purchases"].size(), 200u);
  EXPECT_EQ(ids.size(), 200u);
  // The key did not exist before the first append and no permission was given, so it was created
  // as private.
  EXPECT_EQ(data["purchase_history"]["permission"], "private");

  // Client 0 has already used "c0-5". The item differs this time, so it is the id alone that marks
  // the call as a repeat, and the answer says that nothing was appended.
  Reply repeat = h().post("/v1/me/data/purchase_history/append",
                          {{"item", 1}, {"id", "c0-5"}, {"field", "purchases"}}, tokens[0]);
  EXPECT_EQ(repeat.body["appended"], false);
}

TEST_P(ServiceTest, AppendingToSomethingThatIsNotAListChangesNothing) {
  Account pam = h().signUp("pam");
  // One value is not JSON at all, the other is an object. The appends below name no "field", so
  // the value itself would have to be the list.
  h().post("/v1/me/data", {{"data", {{"notes", "plain text"}, {"obj", "{\"a\":1}"}}}}, pam.token);
  Reply text = h().post("/v1/me/data/notes/append", {{"item", 1}, {"id", "x1"}}, pam.token);
  EXPECT_EQ(text.status, 409);
  Reply object = h().post("/v1/me/data/obj/append", {{"item", 1}, {"id", "x2"}}, pam.token);
  EXPECT_EQ(object.status, 409);
  json data = h().get("/v1/me/data", pam.token).body["data"];
  EXPECT_EQ(data["notes"]["value"], "plain text");
  EXPECT_EQ(data["obj"]["value"], "{\"a\":1}");
  // A refused append does not use up its id.
  h().post("/v1/me/data", {{"data", {{"notes", "[]"}}}}, pam.token);
  // "x1" was refused above. With the value now a list, the same id must be accepted, so an id is
  // recorded only together with a successful append.
  EXPECT_EQ(
      h().post("/v1/me/data/notes/append", {{"item", 1}, {"id", "x1"}}, pam.token).body["appended"],
      true);
}

TEST_P(ServiceTest, BadInputsAreRefusedAndChangeNothing) {
  Account quin = h().signUp("quin");
  submit(quin, "CoinsRanking", 700);
  h().post("/v1/me/data", {{"data", {{"kept", "1"}}}}, quin.token);
  // Keeps the raw answers of the data, the statistics and the board, so that the comparison after
  // the loop notices any change, even one in a time or a permission.
  std::string snapshot = h().get("/v1/me/data", quin.token).raw +
                         h().get("/v1/me/statistics", quin.token).raw +
                         h().get("/v1/leaderboards/CoinsRanking", quin.token).raw;
  // Would end a quoted string and drop the table if it were ever joined into a statement.
  std::string injection = "x'); DROP TABLE players; --";

  struct Case {
    const char* what;
    const char* method;
    std::string target;
    std::string body;
    bool signedIn;
    int status;
  };
  // Each row breaks one rule. 4294967296 is two to the power of 32, just past what 32 bits can
  // hold. The unknown statistic comes after a valid one, so applying the list item by item would
  // change 700 to 1 before the error. The key list decodes to kept' OR '1'='1. The 10 MB body must
  // be refused for its size, and the deep nesting must not exhaust the parser's stack.
  const Case cases[] = {
      {"malformed JSON", "POST", "/v1/me/statistics", "{\"statistics\": [", true, 400},
      {"body is an array", "POST", "/v1/me/data", "[1,2]", true, 400},
      {"value as text", "POST", "/v1/me/statistics",
       R"({"statistics":[{"name":"CoinsRanking","value":"12"}]})", true, 400},
      {"value as fraction", "POST", "/v1/me/statistics",
       R"({"statistics":[{"name":"CoinsRanking","value":1.5}]})", true, 400},
      {"value beyond 32 bits", "POST", "/v1/me/statistics",
       R"({"statistics":[{"name":"CoinsRanking","value":4294967296}]})", true, 400},
      {"statistics not a list", "POST", "/v1/me/statistics", R"({"statistics":{"name":"x"}})", true,
       400},
      {"data value a number", "POST", "/v1/me/data", R"({"data":{"kept":5}})", true, 400},
      {"unknown statistic", "POST", "/v1/me/statistics",
       R"({"statistics":[{"name":"CoinsRanking","value":1},{"name":"Gold","value":9}]})", true,
       400},
      {"SQL in a statistic name", "POST", "/v1/me/statistics",
       json{{"statistics", {{{"name", injection}, {"value", 1}}}}}.dump(), true, 400},
      {"SQL in a data key", "POST", "/v1/me/data", json{{"data", {{injection, "v"}}}}.dump(), true,
       400},
      {"SQL in a key list", "GET", "/v1/me/data?keys=kept%27%20OR%20%271%27%3D%271", "", true, 400},
      {"SQL in a login", "POST", "/v1/accounts/login",
       json{{"email", "' OR '1'='1"}, {"password", "' OR '1'='1"}}.dump(), false, 401},
      {"10 MB body", "POST", "/v1/me/data",
       R"({"data":{"kept":")" + std::string(10 << 20, 'a') + "\"}}", true, 413},
      {"JSON nested 100000 deep", "POST", "/v1/me/data/deep/append",
       R"({"id":"d1","item":)" + std::string(100000, '[') + std::string(100000, ']') + "}", true,
       400},
      {"no token", "POST", "/v1/me/statistics",
       R"({"statistics":[{"name":"CoinsRanking","value":1}]})", false, 401},
      {"unknown route", "GET", "/v1/nothing/here", "", true, 404},
  };
  for (const Case& c : cases) {
    Reply r = h().call(c.method, c.target, c.body, c.signedIn ? quin.token : "");
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.raw.substr(0, 300);
    // Every refusal needs a message and details that are not empty. If one were missing,
    // get<std::string>() would throw and the test would fail as well.
    if (r.status >= 400) {
      EXPECT_FALSE(r.body["error"]["message"].get<std::string>().empty()) << c.what;
      EXPECT_FALSE(r.body["error"]["details"].get<std::string>().empty()) << c.what;
    }
  }
  // This has the length of a token but was never issued.
  Reply forged = h().get("/v1/me/statistics", std::string(64, 'a'));
  EXPECT_EQ(forged.status, 401);
  // Still answering after the oversize and the deeply nested body, and this call needs no session.
  EXPECT_EQ(h().get("/v1/health").status, 200);
  // Read in the same order as the snapshot, since the three texts are joined before they are
  // compared.
  EXPECT_EQ(h().get("/v1/me/data", quin.token).raw + h().get("/v1/me/statistics", quin.token).raw +
                h().get("/v1/leaderboards/CoinsRanking", quin.token).raw,
            snapshot);

  // Text that looks like SQL is only text where text is allowed.
  Reply named = h().call("PUT", "/v1/me/display-name",
                         json{{"displayName", "Bob'); DROP--"}}.dump(), quin.token);
  EXPECT_EQ(named.body["displayName"], "Bob'); DROP--");

  // The session lasts an hour in the test settings.
  h().setTime(utc(2025, 3, 14, 11, 0, 1));
  Reply expired = h().get("/v1/me/statistics", quin.token);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body["error"]["message"], "Please log in again.");
  EXPECT_EQ(h().get("/v1/health").status, 200);
}

TEST_P(ServiceTest, LogoutEndsOnlyThatSession) {
  // Signing up already opens a session, so after the login below the player has two.
  Account rex = h().signUp("rex");
  std::string second =
      h().post("/v1/accounts/login", {{"email", "rex@example.com"}, {"password", "secret1"}})
          .body["sessionToken"];
  EXPECT_EQ(h().post("/v1/accounts/logout", json::object(), rex.token).status, 200);
  EXPECT_EQ(h().get("/v1/me/statistics", rex.token).status, 401);
  // The token is no longer valid, so a second logout is refused like any other call and does not
  // count as done.
  EXPECT_EQ(h().post("/v1/accounts/logout", json::object(), rex.token).status, 401);
  // The other session of the same player stays open.
  EXPECT_EQ(h().get("/v1/me/statistics", second).status, 200);
}

TEST_P(ServiceTest, ServerTimeAndTheTimeService) {
  // Single digits in the date and time, and the milliseconds, show whether each part is padded
  // with zeros.
  h().setTime(utc(2025, 3, 1, 18, 4, 5) + std::chrono::milliseconds(123));
  EXPECT_EQ(h().get("/v1/time").body, json({{"time", "2025-03-01T18:04:05.123Z"}}));
  Reply zone = h().get("/api/Time/current/zone?timeZone=UTC");
  ASSERT_EQ(zone.status, 200);
  EXPECT_EQ(zone.body["year"], 2025);
  EXPECT_EQ(zone.body["month"], 3);
  EXPECT_EQ(zone.body["day"], 1);
  // This format has seven decimals and no "Z", so 123 milliseconds become ".1230000", where the
  // other call gives ".123Z".
  EXPECT_EQ(zone.body["dateTime"], "2025-03-01T18:04:05.1230000");
  EXPECT_EQ(zone.body["timeZone"], "UTC");
  // A zone other than UTC is refused, not silently answered with UTC.
  EXPECT_EQ(h().get("/api/Time/current/zone?timeZone=Europe/Paris").status, 400);
}

#ifdef LUMORA_POSTGRES_SUITE
// The PostgreSQL run is a build of its own, so the other backends are not tested again there. The
// function names each test after its backend, and such names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Postgres, ServiceTest, ::testing::Values(Backend::PostgresServer),
                         [](const auto& info) { return backendName(info.param); });
#else
// Each test runs twice, once per backend, and the names end in "SqliteServer" or "Embedded".
INSTANTIATE_TEST_SUITE_P(All, ServiceTest,
                         ::testing::Values(Backend::SqliteServer, Backend::InProcess),
                         [](const auto& info) { return backendName(info.param); });
#endif

}  // namespace
}  // namespace lumora::testing
