/*
 * Answers /metrics and the console's paths and leaves other requests to the service. The console
 * pointer also selects the mode: with one, /metrics needs the admin key; without one, the address
 * serves /metrics alone, with no key, and everything else gets a 404. handle() decides who
 * answers, and served() feeds the outcome into the same Metrics that metricsReply() prints.
 */
#include "server/server_routes.h"

#include <nlohmann/json.hpp>

#include "backend/crypto.h"
#include "server/console/console.h"

namespace lumora::server {
namespace {

WebReply jsonError(int status, const char* code, const char* details) {
  nlohmann::json body = {
      {"error",
       {{"code", code},
        {"message", "Something went wrong talking to the game server. Please try again."},
        {"details", details}}}};
  return {status, body.dump()};
}

// The scheme matches in any letter case and spaces around the key are trimmed, so "BEARER  abc "
// gives "abc". An empty result stands for a missing header, another scheme or no key.
std::string bearer(const std::string& header) {
  if (header.size() < 7) return "";
  std::string scheme = header.substr(0, 7);
  // tolower is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return "";
  std::string key = header.substr(7);
  while (!key.empty() && key.front() == ' ') key.erase(0, 1);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

}  // namespace

ServerRoutes::ServerRoutes(Metrics& metrics, backend::Database& db, const Clock& clock,
                           const std::string& adminKey, Console* console)
    : metrics_(metrics), db_(db), clock_(clock), adminKey_(adminKey), console_(console) {}

// Tests /metrics first because both modes answer it. An empty optional passes the request on to
// the service.
std::optional<WebReply> ServerRoutes::handle(const WebRequest& request) {
  const std::string& path = request.api.path;
  if (path == "/metrics") return metricsReply(request);
  if (!console_) return jsonError(404, "not_found", "only /metrics is served on this address");
  if (Console::owns(path)) return console_->handle(request);
  return std::nullopt;
}

// True for exactly the paths on which handle() returns nothing; the two have to change together.
bool ServerRoutes::leavesToApi(const std::string& path) const {
  return path != "/metrics" && console_ && !Console::owns(path);
}

WebReply ServerRoutes::metricsReply(const WebRequest& request) {
  if (request.api.method != "GET")
    return jsonError(405, "method_not_allowed", "only GET is allowed on /metrics");
  if (console_) {
    // The same check as the admin calls: without a key nobody may read.
    std::string given = bearer(request.api.authorization);
    if (adminKey_.empty() || given.empty() ||
        !backend::constantTimeEqual(backend::sha256Hex(given), backend::sha256Hex(adminKey_)))
      return jsonError(401, "unauthorized", "reading /metrics needs the admin key");
  }
  // Gathered only after the checks, so a refused request costs no database queries.
  Figures figures = gatherFigures(db_, metrics_, clock_.utcNow());
  return {200, metrics_.exposition(figures), "text/plain; version=0.0.4; charset=utf-8"};
}

void ServerRoutes::served(const std::string&, const std::string& path, int status, double seconds) {
  metrics_.record(path, status, seconds);
}

}  // namespace lumora::server
