// Load generator for lumora-server: statistic updates per second and top-100
// leaderboard reads per second over a large seeded population, with p50/p99,
// from many HTTP/1.1 keep-alive connections, each in a closed loop; then
// top-100 reads at fixed offered rates, timed from when each was due.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "backend/crypto.h"
#include "backend/database.h"
#include "backend/migrations.h"
#include "backend/time_text.h"
#include "tests/server/test_support.h"

namespace {

using namespace lumora;
using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// main() fills this from the command line; the defaults here are also the ones shown in the help
// text. The default core lists do not overlap, so the load generator does not take CPU time from
// the server it measures.
struct Options {
  int players = 1'000'000;
  std::vector<int> connections{16, 256, 4096};
  double seconds = 5;
  std::string serverCores = "0,1";
  std::string clientCores = "2-5";
  std::string database;
  std::string config;
  int threads = 32;
  bool reuse = false;
  // The fixed-rate phase of top-100 reads: offered rates over this many
  // connections.
  std::vector<double> rates{10'000, 20'000, 30'000};
  // Counts towards the sessions and descriptors that main() prepares, unless there is no
  // fixed-rate phase.
  int openConnections = 256;
};

// Sixteen hexadecimal digits of 2^60 + i, so 255 gives 10000000000000FF. seed() builds the same
// ids in SQL, and openSessions() relies on the two agreeing to find its players.
std::string playerId(std::int64_t i) {
  return fmt::format("{:016X}", 0x1000000000000000ull + static_cast<std::uint64_t>(i));
}

// Session tokens follow from the connection's number, so that a database kept
// with --reuse serves the next run.
std::string tokenOf(int connection) {
  return backend::sha256Hex(fmt::format("bench-session-{}", connection));
}

// Writes players and this month's "CoinsRanking" values straight into
// storage, a chunk of players per statement, with one shared password hash.
// The values are a fixed scramble of the player's number, so that every run
// ranks the same board.

void seed(const Options& o, backend::Database& db) {
  backend::migrate(db);
  bool pg = db.dialect() == backend::Dialect::Postgres;
  // Hashed once and at the lowest cost, since a hash per player would dominate the seeding time.
  std::string hash = backend::hashPassword("benchmark", backend::minimumPasswordCost());
  std::string period = backend::monthPeriod(std::chrono::system_clock::now());
  std::int64_t now = backend::toMicros(std::chrono::system_clock::now());
  auto started = Clock::now();
  // The id is the hexadecimal of 2^60 + n, as playerId() writes it.
  std::string id =
      pg ? "upper(to_hex(1152921504606846976 + n))" : "printf('%016X', 1152921504606846976 + n)";
  std::string name = "'player' || n";
  // k counts from the first bound value up to, but not including, the second: 0 and 100,000 give 0
  // to 99,999. Its first row appears without a check, so the range must not be empty, which the
  // loop below ensures. These two parameters come before those of the statement that follows.
  std::string numbers =
      "WITH RECURSIVE k(n) AS (SELECT CAST(? AS BIGINT) UNION ALL SELECT n + 1 FROM k WHERE n + 1 "
      "< ?) ";
  constexpr std::int64_t kChunk = 100'000;
  // One transaction per chunk: 250,000 players are written as 100,000, 100,000 and 50,000.
  for (std::int64_t first = 0; first < o.players; first += kChunk) {
    std::int64_t end = std::min<std::int64_t>(o.players, first + kChunk);
    db.transact(backend::Access::Write, [&](backend::SqlSession& s) {
      s.execute(numbers +
                    "INSERT INTO players (id, email, email_key, username, display_name, country, "
                    "password_hash, created_at) SELECT " +
                    id + ", " + name + " || '@example.com', " + name + " || '@example.com', " +
                    name + ", " + name + ", 'US', ?, ? FROM k",
                {first, end, hash, now});
      // Player 1 gets 2,654,435,761 modulo 50,000,000, which is 4,435,761. The product stays well
      // within 64 bits for any number of players an int can hold. Adding n to the time gives
      // players different reached_at values, so equal scores rank by player number.
      s.execute(numbers +
                    "INSERT INTO statistics (name, period, player_id, value, reached_at) "
                    "SELECT 'CoinsRanking', ?, " +
                    id + ", (n * 2654435761) % 50000000, ? + n FROM k",
                {first, end, period, now});
    });
  }
  std::printf("seeded %d players in %.1f s\n", o.players,
              std::chrono::duration<double>(Clock::now() - started).count());
}

// One live session per connection; a kept database gets those it lacks.
std::vector<std::string> openSessions(const Options& o, backend::Database& db, int sessions) {
  std::int64_t now = backend::toMicros(std::chrono::system_clock::now());
  std::vector<std::string> tokens;
  db.transact(backend::Access::Write, [&](backend::SqlSession& s) {
    for (int c = 0; c < sessions; ++c) {
      std::string token = tokenOf(c);
      // The step of 7919 spreads the sessions over the population: with a million players,
      // connection 200 plays as number 583,800. The factor is a long long so that the product
      // cannot overflow an int. Sessions last a day from now, and one already in a kept database
      // has its expiry renewed.
      s.execute(
          "INSERT INTO sessions (token_hash, player_id, created_at, expires_at) VALUES (?, ?, ?, "
          "?) ON CONFLICT (token_hash) DO UPDATE SET expires_at = excluded.expires_at",
          {backend::sha256Hex(token), playerId((c * 7919LL) % o.players), now,
           now + 86'400'000'000LL});
      // The table holds the token's hash, while the clients need the token itself. Its position is
      // the connection's number, which drive() uses as index.
      tokens.push_back(token);
    }
  });
  return tokens;
}

// The server's CPU time so far (user and system), from /proc: on a shared
// machine, CPU per request says more than wall-clock figures alone.
double childCpuSeconds() {
  double total = 0;
  std::error_code ec;
  // Linux lists children under the thread that started them, so the threads of this process are
  // all visited. The totals run from each child's start; drive() takes the difference of two
  // calls.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::stringstream children(testing::readFile(task.path() / "children"));
    for (std::string pid; children >> pid;) {
      std::string stat = testing::readFile("/proc/" + pid + "/stat");
      // The second field is the program's name in parentheses and may itself contain spaces or
      // parentheses, so counting starts after the last one.
      std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::stringstream fields(stat.substr(close + 2));
      std::string field;
      double ticks = 0;
      // utime and stime are the 14th and 15th fields; the text after ')' starts at the 3rd.
      for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) ticks += std::stod(field);
      }
      // Ticks to seconds: at 100 ticks per second, 250 ticks are 2.5 s.
      total += ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
  }
  return total;
}

// Used both for one event loop's share and for the merged total. Each loop writes to its own, so
// the counters need no lock. serverCpu and seconds are set in the total alone.
struct Result {
  double serverCpu = 0;
  std::int64_t done = 0;
  std::int64_t failed = 0;
  double seconds = 0;
  std::vector<float> latenciesMs;
};

using MakeRequest = std::function<std::string(const std::string& token, std::mt19937& random)>;
using Accept = bool (*)(int status, std::size_t bodySize);

// One keep-alive connection that sends a request, reads the whole answer and
// sends the next, until the phase ends. Answers carry a Content-Length.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // make, result and deadline are kept as references and must outlive the connection. For deadline
  // this is also needed for the result: drive() sets it after the connections are built, and a
  // copy would keep the initial maximum.
  Connection(asio::io_context& io, std::string token, unsigned seed, const MakeRequest& make,
             Accept accept, Result& result, const Clock::time_point& deadline)
      : socket_(io),
        timer_(io),
        token_(std::move(token)),
        random_(seed),
        make_(make),
        accept_(accept),
        result_(result),
        deadline_(deadline) {}

