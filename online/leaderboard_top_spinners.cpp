/*
 * Brings the day's spin count and the backend's "TopSpinners" value together and lists the top 100
 * spinners. The first frame starts two independent requests: one for the list, shown as soon as it
 * arrives, and one for the player's own statistic. The latter's answer goes through
 * reconcileSpinCounts, which decides whether a count is sent. The list is then requested again,
 * and once more after an accepted update, so it may be built several times; buildRows replaces the
 * rows each time.
 */
#include "online/leaderboard_top_spinners.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "missions/spin_data_manager.h"
#include "online/backend_controller.h"
#include "online/spin_reconcile.h"
#include "platform/backend_system.h"

namespace lumora {

void LeaderboardTopSpinners::onFirstFrame() {
  if (purchasedBadgeImage) purchasedBadgeImage->color = transparent;
  if (!BackendController::HasLogedIn) {
    if (messageText) messageText->setText("You must be logged in!");
    return;
  }
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  playerBackendId = backend->playerId();
  LoadLeaderboardSpinCountFromBackend();
  // Doesn't wait for the reconciliation, so the list still appears if that request fails or the
  // spin counter is absent.
  GetLeaderboard();
}

void LeaderboardTopSpinners::LoadLeaderboardSpinCountFromBackend() {
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  Ref<LeaderboardTopSpinners> self(this);
  backend->getStatistics(
      {"TopSpinners"},
      [self](const std::vector<StatisticValue>& values) {
        if (!self) return;
        LeaderboardTopSpinners& board = *self;
        // A player without this statistic is reconciled as 0 with no time reached.
        int server = 0;
        std::optional<SystemTime> reachedAt;
        for (const StatisticValue& v : values)
          if (v.name == "TopSpinners") {
            server = v.value;
            reachedAt = v.reachedAt;
            break;
          }
        SpinDataManager* counter = SpinDataManager::Instance.get();
        // The counter is a shared instance, not part of this scene, so both a missing and a
        // destroyed one end here, before anything is compared or sent.
        if (!counter || counter->object().isDestroyed()) {
          board.log().error("SpinDataManager is not initialized!");
          return;
        }
        int local = counter->SpinCount;
        Clock& clock = board.engine().clock();
        // The same instant serves as the current time and for the local offset, so both describe
        // one moment.
        SystemTime now = clock.utcNow();
        SpinReconcile r =
            reconcileSpinCounts(server, reachedAt, local, now, clock.localOffset(now));
        if (r.inSync) {
          board.log().info("Leaderboard spin counts are already in sync. No update needed.");
        } else if (r.submit) {
          // The local counter takes the reconciled value before the request goes out, so it holds
          // that value even if the update fails.
          counter->SetLeaderboardSpinCount(r.local);
          board.UpdateLeaderboardSpinCountToBackend(*r.submit);
        } else {
          // With no value to submit, neither the local counter nor the backend's statistic is
          // changed.
          board.log().info(
              fmt::format("Leaderboard spin count {} is from an earlier day; keeping today's {}.",
                          server, local));
        }
        board.GetLeaderboard();
      },
      [self](const BackendError& e) {
        if (self) self->logReport(e);
      });
}

void LeaderboardTopSpinners::UpdateLeaderboardSpinCountToBackend(int leaderboardSpinCount) {
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  Ref<LeaderboardTopSpinners> self(this);
  backend->updateStatistics(
      {{"TopSpinners", leaderboardSpinCount}},
      [self] {
        if (!self) return;
        self->log().info("Leaderboard spin count updated successfully.");
        // Asks again because the list requested alongside the update may have been read before the
        // new count was stored.
        self->GetLeaderboard();
      },
      [self](const BackendError& e) {
        if (self) self->logReport(e);
      });
}

void LeaderboardTopSpinners::GetLeaderboard() {
  BackendClient* backend = BackendSystem::of(engine());
  if (!backend) return;
  Ref<LeaderboardTopSpinners> self(this);
  backend->getLeaderboard(
      {"TopSpinners", 0, 100},
      [self](const std::vector<LeaderboardEntry>& entries) {
        // The empty callback means the player's row is highlighted and scrolled to with no further
        // step; buildRows tests for it before calling.
        if (self) self->buildRows(entries, {});
      },
      [self](const BackendError& e) {
        if (self) self->logReport(e);
      });
}

void LeaderboardTopSpinners::GoToMainMenu() {
  engine().loadScene("Game_Lobby");
}

void LeaderboardTopSpinners::GoToCoinsTotal() {
  engine().loadScene("Leaderboard");
}

}  // namespace lumora
