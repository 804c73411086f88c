/*
 * Runs child programs and talks HTTP to them on behalf of tests. Both launchers use posix_spawn
 * with a null-ended argument array and stdin on /dev/null, and both rely on a polling wait that
 * turns the child's end into one integer. A server child announces its port on a pipe, and that
 * port is what tests pass to the HTTP helpers. One-off calls and pooled keep-alive calls go
 * through the same send function, so a failed exchange shows up as status 0 in either case.
 */
#include "tests/server/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <httplib.h>

#include "backend/time_text.h"

extern char** environ;

namespace lumora::testing {

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// A path that cannot be opened gives an empty string and no error. postgresUrl depends on this to
// treat an absent file like an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string serverBinary() {
  return LUMORA_SERVER_BIN;
}

namespace {

// The pointers refer to the characters of program and args, so both must outlive the spawn call
// and stay unchanged until then. The cast only satisfies the char* signature of posix_spawn, and
// the closing null marks the end of the list.
std::vector<char*> argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> out;
  out.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Polls every 5 ms because waitpid has no timeout of its own. A normal exit gives its code, and
// death by a signal gives 128 plus the signal number, so SIGKILL (9) reads as 137. At the limit
// the result is -1 and the child has not been reaped, so the caller must kill it and wait again.
int waitFor(int pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    int r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

// Output goes to files in a temporary directory rather than pipes, so a talkative child cannot
// block on a full pipe while nobody reads. The files are read before dir leaves scope.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::seconds limit) {
  TempDir dir;
  std::string out = dir.file("out"), err = dir.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  auto args0 = argv(program, args);
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args0.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  ProgramRun run;
  run.exitCode = waitFor(pid, limit);
  if (run.exitCode == -1) {
    kill(pid, SIGKILL);
    // The second wait reaps the killed child so that it does not stay a zombie. Its result is
    // dropped, which leaves exitCode at -1 as the sign of a timeout.
    waitFor(pid, std::chrono::seconds(5));
  }
  run.out = readFile(out);
  run.err = readFile(err);
  return run;
}

// Standard output is piped so the port can be read from it, while stderr is appended to logFile,
// which keeps earlier text when several servers share one log.
ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::string& logFile) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string program = serverBinary();
  auto args0 = argv(program, args);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args0.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or read would not report end of file when the child exits
  // early and the loop below would run to its deadline.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start " + program);
  }
  pid_ = pid;

  // The server prints "listening on http://HOST:PORT" once it accepts calls.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // The 100 ms poll lets the loop look at the deadline again even when the server prints
    // nothing.
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  std::size_t colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    stop();
    throw std::runtime_error("lumora-server did not start: " + readFile(logFile));
  }
  port_ = std::stoi(line.substr(colon + 1));
}

ServerProcess::~ServerProcess() {
  stop();
}

// Setting pid_ to -1 at the end makes a repeated call harmless: the destructor may run after an
// explicit stop, and the process number might by then belong to another process.
int ServerProcess::stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int code = waitFor(pid_, std::chrono::seconds(10));
  if (code == -1) {
    kill(pid_, SIGKILL);
    waitFor(pid_, std::chrono::seconds(5));
  }
  pid_ = -1;
  return code;
}

// Yields an empty string unless the body is an object holding an "error" object; a body that was
// not valid JSON ends up there too.
std::string Reply::errorCode() const {
  if (body.is_object() && body.contains("error") && body["error"].is_object()) {
    return body["error"].value("code", "");
  }
  return "";
}

