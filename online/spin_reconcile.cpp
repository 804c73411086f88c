/*
 * Picks between two spin counts: equal ones finish at once, and only a higher backend count needs
 * the dates.
 */
#include "online/spin_reconcile.h"

namespace lumora {

SpinReconcile reconcileSpinCounts(int server, std::optional<SystemTime> serverReachedAt, int local,
                                  SystemTime now, std::chrono::minutes localOffset) {
  SpinReconcile r;
  r.local = local;
  if (server == local) {
    r.inSync = true;
    return r;
  }
  if (server < local) {
    r.submit = local;
    return r;
  }
  using std::chrono::days;
  using std::chrono::floor;
  // Days are compared after the shift to local time: two hours ahead of UTC, 23:30 and 00:30 UTC
  // share a day.
  bool reachedToday =
      serverReachedAt && floor<days>(Clock::toLocal(*serverReachedAt, localOffset)) ==
                             floor<days>(Clock::toLocal(now, localOffset));
  if (reachedToday) {
    r.local = server;
    r.submit = server;
  }
  return r;
}

}  // namespace lumora