  // Blocks, which is fine because drive() calls it before the loops and the timing start. no_delay
  // keeps small requests from being held back to be merged.
  void connect(const tcp::endpoint& at) {
    socket_.connect(at);
    socket_.set_option(tcp::no_delay(true));
  }

  // A fixed rate instead of a closed loop: a request is due every
  // `interval` from `firstDue`, and is timed from when it was due, so that a
  // stalled answer counts against every request that had to wait for it (no
  // coordinated omission). One request is in flight per connection, so a
  // late answer delays the sending of those due meanwhile.
  void schedule(Clock::time_point firstDue, Clock::duration interval) {
    // To be called before the first next(). Left uncalled, interval_ stays zero and next() runs
    // the closed loop.
    due_ = firstDue;
    interval_ = interval;
  }

  void next() {
    if (interval_ == Clock::duration::zero()) return send(Clock::now());
    Clock::time_point due = due_;
    // Advances from the planned time, not from the present, so delays do not shift the plan. With
    // requests due at 0, 10 and 20 ms and the first answer at 25 ms, the second is sent at 25 but
    // timed from 10, and so starts with 15 ms on its clock.
    due_ += interval_;
    if (due >= deadline_) return;
    if (Clock::now() >= due) return send(due);
    timer_.expires_at(due);
    // The handler holds a shared pointer, as the other asynchronous steps do, so the connection
    // lives as long as an operation is pending.
    timer_.async_wait([self = shared_from_this(), due](boost::system::error_code ec) {
      if (!ec) self->send(due);
    });
  }

