/*
 * Limits events per key by counting the rows of rate_events inside a window that ends now. allows
 * only reads and record only writes, so the caller asks first and reports the event itself; forget
 * clears a key.
 */
#include "backend/rate_limiter.h"

#include "backend/crypto.h"
#include "backend/time_text.h"

namespace lumora::backend {

std::int64_t RateLimiter::windowStart(std::int64_t now) const {
  return now - std::chrono::duration_cast<std::chrono::microseconds>(window_).count();
}

// With a limit of 5, counts of 0 to 4 pass and a count of 5 is refused until an event leaves the
// window.
bool RateLimiter::allows(const std::string& key) {
  std::int64_t count = 0;
  db_.transact(Access::Read, [&](SqlSession& s) {
    SqlRows rows =
        s.query("SELECT COUNT(*) FROM rate_events WHERE scope = ? AND subject = ? AND at > ?",
                {scope_, sha256Hex(key), windowStart(toMicros(clock_.utcNow()))});
    if (!rows.empty()) count = sqlInt(rows[0][0]);
  });
  return count < limit_;
}

void RateLimiter::record(const std::string& key) {
  std::int64_t now = toMicros(clock_.utcNow());
  std::string subject = sha256Hex(key);
  // Keys that went quiet are swept now and then, by whichever server gets
  // there, so the table cannot grow without end.
  bool sweep = ++recordsSinceSweep_ % 1024 == 0;
  db_.transact(Access::Write, [&](SqlSession& s) {
    // Events exactly at the window's start go too, matching the strict comparison in allows.
    s.execute("DELETE FROM rate_events WHERE scope = ? AND subject = ? AND at <= ?",
              {scope_, subject, windowStart(now)});
    if (sweep) {
      s.execute("DELETE FROM rate_events WHERE scope = ? AND at <= ?", {scope_, windowStart(now)});
    }
    s.execute("INSERT INTO rate_events (scope, subject, at) VALUES (?, ?, ?)",
              {scope_, subject, now});
  });
}

void RateLimiter::forget(const std::string& key) {
  db_.transact(Access::Write, [&](SqlSession& s) {
    s.execute("DELETE FROM rate_events WHERE scope = ? AND subject = ?", {scope_, sha256Hex(key)});
  });
}

}  // namespace lumora::backend
