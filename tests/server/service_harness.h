#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/clock.h"
#include "tests/server/test_support.h"

namespace lumora::testing {

enum class Backend { SqliteServer, InProcess, PostgresServer };
std::string backendName(Backend backend);
inline void PrintTo(Backend backend, std::ostream* out) {
  *out << backendName(backend);
}

struct Account {
  std::string playerId;
  std::string token;
};

// One backend under test, spoken to with the game's JSON calls: a real
// lumora-server over HTTP, or the service in this process as the embedded
// backend runs it.
class Harness {
 public:
  virtual ~Harness() = default;
  // target: path with an optional "?query".
  virtual Reply call(const std::string& method, const std::string& target,
                     const std::string& body = "", const std::string& token = "") = 0;
  virtual void setTime(SystemTime t) = 0;
  virtual std::string databaseLocation() const = 0;

  Reply post(const std::string& target, const nlohmann::json& body, const std::string& token = "") {
    return call("POST", target, body.dump(), token);
  }
  Reply get(const std::string& target, const std::string& token = "") {
    return call("GET", target, "", token);
  }
  // Registers name@example.com with password "secret1"; throws when refused.
  Account signUp(const std::string& name, const std::string& country = "US");
};

// Settings every harness starts from: cheap hashing and small limits.
nlohmann::json testSettings();

// Throws std::runtime_error when the backend cannot be had; for PostgreSQL
// `skipReason` is set instead and nothing is returned.
std::unique_ptr<Harness> makeHarness(Backend backend, const nlohmann::json& settings,
                                     std::string& skipReason);

}  // namespace lumora::testing
