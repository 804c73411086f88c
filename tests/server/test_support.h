#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/clock.h"
#include "tests/support/temp_dir.h"

namespace lumora::testing {

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

struct ProgramRun {
  int exitCode = -1;  // -1: did not end in time
  std::string out;
  std::string err;
};

// Runs a program to its end (at most `limit`), capturing both streams.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      std::chrono::seconds limit = std::chrono::seconds(10));

std::string serverBinary();

// A lumora-server child process listening on a free loopback port.
class ServerProcess {
 public:
  // Throws std::runtime_error (with the server's stderr) when it does not start.
  ServerProcess(const std::vector<std::string>& args, const std::string& logFile);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  // SIGTERM, then waits; returns the exit code (-1 when it had to be killed).
  int stop();

 private:
  int pid_ = -1;
  int port_ = 0;
};

struct Reply {
  int status = 0;  // 0: no answer
  nlohmann::json body;
  std::string raw;

  std::string errorCode() const;
};

// Plain HTTP calls to 127.0.0.1:port.
Reply httpCall(int port, const std::string& method, const std::string& target,
               const std::string& body, const std::string& token);

// Keep-alive connections to 127.0.0.1:port, shared by the calling threads,
// as game clients hold theirs; a fresh connection per call would churn
// through loopback ports.
class HttpConnections {
 public:
  explicit HttpConnections(int port);
  ~HttpConnections();
  Reply call(const std::string& method, const std::string& target, const std::string& body,
             const std::string& token);

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

// A PostgreSQL server started for the test run, if any (see postgres_cluster.sh).
std::optional<std::string> postgresUrl(std::string& whyNot);

SystemTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace lumora::testing
