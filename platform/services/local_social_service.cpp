/*
 * Keeps each leaderboard's best and last score in a map that mirrors a JSON file, read once at
 * construction and rewritten at each accepted report. A report changes the map first and is undone
 * when saving fails, so memory does not run ahead of the file. Results go to the caller through
 * the main thread queue, guarded by a flag that the destructor clears.
 */
#include "platform/services/local_social_service.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "engine/json_text.h"

namespace lumora {

LocalSocialService::LocalSocialService(const Settings& settings, MainThreadQueue& mainThread,
                                       Logger& log, std::filesystem::path file)
    : settings_(settings), mainThread_(mainThread), log_(log), file_(std::move(file)) {
  load();
}

LocalSocialService::~LocalSocialService() {
  *alive_ = false;
}

bool LocalSocialService::signedIn() const {
  return settings_.socialSignedIn;
}

std::optional<LocalSocialService::Board> LocalSocialService::board(const std::string& name) const {
  auto it = boards_.find(name);
  if (it == boards_.end()) return std::nullopt;
  return it->second;
}

void LocalSocialService::answer(Done done, bool ok, std::string error) {
  // The task holds its own share of the flag, so it can still read it after this object is gone
  // and then skips the callback.
  mainThread_.post([alive = alive_, done = std::move(done), ok, error = std::move(error)] {
    if (*alive && done) done(ok, error);
  });
}

void LocalSocialService::reportScore(const std::string& name, long long score, Done done) {
  if (!signedIn()) return answer(std::move(done), false, "the player is not signed in");
  if (settings_.socialFailing)
    return answer(std::move(done), false, "the social service is not available");
  if (name.empty()) return answer(std::move(done), false, "no leaderboard is named");

  // Copied before the entry is touched, because the next line creates a missing board and a failed
  // save has to restore the old values.
  Board before = boards_[name];
  Board& b = boards_[name];
  // The first score counts as the best even when negative: -5 gives a best of -5, not the default
  // 0.
  b.best = b.reports == 0 ? score : std::max(b.best, score);
  b.last = score;
  ++b.reports;
  std::string error;
  if (!save(error)) {
    b = before;
    // Without this, board() would return an empty board for a name whose first report failed.
    if (before.reports == 0) boards_.erase(name);
    log_.error(
        fmt::format("Social service: cannot keep the scores in {}: {}", file_.string(), error));
    return answer(std::move(done), false, "the score could not be kept");
  }
  answer(std::move(done), true, {});
}

void LocalSocialService::load() {
  if (file_.empty()) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;  // nothing reported yet
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto doc = parseJsonText(text, error);
  bool valid = doc && doc->is_object() && doc->contains("boards") && (*doc)["boards"].is_object();
  if (valid) {
    try {
      for (const auto& [name, entry] : (*doc)["boards"].items()) {
        Board b;
        b.best = entry.at("best").get<long long>();
        b.last = entry.at("last").get<long long>();
        b.reports = entry.at("reports").get<int>();
        boards_[name] = b;
      }
      return;
    } catch (const nlohmann::json::exception&) {
      // Drops the boards read before the bad entry, so a file loads whole or not at all.
      boards_.clear();
    }
  }
  // Kept aside rather than overwritten at the next report.
  std::filesystem::path aside = file_;
  aside += ".unreadable";
  std::error_code ec;
  std::filesystem::rename(file_, aside, ec);
  log_.warning(
      fmt::format("Social service: {} cannot be read ({}); moved to {}, scores start empty",
                  file_.string(), error.empty() ? "not a score file" : error, aside.string()));
}

bool LocalSocialService::save(std::string& error) const {
  if (file_.empty()) return true;
  nlohmann::json boards = nlohmann::json::object();
  for (const auto& [name, b] : boards_)
    boards[name] = {{"best", b.best}, {"last", b.last}, {"reports", b.reports}};
  // Bytes in a board name that are not valid UTF-8 are replaced; the default handler would throw
  // here.
  std::string text = nlohmann::json{{"boards", boards}}.dump(
      2, ' ', false, nlohmann::json::error_handler_t::replace);
  // Written beside the real file and renamed over it, so a failed write leaves the earlier scores
  // in place. The inner block closes the stream before the rename.
  std::filesystem::path partial = file_;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    if (!out.flush()) {
      error = "cannot write " + partial.string();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(partial, file_, ec);
  if (ec) error = ec.message();
  return !ec;
}

}  // namespace lumora
