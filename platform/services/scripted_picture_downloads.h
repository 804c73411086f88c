#pragma once

#include <map>
#include <vector>

#include "engine/main_thread_queue.h"
#include "platform/services/picture_downloads.h"

namespace lumora {

// Picture downloads for tests: records each address asked for and answers
// from a table on the main thread at the next drain; an address with no
// answer fails.
class ScriptedPictureDownloads final : public PictureDownloads {
 public:
  explicit ScriptedPictureDownloads(MainThreadQueue& mainThread) : mainThread_(mainThread) {}

  void answer(const std::string& url, DownloadedPicture picture) {
    PictureResult r;
    r.ok = true;
    r.picture = std::move(picture);
    answers_[url] = std::move(r);
  }
  void fail(const std::string& url, std::string error) {
    PictureResult r;
    r.error = std::move(error);
    answers_[url] = std::move(r);
  }
  const std::vector<std::string>& requests() const { return requests_; }

  void download(const std::string& url, Done done) override {
    requests_.push_back(url);
    auto it = answers_.find(url);
    PictureResult result = it != answers_.end() ? it->second : PictureResult{};
    if (it == answers_.end()) result.error = "no picture at " + url;
    mainThread_.post([done = std::move(done), result = std::move(result)] {
      if (done) done(result);
    });
  }

 private:
  MainThreadQueue& mainThread_;
  std::map<std::string, PictureResult> answers_;
  std::vector<std::string> requests_;
};

}  // namespace lumora