 private:
  void send(Clock::time_point timedFrom) {
    // Past the deadline no new operation is started. Once the connections of a loop have all
    // stopped this way, its run() returns and the thread ends.
    if (Clock::now() >= deadline_) return;
    // A member, not a local, because async_write() reads from it until its handler runs.
    request_ = make_(token_, random_);
    started_ = timedFrom;
    asio::async_write(socket_, asio::buffer(request_),
                      [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                        if (ec) return self->broken();
                        self->read();
                      });
  }

  void read() {
    socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](
                                                      boost::system::error_code ec, std::size_t n) {
      if (ec) return self->broken();
      // An answer may arrive in several pieces. They collect here until parse() finds the whole of
      // it.
      self->buffer_.append(self->chunk_.data(), n);
      self->parse();
    });
  }

  void parse() {
    std::size_t headerEnd = buffer_.find("\r\n\r\n");
    if (headerEnd == std::string::npos) return read();
    int status = 0;
    // In "HTTP/1.1 200" the status takes characters 9 to 11.
    std::from_chars(buffer_.data() + 9, buffer_.data() + 12, status);
    std::size_t length = 0;
    std::size_t at = buffer_.find("Content-Length: ");
    // Two spellings of the header are known. A match beyond headerEnd belongs to the body and is
    // not used; with no length found the body counts as empty.
    if (at == std::string::npos || at > headerEnd) at = buffer_.find("content-length: ");
    if (at != std::string::npos && at < headerEnd) {
      // 16 is the length of "Content-Length: ". The conversion stops by itself at the end of the
      // line.
      std::from_chars(buffer_.data() + at + 16, buffer_.data() + headerEnd, length);
    }
    // The 4 is the blank line after the headers. Headers of 120 bytes and a body of 5,000 make
    // 5,124.
    std::size_t total = headerEnd + 4 + length;
    if (buffer_.size() < total) return read();
    // Taken once the last byte is in, for accepted and refused answers alike.
    result_.latenciesMs.push_back(
        std::chrono::duration<float, std::milli>(Clock::now() - started_).count());
    accept_(status, length) ? ++result_.done : ++result_.failed;
    // Looked up before the erase below, which removes the headers it searches.
    bool closing = std::string_view(buffer_).substr(0, headerEnd).find("Connection: close") !=
                   std::string_view::npos;
    buffer_.erase(0, total);
    if (closing) return reconnect();
    next();
  }

  // The server ends a connection after many requests; a client opens the
  // next one as a game would.
  void reconnect() {
    boost::system::error_code ignored;
    // Has to be read while the socket is open, as a closed one no longer knows its peer.
    tcp::endpoint at = socket_.remote_endpoint(ignored);
    socket_.close(ignored);
    buffer_.clear();
    socket_.async_connect(at, [self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return self->broken();
      self->socket_.set_option(tcp::no_delay(true), ec);
      // In a closed loop timing restarts here, so reconnecting is not counted. At a fixed rate a
      // request that fell due meanwhile is timed from its due time, which includes it.
      self->next();
    });
  }

  // Ends the connection for the rest of the phase: next() is not called again. This adds one
  // failure and no latency.
  void broken() {
    ++result_.failed;
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  std::string token_;
  std::mt19937 random_;
  const MakeRequest& make_;
  Accept accept_;
  Result& result_;
  const Clock::time_point& deadline_;
  std::string request_;
  std::string buffer_;
  std::array<char, 16 * 1024> chunk_;
  // The moment of sending in a closed loop, the due time at a fixed rate.
  Clock::time_point started_;
  Clock::time_point due_;
  Clock::duration interval_{};
};

