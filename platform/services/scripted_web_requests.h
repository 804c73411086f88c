#pragma once

#include <map>
#include <vector>

#include "engine/main_thread_queue.h"
#include "platform/services/web_requests.h"

namespace lumora {

// Web requests for tests: records every request and answers from a table
// by address, on the main thread at the next drain. An address with no
// answer fails as if the host could not be reached.
class ScriptedWebRequests final : public WebRequests {
 public:
  explicit ScriptedWebRequests(MainThreadQueue& mainThread) : mainThread_(mainThread) {}

  void answer(const std::string& url, WebResponse response) { answers_[url] = std::move(response); }
  const std::vector<WebRequest>& requests() const { return requests_; }

  void get(const WebRequest& request, Done done) override {
    requests_.push_back(request);
    auto it = answers_.find(request.url);
    WebResponse response =
        it != answers_.end() ? it->second : WebResponse{0, {}, "could not reach " + request.url};
    mainThread_.post([done = std::move(done), response = std::move(response)] {
      if (done) done(response);
    });
  }

 private:
  MainThreadQueue& mainThread_;
  std::map<std::string, WebResponse> answers_;
  std::vector<WebRequest> requests_;
};

}  // namespace lumora
