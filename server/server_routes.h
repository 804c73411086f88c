#pragma once

#include <string>

#include "backend/database.h"
#include "engine/clock.h"
#include "server/metrics.h"
#include "server/web_routes.h"

namespace lumora::server {

class Console;

// What lumora-server serves beside the game's API: /metrics (behind the
// admin key, or open on a listener of its own) and the console.
class ServerRoutes : public WebRoutes {
 public:
  // console null: a metrics-only listener, where /metrics needs no key and
  // nothing else is served.
  ServerRoutes(Metrics& metrics, backend::Database& db, const Clock& clock,
               const std::string& adminKey, Console* console);

  std::optional<WebReply> handle(const WebRequest& request) override;
  bool leavesToApi(const std::string& path) const override;
  void served(const std::string& method, const std::string& path, int status,
              double seconds) override;

 private:
  WebReply metricsReply(const WebRequest& request);

  Metrics& metrics_;
  backend::Database& db_;
  const Clock& clock_;
  std::string adminKey_;
  Console* console_;
};

}  // namespace lumora::server
