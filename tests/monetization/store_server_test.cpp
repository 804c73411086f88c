// A purchase of a signed-in player against a real lumora-server.
#include <gtest/gtest.h>

#include "platform/http_backend_client.h"
#include "store_fixture.h"
#include "tests/server/service_harness.h"

namespace lumora::testing {
namespace {

// Owns one server process with its database, settings and log in a temporary folder. The settings
// file is written before the start because the command line names it. Port 0 lets the system pick
// a free port, which url reads back. The server is declared after dir, so it ends before the
// folder goes.
class ServerRun {
 public:
  ServerRun() {
    writeFile(dir.file("settings.json"), testSettings().dump());
    server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--database", dir.file("s.db"),
                                 "--config", dir.file("settings.json"), "--log-level", "off"},
        dir.file("server.log"));
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server->port()); }

  TempDir dir;
  std::unique_ptr<ServerProcess> server;
};

class StoreOnServerTest : public StoreFixture {
 protected:
  StoreOnServerTest() : StoreFixture(run().url()) {}
  static ServerRun& run() {
    // Starts on first use, which is while the base class is being constructed, and is then shared
    // by the tests of this class. Accounts stay between them, so each test needs new names.
    static ServerRun server;
    return server;
  }
};

TEST_F(StoreOnServerTest, APurchaseIsRecordedInMemberOrderAndMarksTheBuyerForOthers) {
  launch();
  signIn("ava");
  const std::string ava = backend->playerId();
  engine.prefs().setInt("Credit", 1200);
  buy("pack3");
  EXPECT_EQ(engine.prefs().getInt("Credit"), 501200);
  // The history and the buyer mark report separately, so both lines are awaited.
  ASSERT_TRUE(pump([&] {
    return logs.contains("Purchase tracked successfully") &&
           logs.contains("Purchased badge type true set successfully");
  }));

  // The record keeps the game's member order on its way and in the store.
  const std::string stored = read({"purchase_history"})["purchase_history"].value;
  EXPECT_EQ(stored,
            "{\"purchases\":[{\"product_id\":\"pack3\",\"amount\":500000,\"date\":"
            "\"2025-03-01T18:04:05.1234567Z\",\"platform\":\"Linux\"}]}");

  // Another player sees the buyer mark, not the history.
  HttpBackendClient other(run().url(), BackendSettings{}, engine.mainThread());
  bool done = false;
  other.registerAccount(
      {"ben@example.com", "secret1", "ben", "ben", "NL"}, [&](const LoginResult&) { done = true; },
      [&](const BackendError& e) {
        ADD_FAILURE() << e.details;
        done = true;
      });
  ASSERT_TRUE(pump([&] { return done; }));
  UserData seen;
  // Without this reset the next pump would return at once, before the answer has come.
  done = false;
  other.getPlayerData(
      ava, {"PurchasedBadge", "purchase_history"},
      [&](const UserData& d) {
        seen = d;
        done = true;
      },
      [&](const BackendError& e) {
        ADD_FAILURE() << e.details;
        done = true;
      });
  ASSERT_TRUE(pump([&] { return done; }));
  EXPECT_EQ(seen["PurchasedBadge"].value, "true");
  // The private key is left out of the answer; asking for it is not an error.
  EXPECT_FALSE(seen.count("purchase_history"));
}

}  // namespace
}  // namespace lumora::testing
