/*
 * Lets a test decide how loads, shows and the start turn out. A load that begins takes the oldest
 * outcome queued for its format and is answered on the spot; with none queued it waits in pending_
 * until answer() is called. Show failures are kept apart, one per format, and are used up by the
 * next show.
 */
#include "platform/ads/scripted_ad_service.h"

#include <algorithm>

namespace lumora {

void ScriptedAdService::queueOutcome(AdFormat format, std::optional<AdError> error) {
  // Affects only loads that begin later; one already waiting still needs answer(). Queue noFill()
  // and then nullopt, and the next load fails while the one after it is filled.
  outcomes_[format].push_back(std::move(error));
}

bool ScriptedAdService::answer(AdFormat format, std::optional<AdError> error) {
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [format](const Load& l) { return l.format == format; });
  if (it == pending_.end()) return false;
  // The id is copied and the entry removed before answering, because a handler may start another
  // load, which changes pending_.
  std::uint64_t id = it->id;
  pending_.erase(it);
  answerLoad(id, std::move(error));
  return true;
}

int ScriptedAdService::pendingLoads(AdFormat format) const {
  return static_cast<int>(std::count_if(pending_.begin(), pending_.end(),
                                        [format](const Load& l) { return l.format == format; }));
}

const std::string* ScriptedAdService::pendingUnitId(AdFormat format) const {
  // The pointer leads into the waiting load itself, so use it before that load or another is
  // answered.
  for (const Load& l : pending_)
    if (l.format == format) return &l.unitId;
  return nullptr;
}

void ScriptedAdService::beginStart() {
  if (!holdStart) finishStart();
}

void ScriptedAdService::beginLoad(const Load& load) {
  auto& queued = outcomes_[load.format];
  if (queued.empty()) {
    pending_.push_back(load);
    return;
  }
  auto outcome = std::move(queued.front());
  // Removed before the answer, so a load started by the handler gets the next outcome and not this
  // one again.
  queued.pop_front();
  answerLoad(load.id, std::move(outcome));
}

double ScriptedAdService::watchSeconds(AdFormat format) const {
  auto it = watchTime.find(format);
  // A format without an entry, such as Banner by default, has no watch time.
  return it == watchTime.end() ? 0 : it->second;
}

std::optional<AdError> ScriptedAdService::showFailure(AdFormat format) {
  auto it = showFailures_.find(format);
  if (it == showFailures_.end()) return std::nullopt;
  AdError error = std::move(it->second);
  showFailures_.erase(it);
  return error;
}

}  // namespace lumora
