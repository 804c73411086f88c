// The push inbox over HTTP: devices register and poll after a cursor, an
// operator sends with the admin key, messages expire, limits hold.
#include <gtest/gtest.h>

#include "backend/database.h"
#include "tests/server/service_harness.h"

namespace lumora::testing {
namespace {

using nlohmann::json;

constexpr const char* kAdminKey = "operator-key-for-tests";

class PushInboxTest : public ::testing::Test {
 protected:
  // Runs against a real server process on SQLite, with the admin key added to the shared settings.
  // The clock is fixed at noon on 1 May 2026, and the expiry tests count from that moment. A fatal
  // failure here keeps the test body from running with a null harness.
  void SetUp() override {
    json settings = testSettings();
    settings["pushAdminKey"] = kAdminKey;
    std::string skip;
    backend_ = makeHarness(Backend::SqliteServer, settings, skip);
    ASSERT_TRUE(backend_);
    backend_->setTime(utc(2026, 5, 1, 12, 0, 0));
  }
  Harness& h() { return *backend_; }

  // Registers a device and returns its token. Without a session the device is anonymous, and with
  // one it belongs to that player. The status is checked with EXPECT because ASSERT cannot be used
  // in a function that returns a value.
  std::string device(const std::string& session = "") {
    Reply r = h().post("/v1/push/devices", json::object(), session);
    EXPECT_EQ(r.status, 201) << r.raw;
    return r.body.value("deviceToken", "");
  }
  // The admin key travels in the same argument as a session or device token, so a test can pass
  // any of these and see which are accepted.
  Reply send(const json& message, const std::string& key = kAdminKey) {
    return h().post("/v1/push/send", message, key);
  }
  // Returns the whole reply, because tests need the "cursor" beside the "messages". Passing that
  // cursor back as `after` asks only for what came later, and zero asks for everything still
  // alive.
  json poll(const std::string& token, std::int64_t after = 0) {
    Reply r = h().get("/v1/push/messages?after=" + std::to_string(after), token);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }

