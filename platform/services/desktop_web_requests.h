#pragma once

#include <memory>

#include "engine/engine.h"
#include "engine/web/http_fetcher.h"
#include "platform/services/web_requests.h"

namespace lumora {

// Web requests over the network (libcurl on two worker threads). A request
// for the time service's path with no host in its address goes to the game's
// backend client while `timeService.host` is empty, so the time service works
// with the embedded backend and no server. Answers are bounded in size.
class DesktopWebRequests final : public WebRequests {
 public:
  static constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

  explicit DesktopWebRequests(Engine& engine);
  // Answers not yet delivered are dropped; no worker outlives this.
  ~DesktopWebRequests() override;

  void get(const WebRequest& request, Done done) override;

 private:
  void answer(Done done, WebResponse response);
  void askBackend(const std::string& query, Done done);

  Engine& engine_;
  // Checked on the main thread before an answer is handed over.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  HttpFetcher fetcher_{2};
};

}  // namespace lumora
