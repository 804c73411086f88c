#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/settings.h"
#include "platform/services/social_service.h"

namespace lumora {

// The social game service kept on this machine: the sign-in state comes from
// `social.signedIn`, `social.failing` makes every report fail, and each
// board's best and last score are kept in a JSON file in the data folder.
class LocalSocialService final : public SocialService {
 public:
  struct Board {
    long long best = 0;
    long long last = 0;
    int reports = 0;
  };

  // file empty: the scores live in memory only.
  LocalSocialService(const Settings& settings, MainThreadQueue& mainThread, Logger& log,
                     std::filesystem::path file);
  ~LocalSocialService() override;

  bool signedIn() const override;
  void reportScore(const std::string& board, long long score, Done done) override;
  std::optional<Board> board(const std::string& name) const;

 private:
  void load();
  bool save(std::string& error) const;
  void answer(Done done, bool ok, std::string error);

  const Settings& settings_;
  MainThreadQueue& mainThread_;
  Logger& log_;
  std::filesystem::path file_;
  std::map<std::string, Board> boards_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The social service for tests: signed in or not as set, failing with a
// given error or not, recording every report; answers at the next drain.
class ScriptedSocialService final : public SocialService {
 public:
  struct Report {
    std::string board;
    long long score = 0;
  };

  explicit ScriptedSocialService(MainThreadQueue& mainThread) : mainThread_(mainThread) {}
  void setSignedIn(bool signedIn) { signedIn_ = signedIn; }
  // Empty: reports succeed.
  void failWith(std::string error) { error_ = std::move(error); }
  const std::vector<Report>& reports() const { return reports_; }

  bool signedIn() const override { return signedIn_; }
  void reportScore(const std::string& board, long long score, Done done) override {
    reports_.push_back({board, score});
    std::string error = !signedIn_ ? "not signed in" : error_;
    mainThread_.post([done = std::move(done), error = std::move(error)] {
      if (done) done(error.empty(), error);
    });
  }

 private:
  MainThreadQueue& mainThread_;
  bool signedIn_ = true;
  std::string error_;
  std::vector<Report> reports_;
};

}  // namespace lumora
