// lumora-server's connections: the port it listens on, requests that never
// finish arriving, and clients that hold more connections than their share.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/server/service_harness.h"

namespace lumora::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// A server with the test settings plus `extra` members.
std::unique_ptr<ServerProcess> startServer(const TempDir& dir, const json& extra,
                                           const std::vector<std::string>& more = {}) {
  json settings = testSettings();
  settings.update(extra);
  writeFile(dir.file("settings.json"), settings.dump());
  std::vector<std::string> args = {"--listen",       "127.0.0.1:0", "--database",
                                   dir.file("b.db"), "--config",    dir.file("settings.json"),
                                   "--log-level",    "warning"};
  args.insert(args.end(), more.begin(), more.end());
  return std::make_unique<ServerProcess>(args, dir.file("server.log"));
}

// A raw TCP connection from `from` (any 127.x.y.z address works on loopback)
// to 127.0.0.1:port; -1 when it cannot be made.
int connectFrom(const char* from, int port) {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(sock, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

void sendText(int sock, const std::string& text) {
  send(sock, text.data(), text.size(), MSG_NOSIGNAL);
}

// What arrives on sock within `limit`, until the server closes it or a whole
// answer with its body is in.
std::string receive(int sock, milliseconds limit, bool& closed) {
  std::string got;
  closed = false;
  auto deadline = SteadyClock::now() + limit;
  for (int i = 0; i < 1000; ++i) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) break;
    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t n = recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed = true;
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
    std::size_t head = got.find("\r\n\r\n");
    std::size_t length = got.find("Content-Length: ");
    if (head != std::string::npos && length != std::string::npos &&
        got.size() >= head + 4 + std::stoul(got.substr(length + 16))) {
      break;
    }
  }
  return got;
}

TEST(ServerConnections, ASecondServerOnAPortInUseFailsToStart) {
  TempDir dir, other;
  auto first = startServer(dir, json::object());
  ProgramRun second = runProgram(
      serverBinary(),
      {"--listen", "127.0.0.1:" + std::to_string(first->port()), "--database", other.file("b.db")},
      std::chrono::seconds(5));
  EXPECT_EQ(second.exitCode, 2) << second.err;
  EXPECT_NE(second.err.find("already in use"), std::string::npos) << second.err;
  EXPECT_TRUE(second.out.empty()) << second.out;
  // The first one still answers alone.
  EXPECT_EQ(httpCall(first->port(), "GET", "/v1/health", "", "").status, 200);
}

TEST(ServerConnections, ABodyWithoutALengthIsRefusedAtOnce) {
  TempDir dir;
  auto server = startServer(dir, {{"http", {{"readTimeoutMs", 3000}}}});
  int sock = connectFrom("127.0.0.1", server->port());
  ASSERT_GE(sock, 0);
  auto started = SteadyClock::now();
  sendText(sock,
           "POST /v1/accounts/login HTTP/1.1\r\nHost: test\r\nContent-Type: application/json\r\n"
           "\r\n{\"email\": \"a@example.com\", \"password\": \"secret1\"}");
  bool closed = false;
  std::string answer = receive(sock, milliseconds(2000), closed);
  auto took = SteadyClock::now() - started;
  close(sock);
  EXPECT_LT(took, milliseconds(1000));
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 411")) << answer;
  json body = json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
  EXPECT_EQ(body["error"]["code"], "length_required") << answer;
}

