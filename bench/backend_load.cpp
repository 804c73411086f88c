// Load generator for lumora-server: statistic updates per second and top-100
// leaderboard reads per second over a large seeded population, with p50/p99.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "backend/crypto.h"
#include "backend/database.h"
#include "backend/migrations.h"
#include "backend/time_text.h"
#include "tests/server/test_support.h"

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;

struct Options {
  int players = 1'000'000;
  int clients = 16;
  double seconds = 5;
  unsigned seed = 1;
  std::string serverCores = "0,1";
  std::string clientCores = "2-7";
  std::string database;
  int threads = 16;
};

// Writes players, this month's "CoinsRanking" values and one session per
// client straight into storage: one shared password hash, not one per player.
std::vector<std::string> seed(const Options& o, const std::string& path) {
  auto db = backend::openDatabase(path, 1);
  backend::migrate(*db);
  std::mt19937_64 random(o.seed);
  std::uniform_int_distribution<int> coins(0, 50'000'000);
  std::string hash = backend::hashPassword("benchmark", backend::minimumPasswordCost());
  std::string period = backend::monthPeriod(std::chrono::system_clock::now());
  std::int64_t now = backend::toMicros(std::chrono::system_clock::now());
  auto started = Clock::now();
  constexpr int kBatch = 50'000;
  for (int first = 0; first < o.players; first += kBatch) {
    db->transact(backend::Access::Write, [&](backend::SqlSession& s) {
      for (int i = first; i < std::min(o.players, first + kBatch); ++i) {
        std::string id = fmt::format("{:016X}", 0x1000000000000000ull + i);
        std::string name = fmt::format("player{}", i);
        s.execute(
            "INSERT INTO players (id, email, email_key, username, display_name, country, "
            "password_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {id, name + "@example.com", name + "@example.com", name, name, std::string("US"), hash,
             now});
        s.execute(
            "INSERT INTO statistics (name, period, player_id, value, reached_at) "
            "VALUES (?, ?, ?, ?, ?)",
            {std::string("CoinsRanking"), period, id, std::int64_t{coins(random)}, now + i});
      }
    });
  }
  std::vector<std::string> tokens;
  db->transact(backend::Access::Write, [&](backend::SqlSession& s) {
    for (int c = 0; c < o.clients; ++c) {
      std::string token = backend::randomHex(32);
      std::string id = fmt::format("{:016X}", 0x1000000000000000ull + (c * 7919) % o.players);
      s.execute(
          "INSERT INTO sessions (token_hash, player_id, created_at, expires_at) VALUES (?, ?, ?, "
          "?)",
          {backend::sha256Hex(token), id, now, now + 86'400'000'000LL});
      tokens.push_back(token);
    }
  });
  std::printf("seeded %d players in %.1f s\n", o.players,
              std::chrono::duration<double>(Clock::now() - started).count());
  return tokens;
}

struct Result {
  std::int64_t done = 0;
  std::int64_t failed = 0;
  double seconds = 0;
  std::vector<double> latenciesMs;
};

template <class Call>
Result drive(const Options& o, int port, const std::vector<std::string>& tokens, Call call) {
  std::vector<Result> parts(o.clients);
  std::vector<std::thread> threads;
  auto started = Clock::now();
  auto deadline = started + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(o.seconds));
  for (int c = 0; c < o.clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(30);
      httplib::Headers headers{{"Authorization", "Bearer " + tokens[c]}};
      std::mt19937 random(o.seed * 1000 + c);
      Result& mine = parts[c];
      while (Clock::now() < deadline) {
        auto t0 = Clock::now();
        bool ok = call(client, headers, random);
        mine.latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ok ? ++mine.done : ++mine.failed;
      }
    });
  }
  for (auto& t : threads) t.join();
  Result all;
  all.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  for (Result& p : parts) {
    all.done += p.done;
    all.failed += p.failed;
    all.latenciesMs.insert(all.latenciesMs.end(), p.latenciesMs.begin(), p.latenciesMs.end());
  }
  std::sort(all.latenciesMs.begin(), all.latenciesMs.end());
  return all;
}