// "0,2-4" gives 0, 2, 3 and 4. Text that is no number makes std::stoi throw, which main() reports
// before it exits with 1.
std::vector<int> coreList(const std::string& cores) {
  std::vector<int> out;
  std::stringstream list(cores);
  for (std::string part; std::getline(list, part, ',');) {
    std::size_t dash = part.find('-');
    if (dash == std::string::npos) {
      out.push_back(std::stoi(part));
    } else {
      for (int c = std::stoi(part.substr(0, dash)); c <= std::stoi(part.substr(dash + 1)); ++c) {
        out.push_back(c);
      }
    }
  }
  return out;
}

// The 0 stands for the calling thread. Threads and processes it starts later inherit the setting,
// which is how main() places the server on its cores.
void pinTo(const std::vector<int>& cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cores) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

// One event loop per client core, each driving its share of the connections.
// rate 0: a closed loop; otherwise that many requests per second in all,
// spread evenly over the connections.
Result drive(const Options& o, int port, int connections, const std::vector<std::string>& tokens,
             const MakeRequest& make, Accept accept, double rate = 0) {
  std::vector<int> cores = coreList(o.clientCores);
  // No more loops than connections, so that none is idle, and at least one: 4 cores and 2
  // connections give 2 loops.
  int loops = std::max<int>(1, std::min<int>(static_cast<int>(cores.size()), connections));
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<Result> parts(loops);
  std::vector<std::vector<std::shared_ptr<Connection>>> owned(loops);
  // The connections keep a reference to this variable. The real value is set below, before the
  // threads start, so they read it without a lock.
  Clock::time_point deadline = Clock::time_point::max();
  tcp::endpoint at(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  for (int l = 0; l < loops; ++l) ios.push_back(std::make_unique<asio::io_context>(1));
  for (int c = 0; c < connections; ++c) {
    int l = c % loops;
    auto connection = std::make_shared<Connection>(*ios[l], tokens[c], 1000u + c, make, accept,
                                                   parts[l], deadline);
    connection->connect(at);
    owned[l].push_back(std::move(connection));
  }
  // Taken after connecting, so that setting up the connections is not charged to the requests.
  double cpuBefore = childCpuSeconds();
  auto started = Clock::now();
  deadline = started +
             std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  if (rate > 0) {
    // At 10,000 requests per second over 256 connections each one sends every 25.6 ms. The first
    // due times are staggered by 0.1 ms, so the requests arrive evenly and not in bursts of 256.
    auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(connections / rate));
    for (int c = 0; c < connections; ++c) {
      // Finds connection c where the loop above put it: with 4 loops, number 9 is the third (index
      // 2) of loop 1.
      owned[c % loops][c / loops]->schedule(started + interval * c / connections, interval);
    }
  }
  std::vector<std::thread> threads;
  for (int l = 0; l < loops; ++l) {
    threads.emplace_back([&, l] {
      pinTo({cores[l % cores.size()]});
      // Must come before run(), which returns at once when it has no work.
      for (auto& c : owned[l]) c->next();
      ios[l]->run();
    });
  }
  // After the joins the parts have no other users and can be merged. The time measured below
  // includes answers still under way at the deadline.
  for (auto& t : threads) t.join();
  Result all;
  all.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  all.serverCpu = childCpuSeconds() - cpuBefore;
  for (Result& p : parts) {
    all.done += p.done;
    all.failed += p.failed;
    all.latenciesMs.insert(all.latenciesMs.end(), p.latenciesMs.begin(), p.latenciesMs.end());
  }
  // report() reads percentiles by position and needs them in order.
  std::sort(all.latenciesMs.begin(), all.latenciesMs.end());
  return all;
}