namespace {

// Any method other than GET, POST or PUT is sent as DELETE. An empty token leaves out the
// Authorization header, and GET ignores body.
Reply send(httplib::Client& client, const std::string& method, const std::string& target,
           const std::string& body, const std::string& token) {
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto perform = [&]() {
    if (method == "GET") return client.Get(target.c_str(), headers);
    if (method == "POST") return client.Post(target.c_str(), headers, body, "application/json");
    if (method == "PUT") return client.Put(target.c_str(), headers, body, "application/json");
    return client.Delete(target.c_str(), headers, body, "application/json");
  };
  httplib::Result result = perform();
  Reply reply;
  if (!result) {
    reply.raw = "no answer: " + httplib::to_string(result.error());
    return reply;
  }
  reply.status = result->status;
  reply.raw = result->body;
  // With exceptions turned off, text that is not JSON gives a discarded value instead of a throw;
  // raw still holds what arrived.
  reply.body = nlohmann::json::parse(result->body, nullptr, false);
  return reply;
}

std::unique_ptr<httplib::Client> newClient(int port, bool keepAlive) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_connection_timeout(5);
  client->set_tcp_nodelay(true);
  client->set_read_timeout(20);
  client->set_write_timeout(20);
  client->set_keep_alive(keepAlive);
  return client;
}

}  // namespace

Reply httpCall(int port, const std::string& method, const std::string& target,
               const std::string& body, const std::string& token) {
  return send(*newClient(port, false), method, target, body, token);
}

// The mutex guards idle, while port is set once during construction. A client in use is not in the
// list, so no two threads share one.
struct HttpConnections::Pool {
  struct Idle {
    std::unique_ptr<httplib::Client> client;
    std::chrono::steady_clock::time_point since;
  };
  int port;
  std::mutex mutex;
  std::vector<Idle> idle;
};

namespace {
// The server lets a keep-alive connection go after 2 s without a request; a
// connection idle for half of that is not reused, or a request could meet a
// socket the server is closing (a slow, loaded machine makes that likely).
constexpr auto kReuseWithin = std::chrono::seconds(1);
}  // namespace

HttpConnections::HttpConnections(int port) : pool_(std::make_unique<Pool>()) {
  pool_->port = port;
}

HttpConnections::~HttpConnections() = default;

Reply HttpConnections::call(const std::string& method, const std::string& target,
                            const std::string& body, const std::string& token) {
  // The lock covers only the list, not the request, so calls from several threads can overlap.
  // Taking from the back picks the client returned last, and its age counts from the end of its
  // previous call.
  std::unique_ptr<httplib::Client> client;
  {
    std::lock_guard lock(pool_->mutex);
    auto now = std::chrono::steady_clock::now();
    std::erase_if(pool_->idle, [&](const Pool::Idle& i) { return now - i.since > kReuseWithin; });
    if (!pool_->idle.empty()) {
      client = std::move(pool_->idle.back().client);
      pool_->idle.pop_back();
    }
  }
  const bool reused = client != nullptr;
  if (!client) client = newClient(pool_->port, true);
  Reply reply = send(*client, method, target, body, token);
  if (reused && reply.status == 0) {
    // A kept-alive socket can be closed by the server just as a request goes
    // out; like the game's own client (libcurl), try once on a fresh one.
    client = newClient(pool_->port, true);
    reply = send(*client, method, target, body, token);
  }
  std::lock_guard lock(pool_->mutex);
  pool_->idle.push_back({std::move(client), std::chrono::steady_clock::now()});
  return reply;
}

// whyNot is written only when there is no URL. Trailing newlines and spaces are cut first, so a
// file holding just a newline counts as empty.
std::optional<std::string> postgresUrl(std::string& whyNot) {
  std::string url = readFile(LUMORA_PG_URL_FILE);
  while (!url.empty() && (url.back() == '\n' || url.back() == ' ')) url.pop_back();
  if (url.empty()) {
    std::string note = readFile(LUMORA_PG_NOTE_FILE);
    whyNot = note.empty() ? "no PostgreSQL cluster was started for this run" : note;
    return std::nullopt;
  }
  return url;
}

SystemTime utc(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  // The time parts are added as durations, so an hour of 25 lands at 01:00 on the following day.
  return SystemTime(sys_days{std::chrono::year{year} / month / day} + hours(hour) +
                    minutes(minute) + seconds(second));
}

}  // namespace lumora::testing
