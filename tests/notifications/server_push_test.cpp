// The game's push service against a real lumora-server: the device
// registers, a message sent to its token arrives with its data, and the
// cursor keeps it from arriving twice, also after a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "platform/services/server_push_messaging.h"
#include "tests/server/test_support.h"

namespace lumora::testing {
namespace {

using nlohmann::json;

class ServerPushTest : public ::testing::Test {
 protected:
  ServerPushTest() {
    writeFile(
        dir.file("settings.json"),
        R"({"pushAdminKey": "admin-key", "passwordHash": {"opsLimit": 1, "memLimitKiB": 8}})");
    server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--database", dir.file("server.db"), "--config",
                                 dir.file("settings.json"), "--threads", "2"},
        dir.file("server.log"));
  }

  std::unique_ptr<ServerPushMessaging> open() {
    auto push = std::make_unique<ServerPushMessaging>(
        engine.log(), engine.mainThread(), "http://127.0.0.1:" + std::to_string(server->port()),
        dir.path() / "push_device.json");
    push->tokenReceived.add([this](const std::string& t) { token = t; });
    push->messageReceived.add([this](const PushMessage& m) { received.push_back(m); });
    std::string error;
    EXPECT_TRUE(push->start(error)) << error;
    return push;
  }
  // Real time passes for the worker's calls; bounded so a fault fails.
  template <class Pred>
  bool waitFor(ServerPushMessaging& push, Pred done) {
    for (int i = 0; i < 300 && !done(); ++i) {
      push.poll();
      engine.frame(1.0 / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }

  TempDir dir;
  std::unique_ptr<ServerProcess> server;
  Engine engine;
  std::string token;
  std::vector<PushMessage> received;
};

TEST_F(ServerPushTest, ARegisteredDeviceReceivesWhatIsSentToItOnce) {
  auto push = open();
  ASSERT_TRUE(waitFor(*push, [this] { return !token.empty(); }));
  Reply sent = httpCall(server->port(), "POST", "/v1/push/send",
                        json{{"to", {{"tokens", {token}}}},
                             {"title", "Weekend Bonus!"},
                             {"data", {{"deep_link", "yourapp://promo"}}}}
                            .dump(),
                        "admin-key");
  ASSERT_EQ(sent.status, 200) << sent.raw;
  push->refresh();
  ASSERT_TRUE(waitFor(*push, [this] { return !received.empty(); }));
  EXPECT_EQ(received[0].title, "Weekend Bonus!");
  EXPECT_FALSE(received[0].body);
  EXPECT_EQ(received[0].data.at("deep_link"), "yourapp://promo");

  // A restart keeps the token and the cursor: nothing arrives twice.
  std::string first = token;
  push.reset();
  push = open();
  EXPECT_EQ(token, first);
  push->refresh();
  for (int i = 0; i < 30; ++i) {
    push->poll();
    engine.frame(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(received.size(), 1u);
}

}  // namespace
}  // namespace lumora::testing