  std::unique_ptr<Harness> backend_;
};

TEST_F(PushInboxTest, DevicesGetWhatIsSentToAllToTheirTokenOrToTheirPlayerAfterTheirCursor) {
  Account player = h().signUp("pushed");
  std::string anonymous = device();
  std::string signedIn = device(player.token);
  ASSERT_EQ(anonymous.size(), 64u);

  Reply all = send({{"to", "all"},
                    {"title", "Weekend Bonus!"},
                    {"body", "Double coins"},
                    {"data", {{"deep_link", "yourapp://promo"}}}});
  ASSERT_EQ(all.status, 200) << all.raw;
  // "sent" counts devices, not messages: one message to all reaches the anonymous and the
  // signed-in device.
  EXPECT_EQ(all.body["sent"], 2);

  json first = poll(anonymous);
  ASSERT_EQ(first["messages"].size(), 1u);
  const json& m = first["messages"][0];
  EXPECT_EQ(m["title"], "Weekend Bonus!");
  EXPECT_EQ(m["body"], "Double coins");
  EXPECT_EQ(m["data"]["deep_link"], "yourapp://promo");
  std::int64_t cursor = first["cursor"];
  EXPECT_TRUE(poll(anonymous, cursor)["messages"].empty());

  EXPECT_EQ(send({{"to", {{"tokens", {anonymous}}}}, {"body", "just you"}}).body["sent"], 1);
  // Addressed by player, the message reaches the one device registered with that player's session.
  // The anonymous device must not see it, which the poll below confirms by finding just one new
  // message.
  EXPECT_EQ(send({{"to", {{"players", {player.playerId}}}}, {"data", {{"k", "v"}}}}).body["sent"],
            1);
  json next = poll(anonymous, cursor);
  ASSERT_EQ(next["messages"].size(), 1u);
  EXPECT_EQ(next["messages"][0]["body"], "just you");
  // A field the sender left out is absent from the message, not an empty string.
  EXPECT_FALSE(next["messages"][0].contains("title"));
  json mine = poll(signedIn);
  // The signed-in device has not polled before, so it gets the broadcast and its own message,
  // oldest first. "just you" went to the other token and is missing here.
  ASSERT_EQ(mine["messages"].size(), 2u);
  EXPECT_EQ(mine["messages"][1]["data"]["k"], "v");
  EXPECT_GT(mine["messages"][1]["id"], mine["messages"][0]["id"]);

  // Only hashes of the tokens are kept.
  auto db = backend::openDatabase(h().databaseLocation(), 1);
  backend::SqlRows rows;
  db->transact(backend::Access::Read, [&](backend::SqlSession& s) {
    rows = s.query("SELECT token_hash FROM push_devices WHERE token_hash = ?", {anonymous});
  });
  EXPECT_TRUE(rows.empty());
}

TEST_F(PushInboxTest, AMessageIsGoneOnceItsTimeToLiveHasPassed) {
  std::string token = device();
  ASSERT_EQ(send({{"to", "all"}, {"title", "short"}, {"ttlSeconds", 60}}).status, 200);
  ASSERT_EQ(send({{"to", "all"}, {"title", "default"}}).status, 200);
  // Exactly sixty seconds after sending, the message with a lifetime of 60 is already gone, so the
  // last second does not count as alive. The one without "ttlSeconds" is still there.
  h().setTime(utc(2026, 5, 1, 12, 1, 0));
  json later = poll(token);
  ASSERT_EQ(later["messages"].size(), 1u);
  EXPECT_EQ(later["messages"][0]["title"], "default");
  // A full day after sending, the default lifetime has run out as well.
  h().setTime(utc(2026, 5, 2, 12, 0, 0));
  EXPECT_TRUE(poll(token)["messages"].empty());
}

TEST_F(PushInboxTest, IdsKeepGrowingAfterEveryMessageHasExpired) {
  std::string token = device();
  ASSERT_EQ(send({{"to", "all"}, {"title", "first"}, {"ttlSeconds", 60}}).status, 200);
  std::int64_t cursor = poll(token)["cursor"];
  // This poll deletes the expired message, and with it the highest id.
  h().setTime(utc(2026, 5, 1, 12, 5, 0));
  EXPECT_TRUE(poll(token, cursor)["messages"].empty());
  // If ids were taken from the highest one still stored, this message could get the expired one's
  // id again. The device's cursor would already cover that id, and the poll below would come back
  // empty.
  ASSERT_EQ(send({{"to", "all"}, {"title", "second"}}).status, 200);
  json next = poll(token, cursor);
  ASSERT_EQ(next["messages"].size(), 1u) << next.dump();
  EXPECT_EQ(next["messages"][0]["title"], "second");
}

TEST_F(PushInboxTest, SendingNeedsTheAdminKeyAndPollingAKnownDevice) {
  std::string token = device();
  // A device token is a real credential, but for polling only, so it is refused for sending just
  // like a wrong or an empty key.
  for (const std::string& key : {std::string("wrong"), std::string(), token}) {
    Reply r = send({{"to", "all"}, {"title", "x"}}, key);
    EXPECT_EQ(r.status, 401) << key;
    EXPECT_EQ(r.errorCode(), "unauthorized");
  }
  EXPECT_EQ(h().get("/v1/push/messages", "not-a-device").status, 401);
  EXPECT_EQ(h().get("/v1/push/messages").status, 401);
  // A session that is given but not valid is an error; it does not fall back to registering an
  // anonymous device.
  EXPECT_EQ(h().post("/v1/push/devices", json::object(), "ended-session").status, 401);
  // None of the refused sends above left a message behind.
  EXPECT_TRUE(poll(token)["messages"].empty());
}

TEST_F(PushInboxTest, OversizeOrMalformedMessagesAreRefused) {
  device();
  std::string accents;
  // Each "é" takes two bytes in UTF-8, so this is 256 characters in 512 bytes. Its acceptance as
  // title and body shows that the limit counts characters; one more character, in the first case
  // below, is too many.
  for (int i = 0; i < 256; ++i) accents += "é";
  EXPECT_EQ(send({{"to", "all"}, {"title", accents}, {"body", accents}}).status, 200);
  // Too much text or data gives 413, while a wrong shape gives 400: a data value that is not a
  // string, a lifetime of zero, nothing to show, an unknown recipient word or no recipient at all.
  const std::vector<std::pair<json, int>> cases = {
      {{{"to", "all"}, {"title", accents + "e"}}, 413},
      {{{"to", "all"}, {"body", std::string(257, 'b')}}, 413},
      {{{"to", "all"}, {"data", {{"k", std::string(4100, 'd')}}}}, 413},
      {{{"to", "all"}, {"data", {{"k", 1}}}}, 400},
      {{{"to", "all"}, {"title", "x"}, {"ttlSeconds", 0}}, 400},
      {{{"to", "all"}}, 400},
      {{{"to", "everyone"}, {"title", "x"}}, 400},
      {{{"title", "x"}}, 400},
  };
  for (const auto& [message, status] : cases) {
    Reply r = send(message);
    EXPECT_EQ(r.status, status) << message.dump().substr(0, 120) << " " << r.raw;
  }
}

TEST_F(PushInboxTest, TheCommandLineSendsIntoTheInboxOfTheDatabase) {
  std::string token = device();
  // The command works on the database file while the server has it open, and the device then finds
  // the message through the running server.
  ProgramRun run = runProgram(serverBinary(),
                              {"push", "--database", h().databaseLocation(), "--all", "--title",
                               "From the shell", "--data", R"({"deep_link": "yourapp://promo"})"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "sent to 1 devices\n");
  json got = poll(token);
  ASSERT_EQ(got["messages"].size(), 1u);
  EXPECT_EQ(got["messages"][0]["data"]["deep_link"], "yourapp://promo");

  // In turn these lack a recipient, pass data that is not an object, exceed the title limit and
  // name no database. Each must end with exit code 2 and exactly one line on the error stream, so
  // a script gets a short reason and not a page of usage text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"push", "--database", h().databaseLocation(), "--title", "x"},
        {"push", "--database", h().databaseLocation(), "--all", "--data", "[1]"},
        {"push", "--database", h().databaseLocation(), "--all", "--title", std::string(300, 't')},
        {"push", "--all", "--title", "x"}}) {
    ProgramRun bad = runProgram(serverBinary(), args);
    EXPECT_EQ(bad.exitCode, 2) << bad.err;
    EXPECT_TRUE(bad.err.starts_with("lumora-server push: ")) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  }
}

}  // namespace
}  // namespace lumora::testing