void report(const std::string& what, int connections, const Result& r) {
  // Picks a value by rank from the sorted list: with 1,000 latencies p99 is the one at index 990.
  // The min keeps a q of 1 inside the list, and an empty list gives 0.
  auto at = [&](double q) {
    if (r.latenciesMs.empty()) return 0.0;
    return static_cast<double>(r.latenciesMs[std::min(
        r.latenciesMs.size() - 1, static_cast<std::size_t>(q * r.latenciesMs.size()))]);
  };
  std::printf(
      "%-18s %5d conns %9.0f /s   p50 %8.3f ms   p99 %8.3f ms   server %5.0f us CPU/request "
      "(%lld ok, %lld failed, %.1f s)\n",
      what.c_str(), connections, r.done / r.seconds, at(0.50), at(0.99),
      r.done ? 1e6 * r.serverCpu / static_cast<double>(r.done) : 0.0,
      static_cast<long long>(r.done), static_cast<long long>(r.failed), r.seconds);
  std::fflush(stdout);
}

// An empty body gets no content headers, as for the GET requests.
std::string request(const char* method, const char* target, const std::string& token,
                    const std::string& body) {
  std::string out = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {}\r\n",
                                method, target, token);
  if (!body.empty()) {
    out += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n", body.size());
  }
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{
      "bench_backend: seed players, start lumora-server pinned to its cores and load it on "
      "loopback with statistic updates, then top-100 leaderboard reads, in closed loops and then "
      "at "
      "fixed rates"};
  app.add_option("--players", o.players, "players to seed")->capture_default_str();
  app.add_option("--connections", o.connections,
                 "client connections of each run, in turn (comma-separated)")
      ->delimiter(',')
      ->capture_default_str();
  app.add_option("--seconds", o.seconds, "length of each phase")->capture_default_str();
  app.add_option("--server-cores", o.serverCores, "cores the server runs on (taskset list)")
      ->capture_default_str();
  app.add_option("--client-cores", o.clientCores, "cores of the load generator's event loops")
      ->capture_default_str();
  app.add_option("--threads", o.threads, "server worker threads")->capture_default_str();
  app.add_option("--database", o.database,
                 "new SQLite file to seed and keep, or an empty PostgreSQL database's URL "
                 "(default: a temporary SQLite file)");
  app.add_flag("--reuse", o.reuse,
               "load a database an earlier run seeded with at least as many players and "
               "connections, instead of seeding a new one");
  app.add_option("--config", o.config, "extra server settings (JSON) merged into the bench's");
  app.add_option("--rates", o.rates,
                 "offered rates (requests/s) of the fixed-rate top-100 read phase, timed from "
                 "each request's due time; 0: no such phase")
      ->delimiter(',')
      ->capture_default_str();
  app.add_option("--rate-connections", o.openConnections, "connections of the fixed-rate phase")
      ->capture_default_str();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "bench_backend: %s\n", e.what());
    return 2;
  }
  // Has to precede the max_element() and min_element() below, whose results are dereferenced and
  // do not exist for an empty list.
  if (o.connections.empty() || o.openConnections < 1) {
    std::fprintf(stderr, "bench_backend: need 1 to --players connections per run\n");
    return 2;
  }
  // The largest number of connections open in one phase. It sizes the sessions, the descriptor
  // limit and the server's limit per address.
  int most = std::max(*std::max_element(o.connections.begin(), o.connections.end()),
                      o.rates.empty() ? 1 : o.openConnections);
  if (o.players < most || *std::min_element(o.connections.begin(), o.connections.end()) < 1) {
    std::fprintf(stderr, "bench_backend: need 1 to --players connections per run\n");
    return 2;
  }
  // Lets "--rates 0" mean an empty list, and so no fixed-rate phase.
  std::erase(o.rates, 0.0);
  // Written as !(r > 0) so that NaN is refused along with negative rates.
  if (std::any_of(o.rates.begin(), o.rates.end(), [](double r) { return !(r > 0); })) {
    std::fprintf(stderr, "bench_backend: --rates must be positive\n");
    return 2;
  }

  // A descriptor per connection on both ends; the server inherits the limit.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // The 64 leave room for the descriptors that are not client connections, such as logs, the
    // database and the event loops.
    if (files.rlim_cur < static_cast<rlim_t>(most) + 64) {
      std::fprintf(stderr,
                   "bench_backend: the descriptor limit %llu is too low for %d connections\n",
                   static_cast<unsigned long long>(files.rlim_cur), most);
      return 2;
    }
  }

  try {
    testing::TempDir dir;
    std::string location = o.database.empty() ? dir.file("bench.db") : o.database;
    // Seeding expects empty tables, so an existing SQLite file is refused unless --reuse asks for
    // it. No such check is made for a PostgreSQL URL.
    if (!o.reuse && !backend::isPostgresUrl(location) && std::filesystem::exists(location)) {
      std::fprintf(stderr, "bench_backend: %s exists; the benchmark seeds a new database\n",
                   location.c_str());
      return 2;
    }
    std::vector<std::string> tokens;
    {
      // The inner block closes this connection before the server opens the same database.
      auto db = backend::openDatabase(location, 1);
      if (!o.reuse) seed(o, *db);
      // Enough for the largest phase; smaller ones use the first tokens of the list.
      tokens = openSessions(o, *db, most);
    }

    // Straight to PostgreSQL, with no pooler between that would lose them.
    nlohmann::json settings = {{"http", {{"connectionsPerAddress", most + 16}}},
                               {"preparedStatements", true}};
    // The given file is merged over the bench's settings: it can replace a value, and a null
    // removes one.
    if (!o.config.empty()) settings.merge_patch(nlohmann::json::parse(testing::readFile(o.config)));
    testing::writeFile(dir.file("settings.json"), settings.dump());
    // The server inherits the affinity it is started with, as under taskset.
    pinTo(coreList(o.serverCores));
    testing::ServerProcess server(
        {"--listen", "127.0.0.1:0", "--database", location, "--log-level", "warning", "--threads",
         std::to_string(o.threads), "--config", dir.file("settings.json")},
        dir.file("server.log"));
    // Moves this process back to its own cores once the server has started with the others.
    pinTo(coreList(o.clientCores));
    std::printf("server on cores %s with %d threads, load from cores %s, %.0f s per phase\n",
                o.serverCores.c_str(), o.threads, o.clientCores.c_str(), o.seconds);

    MakeRequest update = [](const std::string& token, std::mt19937& r) {
      return request("POST", "/v1/me/statistics", token,
                     fmt::format(R"({{"statistics":[{{"name":"CoinsRanking","value":{}}}]}})",
                                 r() % 50'000'000));
    };
    MakeRequest top = [](const std::string& token, std::mt19937&) {
      return request("GET", "/v1/leaderboards/CoinsRanking?start=0&max=100", token, "");
    };
    auto updated = [](int status, std::size_t) { return status == 200; };
    // A status of 200 alone would also pass for an empty board, so the size is checked as well.
    auto read = [](int status, std::size_t size) { return status == 200 && size > 1000; };
    for (int connections : o.connections) {
      report("statistic updates", connections,
             drive(o, server.port(), connections, tokens, update, updated));
      report("top-100 reads", connections, drive(o, server.port(), connections, tokens, top, read));
    }
    for (double rate : o.rates) {
      report(fmt::format("reads at {:.0f}/s", rate), o.openConnections,
             drive(o, server.port(), o.openConnections, tokens, top, read, rate));
    }
    // Comes after the last phase, since drive() reads the server's CPU time while it is a running
    // child.
    server.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_backend: %s\n", e.what());
    return 1;
  }
  return 0;
}
