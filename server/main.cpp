// lumora-server: the game backend over HTTP + JSON.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include "backend/database.h"
#include "backend/mail_sender.h"
#include "backend/migrations.h"
#include "backend/service.h"
#include "backend/settings.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "server/console/console.h"
#include "server/console/console_user_command.h"
#include "server/file_clock.h"
#include "server/http_front.h"
#include "server/metrics.h"
#include "server/push_command.h"
#include "server/server_routes.h"
#include "server/server_settings.h"

namespace {

constexpr int kUsageError = 2;

// One line whatever the message: libpq's reasons span several.
int fail(const std::string& message) {
  std::string line;
  for (char c : message) {
    bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::fprintf(stderr, "lumora-server: %s\n", line.c_str());
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumora;
  if (argc > 1 && std::string_view(argv[1]) == "push")
    return server::runPushCommand(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "console-user")
    return server::runConsoleUserCommand(argc - 1, argv + 1);

  CLI::App app{
      "lumora-server: the Lumora game backend (accounts, statistics, leaderboards, "
      "user data, server time) over HTTP + JSON, with the operator console at /console and "
      "Prometheus metrics at /metrics."};
  app.footer(
      "Other commands:\n"
      "  lumora-server push --help          send a push message\n"
      "  lumora-server console-user --help  add, remove or list console users");
  std::string listen = "127.0.0.1:8080";
  std::string database;
  std::string smtp;
  std::string configFile;
  std::string logLevelText = "info";
  std::string clockFile;
  int threads = 32;
  app.add_option("--listen", listen, "HOST:PORT to serve on; port 0 picks a free one")
      ->capture_default_str();
  app.add_option("--database", database, "SQLite file, or postgresql://USER@HOST:PORT/NAME");
  app.add_option("--smtp", smtp, "smtp:// or smtps:// URL that delivers the outbox mails");
  app.add_option("--config", configFile, "JSON settings file (see docs/server-api.md)");
  app.add_option("--threads", threads, "worker threads for the calls and database connections")
      ->capture_default_str()
      ->check(CLI::Range(1, 1024));
  app.add_option("--log-level", logLevelText, "info, warning, error or off")->capture_default_str();
  app.add_option("--clock-file", clockFile,
                 "for tests: read the current UTC time from this file on every use");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }

  // Checked here rather than by the parser so that a mistyped option is
  // what gets reported.
  if (database.empty()) return fail("--database FILE|URL is required");

  Logger log;
  LogLevel level;
  if (!parseLogLevel(logLevelText, level)) {
    return fail(
        fmt::format("--log-level must be info, warning, error or off, not '{}'", logLevelText));
  }
  log.setThreshold(level);

  server::ListenAddress address;
  if (!server::parseListenAddress(listen, address)) {
    return fail(fmt::format("--listen needs HOST:PORT, not '{}'", listen));
  }

  server::ServerSettings serverSettings;
  try {
    if (!configFile.empty()) serverSettings = server::loadServerSettings(configFile);
  } catch (const backend::SettingsError& e) {
    return fail(e.what());
  }
  backend::ServiceSettings& settings = serverSettings.service;
  if (!smtp.empty()) settings.mail.smtpUrl = smtp;
  server::ListenAddress metricsAddress;
  bool metricsApart = !serverSettings.metrics.listen.empty();
  if (metricsApart) server::parseListenAddress(serverSettings.metrics.listen, metricsAddress);

  std::unique_ptr<Clock> clock;
  try {
    if (clockFile.empty()) {
      clock = std::make_unique<SystemClock>();
    } else {
      clock = std::make_unique<server::FileClock>(clockFile);
    }
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  // SIGTERM and SIGINT are taken by one waiting thread rather than a handler,
  // so stopping needs no global state.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // Every open connection is a descriptor; the usual soft limit of 1024
  // would cap a server that can hold thousands of idle ones.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  std::unique_ptr<backend::Database> db;
  try {
    db = backend::openDatabase(database, threads, settings.preparedStatements);
    backend::migrate(*db);
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  std::optional<backend::Service> service;
  try {
    service.emplace(*db, settings, *clock, log);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  backend::MailSender mail(service->store(), settings.mail, *clock, log);
  server::Metrics metrics;
  metrics.setQueuedUpdatesSource(
      [&service] { return static_cast<std::int64_t>(service->statisticsBatcher().queued()); });
  server::Console console(*db, *service, metrics, serverSettings.console, *clock, log);
  server::ServerRoutes routes(metrics, *db, *clock, settings.pushAdminKey, &console);
  server::HttpFront front(*service, log, threads, &routes);
  std::string error;
  int port = front.bind(address, error);
  if (port < 0) return fail(error);
  // Metrics on an address of their own need no key: that address is kept
  // to the monitoring network.
  server::ServerRoutes metricsRoutes(metrics, *db, *clock, "", nullptr);
  std::optional<server::HttpFront> metricsFront;
  int metricsPort = -1;
  if (metricsApart) {
    metricsFront.emplace(*service, log, 1, &metricsRoutes);
    metricsPort = metricsFront->bind(metricsAddress, error);
    if (metricsPort < 0) return fail("metrics.listen: " + error);
  }

  std::atomic<bool> finished{false};
  std::thread waiter([&front, &metricsFront, &stopSignals, &log, &finished] {
    int received = 0;
    sigwait(&stopSignals, &received);
    if (received != SIGUSR1) log.info("stopping");
    // A signal that lands before the server is listening would be lost on
    // a single stop().
    while (!finished) {
      front.stop();
      if (metricsFront) metricsFront->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  mail.start();
  log.info(fmt::format("serving {} on {}:{}", db->describe(), address.host, port));
  // Tests and scripts read the chosen port from this line.
  std::printf("listening on http://%s:%d\n", address.host.c_str(), port);
  std::fflush(stdout);

  std::thread metricsServer;
  if (metricsFront) {
    // On the log only: stdout's first line is what scripts read the port from.
    log.info(fmt::format("metrics on http://{}:{}/metrics", metricsAddress.host, metricsPort));
    metricsServer = std::thread([&metricsFront] { metricsFront->serve(); });
  }
  bool served = front.serve();
  if (metricsFront) {
    metricsFront->stop();
    metricsServer.join();
  }
  finished = true;
  // Wake the waiting thread if the server ended on its own.
  kill(getpid(), SIGUSR1);
  waiter.join();
  mail.stop();
  if (!served) {
    log.error("the HTTP server stopped unexpectedly");
    return 1;
  }
  log.info("stopped");
  return 0;
}
