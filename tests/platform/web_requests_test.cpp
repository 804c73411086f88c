// Web requests: answers on the main thread, time limits, the time service
// answered by the embedded backend, and a clean stop with requests under way.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "platform/backend_system.h"
#include "platform/services/desktop_web_requests.h"
#include "tests/platform/service_fixture.h"

namespace lumora {
namespace {

using testing::LocalServer;
using testing::quietEngine;
using testing::runFramesUntil;

class WebRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hi there", "text/plain");
    });
    server.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such page", "text/plain");
    });
    server.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 300 && !released; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    server.start();
  }
  void TearDown() override { released = true; }

  std::atomic<bool> released{false};
  LocalServer server;
  Engine engine{quietEngine()};
};

TEST_F(WebRequestsTest, AnswersArriveOnTheMainThreadInALaterFrame) {
  DesktopWebRequests web(engine);
  struct Seen {
    std::optional<WebResponse> response;
    std::thread::id thread;
  };
  Seen ok, missing;
  auto into = [](Seen& seen) {
    return [&seen](const WebResponse& r) {
      seen.response = r;
      seen.thread = std::this_thread::get_id();
    };
  };
  web.get({server.url("/hello")}, into(ok));
  web.get({server.url("/missing")}, into(missing));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ok.response) << "answered outside a frame";

  ASSERT_TRUE(runFramesUntil(engine, [&] { return ok.response && missing.response; }));
  EXPECT_EQ(ok.thread, std::this_thread::get_id());
  EXPECT_EQ(missing.thread, std::this_thread::get_id());
  EXPECT_TRUE(ok.response->succeeded()) << ok.response->error;
  EXPECT_EQ(ok.response->status, 200);
  EXPECT_EQ(ok.response->body, "hi there");
  EXPECT_FALSE(missing.response->succeeded());
  EXPECT_EQ(missing.response->status, 404);
  EXPECT_EQ(missing.response->error, "HTTP 404");
  EXPECT_EQ(missing.response->body, "no such page");
}

TEST_F(WebRequestsTest, FailuresCarryAReason) {
  DesktopWebRequests web(engine);
  std::optional<WebResponse> slow, refused, notWeb;
  auto start = std::chrono::steady_clock::now();
  web.get({server.url("/slow"), 0.3}, [&](const WebResponse& r) { slow = r; });
  // Nothing listens on port 1 of the loopback.
  web.get({"http://127.0.0.1:1/", 5}, [&](const WebResponse& r) { refused = r; });
  web.get({"file:///etc/passwd"}, [&](const WebResponse& r) { notWeb = r; });
  ASSERT_TRUE(runFramesUntil(engine, [&] { return slow && refused && notWeb; }));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(waited, 2.0);

  EXPECT_EQ(slow->status, 0);
  EXPECT_EQ(slow->error, "no answer within 0.3 s");
  EXPECT_TRUE(slow->body.empty());
  EXPECT_EQ(refused->status, 0);
  EXPECT_FALSE(refused->error.empty());
  EXPECT_EQ(notWeb->error, "only http and https addresses are requested");
}

TEST_F(WebRequestsTest, StoppingWithRequestsUnderWayDeliversNothing) {
  auto web = std::make_unique<DesktopWebRequests>(engine);
  int answered = 0;
  for (int i = 0; i < 6; ++i)
    web->get({server.url("/slow"), 20}, [&](const WebResponse&) { ++answered; });
  web->get({server.url("/hello")}, [&](const WebResponse&) { ++answered; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  web.reset();  // aborts the transfers and joins the workers
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
  for (int i = 0; i < 10; ++i) engine.frame(1.0 / 60);
  EXPECT_EQ(answered, 0);
}

TEST_F(WebRequestsTest, TimeServiceWithoutAHostIsTheEmbeddedBackend) {
  auto clock = std::make_unique<FakeClock>();
  clock->set(std::chrono::sys_days(std::chrono::year(2025) / 3 / 1) + std::chrono::hours(18) +
             std::chrono::minutes(4) + std::chrono::seconds(5));
  engine.setClock(std::move(clock));
  std::string error;
  auto backend = BackendSystem::create(engine, "", error);
  ASSERT_TRUE(backend) << error;
  engine.addSystem(std::make_unique<BackendSystem>(std::move(backend)));
  DesktopWebRequests web(engine);

  ASSERT_EQ(timeServiceUrl(engine.settings()), "/api/Time/current/zone?timeZone=UTC");
  std::optional<WebResponse> bare, emptyHost, wrongZone;
  web.get({timeServiceUrl(engine.settings())}, [&](const WebResponse& r) { bare = r; });
  web.get({"https:///api/Time/current/zone?timeZone=UTC"},
          [&](const WebResponse& r) { emptyHost = r; });
  web.get({"/api/Time/current/zone?timeZone=Europe%2FParis"},
          [&](const WebResponse& r) { wrongZone = r; });
  ASSERT_TRUE(runFramesUntil(engine, [&] { return bare && emptyHost && wrongZone; }));

  for (const WebResponse* r : {&*bare, &*emptyHost}) {
    ASSERT_TRUE(r->succeeded()) << r->error;
    auto body = nlohmann::json::parse(r->body);
    EXPECT_EQ(body.at("dateTime"), "2025-03-01T18:04:05.0000000");
  }
  EXPECT_EQ(wrongZone->status, 400);
  EXPECT_FALSE(wrongZone->succeeded());
}

TEST_F(WebRequestsTest, TimeServiceWithoutAHostFollowsARemoteBackend) {
  server.server.Get(
      "/api/Time/current/zone", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(R"({"dateTime":"from-backend )" + req.get_param_value("timeZone") + "\"}",
                        "application/json");
      });
  engine.settings().backendUrl = server.url("");
  std::string error;
  auto backend = BackendSystem::create(engine, "", error);
  ASSERT_TRUE(backend) << error;
  engine.addSystem(std::make_unique<BackendSystem>(std::move(backend)));
  DesktopWebRequests web(engine);
  std::optional<WebResponse> answer;
  web.get({timeServiceUrl(engine.settings())}, [&](const WebResponse& r) { answer = r; });
  ASSERT_TRUE(runFramesUntil(engine, [&] { return answer.has_value(); }));
  EXPECT_EQ(answer->body, R"({"dateTime":"from-backend UTC"})") << answer->error;
}

TEST_F(WebRequestsTest, TimeServiceWithAHostGoesToThatHost) {
  server.server.Get(
      "/api/Time/current/zone", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(R"({"dateTime":"from-host )" + req.get_param_value("timeZone") + "\"}",
                        "application/json");
      });
  engine.settings().timeServiceHost = "http://127.0.0.1:" + std::to_string(server.port());
  DesktopWebRequests web(engine);  // no backend at all: it must not be asked
  std::optional<WebResponse> full, bare;
  web.get({timeServiceUrl(engine.settings())}, [&](const WebResponse& r) { full = r; });
  web.get({"/api/Time/current/zone?timeZone=UTC"}, [&](const WebResponse& r) { bare = r; });
  ASSERT_TRUE(runFramesUntil(engine, [&] { return full && bare; }));
  EXPECT_EQ(full->body, R"({"dateTime":"from-host UTC"})") << full->error;
  EXPECT_EQ(bare->body, full->body) << bare->error;
  engine.settings().timeServiceHost = "time.example";
  EXPECT_EQ(timeServiceUrl(engine.settings()),
            "https://time.example/api/Time/current/zone?timeZone=UTC");
}

}  // namespace
}  // namespace lumora
