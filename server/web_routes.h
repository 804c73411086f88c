#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/api_types.h"

namespace lumora::server {

// A request as the HTTP front read it, with what pages need beyond the
// game's API.
struct WebRequest {
  backend::ApiRequest api;
  std::string cookie;  // the Cookie header, if any
};

struct WebReply {
  WebReply() = default;
  WebReply(int status, std::string body, std::string contentType = "application/json")
      : status(status), body(std::move(body)), contentType(std::move(contentType)) {}

  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body sent instead of `body`, shared rather than copied.
  std::shared_ptr<const std::string> sharedBody;
};

// What the front serves besides the game's API (the console, the metrics),
// and what it is told about every request it answered.
class WebRoutes {
 public:
  virtual ~WebRoutes() = default;
  // Nothing: the request is the game API's.
  virtual std::optional<WebReply> handle(const WebRequest& request) = 0;
  // Whether handle() would leave the request to the game's API, told from
  // the path alone and on any thread: such a request may be answered
  // without a worker.
  virtual bool leavesToApi(const std::string& path) const = 0;
  virtual void served(const std::string& method, const std::string& path, int status,
                      double seconds) = 0;
};

}  // namespace lumora::server
