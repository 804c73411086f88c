/*
 * Gives the tests one way to talk to different backends, so that the same test body can run
 * against each of them. One harness calls the service directly in this process, the other starts a
 * server process and talks to it over HTTP. Both own a temporary directory and start at the same
 * fixed time, which a test can move. The factory at the end picks the harness, and for PostgreSQL
 * it first creates a schema that the server and the tests' own queries share.
 */
#include "tests/server/service_harness.h"

#include <stdexcept>

#include "backend/crypto.h"
#include "backend/database.h"
#include "backend/migrations.h"
#include "backend/service.h"
#include "backend/settings.h"
#include "backend/time_text.h"
#include "engine/log.h"

namespace lumora::testing {

std::string backendName(Backend backend) {
  switch (backend) {
    case Backend::SqliteServer:
      return "SqliteServer";
    case Backend::InProcess:
      return "Embedded";
    case Backend::PostgresServer:
      return "PostgresServer";
  }
  return "?";
}

nlohmann::json testSettings() {
  return {{"passwordHash", {{"opsLimit", 1}, {"memLimitKiB", 8}}},
          {"loginFailuresPerAccount", 3},
          {"loginAttemptsPerAddress", 6},
          {"sessionHours", 1},
          // The tests' own clients all come from 127.0.0.1, sixteen at a time.
          {"http", {{"connectionsPerAddress", 64}}}};
}

Account Harness::signUp(const std::string& name, const std::string& country) {
  Reply r = post("/v1/accounts/register", {{"email", name + "@example.com"},
                                           {"password", "secret1"},
                                           {"username", name},
                                           {"displayName", name},
                                           {"country", country}});
  if (r.status != 201) throw std::runtime_error("registration refused: " + r.raw);
  return {r.body["playerId"], r.body["sessionToken"]};
}

namespace {

const SystemTime kStart = utc(2025, 3, 14, 10, 0, 0);

// Undoes URL encoding: "a%20b+c" becomes "a b c". A percent sign without two characters after it
// is kept as it is, while two characters that do not start with a hex digit make std::stoi throw.
std::string decode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

class InProcessHarness final : public Harness {
 public:
  explicit InProcessHarness(const nlohmann::json& settings)
      : clock_(kStart),
        db_(openMigrated(dir_.file("backend.db"))),
        service_(*db_, backend::parseSettings(settings), clock_, log_) {
    log_.setThreshold(LogLevel::Off);
  }

  // Does the work an HTTP server would do before the service sees a request: splits the target at
  // "?", decodes path and query, and turns the token into a Bearer header. The address is fixed,
  // so limits per address see one single client.
  Reply call(const std::string& method, const std::string& target, const std::string& body,
             const std::string& token) override {
    backend::ApiRequest request;
    request.method = method;
    std::size_t question = target.find('?');
    request.path = decode(target.substr(0, question));
    if (question != std::string::npos) {
      std::string rest = target.substr(question + 1);
      std::size_t start = 0;
      while (start <= rest.size()) {
        std::size_t amp = rest.find('&', start);
        // For the last pair `amp` is npos, and the huge length is cut to the end of the string.
        // "a=1&b" gives "a" with "1", then "b" with an empty value.
        std::string pair = rest.substr(start, amp - start);
        std::size_t eq = pair.find('=');
        if (!pair.empty()) {
          request.query.emplace(decode(pair.substr(0, eq)),
                                eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
      }
    }
    if (!token.empty()) request.authorization = "Bearer " + token;
    request.body = body;
    request.remoteAddress = "127.0.0.1";
    backend::ApiResponse response = service_.handle(request);
    Reply reply;
    reply.status = response.status;
    reply.raw = response.body;
    // With exceptions off, a body that is not JSON gives a discarded value, and the test can still
    // look at the status and the raw text.
    reply.body = nlohmann::json::parse(response.body, nullptr, false);
    return reply;
  }

  void setTime(SystemTime t) override { clock_.set(t); }
  std::string databaseLocation() const override { return dir_.file("backend.db"); }

 private:
  static std::unique_ptr<backend::Database> openMigrated(const std::string& path) {
    auto db = backend::openDatabase(path, 4);
    backend::migrate(*db);
    return db;
  }

  // Members are built in this order and destroyed in reverse. The directory must exist before the
  // database file is opened in it, and the service must go before the database, clock and log it
  // was given.
  TempDir dir_;
  Logger log_;
  FakeClock clock_;
  std::unique_ptr<backend::Database> db_;
  backend::Service service_;
};

class ServerHarness final : public Harness {
 public:
  // No database: a SQLite file in the harness's own directory.
  ServerHarness(const std::optional<std::string>& database, const nlohmann::json& settings)
      : database_(database.value_or(dir_.file("backend.db"))) {
    // The settings and the clock file are written before the process starts, because both are
    // named on its command line. Port 0 lets the system choose a port, so servers can run side by
    // side.
    writeFile(dir_.file("settings.json"), settings.dump());
    setTime(kStart);
    server_ = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--database", database_, "--config",
                                 dir_.file("settings.json"), "--clock-file", dir_.file("clock"),
                                 "--threads", "24", "--log-level", "warning"},
        dir_.file("server.log"));
    connections_ = std::make_unique<HttpConnections>(server_->port());
  }

  Reply call(const std::string& method, const std::string& target, const std::string& body,
             const std::string& token) override {
    return connections_->call(method, target, body, token);
  }

  void setTime(SystemTime t) override {
    // Written aside and renamed, so the server never reads half a line.
    writeFile(dir_.file("clock.new"), backend::isoUtc(t));
    std::filesystem::rename(dir_.file("clock.new"), dir_.file("clock"));
  }

  std::string databaseLocation() const override { return database_; }

 private:
  TempDir dir_;
  std::string database_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<HttpConnections> connections_;
};

}  // namespace

std::unique_ptr<Harness> makeHarness(Backend backend, const nlohmann::json& settings,
                                     std::string& skipReason) {
  switch (backend) {
    case Backend::InProcess:
      return std::make_unique<InProcessHarness>(settings);
    case Backend::SqliteServer:
      return std::make_unique<ServerHarness>(std::nullopt, settings);
    case Backend::PostgresServer: {
      std::optional<std::string> url = postgresUrl(skipReason);
      if (!url) return nullptr;
      // A schema of its own per test keeps tests apart on one cluster.
      std::string schema = "t_" + backend::randomHex(8);
      auto admin = backend::openDatabase(*url, 1);
      admin->transact(backend::Access::Write,
                      [&](backend::SqlSession& s) { s.execute("CREATE SCHEMA " + schema); });
      // The URL may already carry parameters. "%3D" is an encoded "=", so each connection opened
      // with this URL starts with search_path set to the new schema, including those a test opens
      // through databaseLocation().
      std::string separator = url->find('?') == std::string::npos ? "?" : "&";
      return std::make_unique<ServerHarness>(*url + separator + "options=-csearch_path%3D" + schema,
                                             settings);
    }
  }
  return nullptr;
}

}  // namespace lumora::testing