// Slow clients on 127.0.0.2 trickle their requests a byte at a time, more of
// them than the server has threads, while a player on 127.0.0.1 checks on it.
TEST(ServerConnections, SlowClientsGetTheirShareAndCannotStarveOthers) {
  TempDir dir;
  constexpr int kSlow = 8, kShare = 2;
  auto server =
      startServer(dir, {{"http", {{"connectionsPerAddress", kShare}}}}, {"--threads", "4"});
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    int sock = connectFrom("127.0.0.2", server->port());
    ASSERT_GE(sock, 0);
    sendText(sock, "GET /v1/health HTTP/1.1\r\nHost: test\r\nX-Slow: ");
    slow.push_back(sock);
  }
  std::atomic<bool> checked{false};
  std::thread trickle([&] {
    // Well inside the read timeout each time, for at most 4 s.
    for (int step = 0; step < 40 && !checked; ++step) {
      for (int sock : slow) sendText(sock, "a");
      std::this_thread::sleep_for(milliseconds(100));
    }
  });
  std::this_thread::sleep_for(milliseconds(300));
  auto started = SteadyClock::now();
  Reply health = httpCall(server->port(), "GET", "/v1/health", "", "");
  auto took = SteadyClock::now() - started;
  // Connections over the share have been answered and closed by now.
  int refused = 0;
  for (int sock : slow) {
    bool closed = false;
    std::string got = receive(sock, milliseconds(50), closed);
    if (closed || got.starts_with("HTTP/1.1 429")) ++refused;
  }
  checked = true;
  trickle.join();
  for (int sock : slow) close(sock);
  EXPECT_EQ(health.status, 200) << health.raw;
  EXPECT_LT(took, milliseconds(1500));
  EXPECT_EQ(refused, kSlow - kShare);
}

TEST(ServerConnections, ARequestTrickledInSlowerThanTheReadTimeoutIsDropped) {
  TempDir dir;
  auto server = startServer(dir, {{"http", {{"readTimeoutMs", 500}}}});
  int sock = connectFrom("127.0.0.1", server->port());
  ASSERT_GE(sock, 0);
  sendText(sock, "GET /v1/health HTTP/1.1\r\nHost: test\r\nX-Slow: ");
  // A byte every 100 ms never leaves the connection quiet for the timeout;
  // the request as a whole still has to arrive within it.
  auto started = SteadyClock::now();
  bool closed = false;
  for (int step = 0; step < 30 && !closed; ++step) {
    sendText(sock, "a");
    receive(sock, milliseconds(100), closed);
  }
  auto took = SteadyClock::now() - started;
  close(sock);
  EXPECT_TRUE(closed);
  EXPECT_LT(took, milliseconds(1500));
}

// Idle keep-alive connections are what a crowd of game clients between calls
// looks like; they must cost the server no thread each.
TEST(ServerConnections, ThousandsOfIdleConnectionsLeaveTheServerAnswering) {
  constexpr int kIdle = 2000;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  ASSERT_GE(files.rlim_cur, static_cast<rlim_t>(kIdle + 200))
      << "this test needs a descriptor limit above " << kIdle;

  TempDir dir;
  auto server =
      startServer(dir, {{"http", {{"keepAliveMs", 60000}, {"connectionsPerAddress", kIdle + 10}}}});
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    int sock = connectFrom("127.0.0.1", server->port());
    ASSERT_GE(sock, 0) << "connection " << i;
    idle.push_back(sock);
    sendText(sock, "GET /v1/health HTTP/1.1\r\nHost: test\r\n\r\n");
  }
  // One deadline for all of them, so that a server that serves them one
  // after another fails here instead of taking hours.
  auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  int answered = 0;
  for (int sock : idle) {
    bool closed = false;
    auto left = std::max(milliseconds(0),
                         std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now()));
    if (receive(sock, left, closed).starts_with("HTTP/1.1 200")) ++answered;
  }
  EXPECT_EQ(answered, kIdle);

  auto started = SteadyClock::now();
  Reply health = httpCall(server->port(), "GET", "/v1/health", "", "");
  auto took = SteadyClock::now() - started;
  EXPECT_EQ(health.status, 200) << health.raw;
  EXPECT_LT(took, milliseconds(1000));

  // The idle ones are still open and served.
  for (int sock : {idle.front(), idle.back()}) {
    sendText(sock, "GET /v1/time HTTP/1.1\r\nHost: test\r\n\r\n");
    bool closed = false;
    EXPECT_TRUE(receive(sock, milliseconds(2000), closed).starts_with("HTTP/1.1 200"));
  }
  for (int sock : idle) close(sock);
}

}  // namespace
}  // namespace lumora::testing
