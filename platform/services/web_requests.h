#pragma once

#include <functional>
#include <string>

#include "engine/services.h"
#include "engine/settings.h"

namespace lumora {

struct WebRequest {
  std::string url;
  double timeoutSeconds = 10;
};

struct WebResponse {
  int status = 0;  // 0 when no answer arrived
  std::string body;
  // Empty on a 2xx answer; otherwise why the request failed ("HTTP 404",
  // "no answer within 10 s", the transport's message).
  std::string error;
  bool succeeded() const { return error.empty(); }
};

// HTTP GETs for the game. Every answer, a refusal included, arrives on the
// main thread in a later frame, never inside get().
class WebRequests : public Service {
 public:
  using Done = std::function<void(const WebResponse&)>;
  virtual void get(const WebRequest& request, Done done) = 0;
};

inline constexpr const char* kTimeServicePath = "/api/Time/current/zone";
inline constexpr const char* kTimeServiceQuery = "timeZone=UTC";

// The time service's address: "https://HOST/api/Time/current/zone?timeZone=UTC"
// (HOST may carry its own http:// or https://), or, with no `timeService.host`,
// the bare path, which the web requests hand to the game's backend.
std::string timeServiceUrl(const Settings& settings);

}  // namespace lumora