void report(const char* what, const Result& r) {
  auto at = [&](double q) {
    if (r.latenciesMs.empty()) return 0.0;
    return r.latenciesMs[std::min(r.latenciesMs.size() - 1,
                                  static_cast<std::size_t>(q * r.latenciesMs.size()))];
  };
  std::printf("%-22s %9.0f /s   p50 %7.3f ms   p99 %7.3f ms   (%lld ok, %lld failed, %.1f s)\n",
              what, r.done / r.seconds, at(0.50), at(0.99), static_cast<long long>(r.done),
              static_cast<long long>(r.failed), r.seconds);
}

void pinTo(const std::string& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::size_t dash = cores.find('-');
  if (dash != std::string::npos) {
    for (int c = std::stoi(cores.substr(0, dash)); c <= std::stoi(cores.substr(dash + 1)); ++c) {
      CPU_SET(c, &set);
    }
  } else {
    std::stringstream list(cores);
    for (std::string c; std::getline(list, c, ',');) CPU_SET(std::stoi(c), &set);
  }
  sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"bench_backend: load lumora-server on loopback"};
  app.add_option("--players", o.players, "players to seed")->capture_default_str();
  app.add_option("--clients", o.clients, "concurrent client connections")->capture_default_str();
  app.add_option("--seconds", o.seconds, "length of each phase")->capture_default_str();
  app.add_option("--seed", o.seed, "random seed of the seeded values and the load")
      ->capture_default_str();
  app.add_option("--server-cores", o.serverCores, "taskset list for the server")
      ->capture_default_str();
  app.add_option("--client-cores", o.clientCores, "cores of this load generator")
      ->capture_default_str();
  app.add_option("--threads", o.threads, "server request threads")->capture_default_str();
  app.add_option("--database", o.database,
                 "new SQLite file to seed and keep (default: a temporary one)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "bench_backend: %s\n", e.what());
    return 2;
  }
  if (o.players < o.clients) o.clients = o.players;

  try {
    testing::TempDir dir;
    std::string path = o.database.empty() ? dir.file("bench.db") : o.database;
    if (std::filesystem::exists(path)) {
      std::fprintf(stderr, "bench_backend: %s exists; the benchmark seeds a new database\n",
                   path.c_str());
      return 2;
    }
    std::vector<std::string> tokens = seed(o, path);
    pinTo(o.clientCores);

    std::printf("server on cores %s, %d clients on cores %s, %.0f s per phase\n",
                o.serverCores.c_str(), o.clients, o.clientCores.c_str(), o.seconds);
    // The server inherits the affinity it is started with, as under taskset.
    pinTo(o.serverCores);
    // Every load client comes from 127.0.0.1, so the address's share of
    // connections must hold them all.
    nlohmann::json settings = {{"http", {{"connectionsPerAddress", std::max(16, 2 * o.clients)}}}};
    testing::writeFile(dir.file("settings.json"), settings.dump());
    testing::ServerProcess server(
        {"--listen", "127.0.0.1:0", "--database", path, "--log-level", "warning", "--threads",
         std::to_string(o.threads), "--config", dir.file("settings.json")},
        dir.file("server.log"));
    pinTo(o.clientCores);

    Result updates =
        drive(o, server.port(), tokens,
              [](httplib::Client& c, const httplib::Headers& h, std::mt19937& r) {
                nlohmann::json body = {
                    {"statistics",
                     {{{"name", "CoinsRanking"}, {"value", static_cast<int>(r() % 50'000'000)}}}}};
                auto res = c.Post("/v1/me/statistics", h, body.dump(), "application/json");
                return res && res->status == 200;
              });
    Result reads = drive(o, server.port(), tokens,
                         [](httplib::Client& c, const httplib::Headers& h, std::mt19937&) {
                           auto res = c.Get("/v1/leaderboards/CoinsRanking?start=0&max=100", h);
                           return res && res->status == 200 && res->body.size() > 1000;
                         });
    report("statistic updates", updates);
    report("top-100 reads", reads);
    server.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_backend: %s\n", e.what());
    return 1;
  }
  return 0;
}
