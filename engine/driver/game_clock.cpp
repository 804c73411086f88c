/*
 * Turns ISO 8601 text into a UTC moment and runs a clock computed from an anchor: a moment paired
 * with the engine's unscaled time at which it held. Installing hands the clock to the engine and
 * adds a system whose input step first polls the clock file, if there is one, which may set a new
 * anchor, and then moves the clock to the current frame. The anchor is plain data for the thread
 * that moves the clock; readers of the time see just the atomic tick count.
 */
#include "engine/driver/game_clock.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/engine.h"

namespace lumora {

namespace {

using Duration = std::chrono::system_clock::duration;

// Farther than any run goes; keeps the sums below inside the time type.
constexpr double kMaxElapsedSeconds = 2e9;
// A moment file is one short line; anything longer is not one.
constexpr std::size_t kMaxFileBytes = 256;

// The bounds test comes first, so a caller may ask for digits beyond the end of a short text.
// After a failure out may hold part of a number.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::int64_t ticksOf(SystemTime t) {
  return t.time_since_epoch().count();
}

// Every frame: the clock file first, so that a jump counts from this frame.
class GameClockSystem final : public EngineSystem {
 public:
  GameClockSystem(Engine& engine, GameClock& clock, std::optional<ClockFile> file)
      : engine_(engine), clock_(clock), file_(std::move(file)) {}

  void input() override {
    const double now = engine_.time().unscaledTime;
    if (file_) file_->poll(clock_, now, engine_);
    clock_.follow(now);
  }

 private:
  Engine& engine_;
  GameClock& clock_;
  std::optional<ClockFile> file_;
};

}  // namespace

std::optional<SystemTime> parseMoment(std::string_view s) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  // The size test must stay ahead of s[4] and the later indexing: the short circuit keeps a short
  // text from being read past its end.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) ||
      s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  year_month_day date{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // The year limits keep the result inside a 64-bit count of nanoseconds, and date.ok() turns away
  // days such as 30 February. A leap second written as 60 is refused.
  if (y < 1900 || y > 2200 || !date.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  std::size_t at = 19;
  Duration fraction{};
  if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
    ++at;
    std::int64_t nanos = 0;
    int count = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits past the ninth are dropped without rounding, and fewer are scaled up below: ".25"
      // gives 25 with count 2, then seven tens make it 250000000.
      if (count < 9) nanos = nanos * 10 + (s[at] - '0'), ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
    for (int i = count; i < 9; ++i) nanos *= 10;
    fraction = duration_cast<Duration>(nanoseconds(nanos));
  }
  if (at >= s.size()) return std::nullopt;  // a local time alone is ambiguous
  minutes offset{0};
  if (s[at] == 'Z' || s[at] == 'z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    // The sign covers hours and minutes together, so "-03:30" gives -210 minutes. "+02", "+0200"
    // and "+02:00" all give 120.
    const int sign = s[at] == '-' ? -1 : 1;
    int oh = 0, om = 0;
    if (!digits(s, at + 1, 2, oh)) return std::nullopt;
    at += 3;
    if (at < s.size() && s[at] == ':') ++at;
    if (at < s.size()) {
      if (!digits(s, at, 2, om)) return std::nullopt;
      at += 2;
    }
    if (oh > 18 || om > 59) return std::nullopt;
    offset = minutes(sign * (oh * 60 + om));
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  // The offset is subtracted to reach UTC: 2024-10-27T00:00:50+02:00 becomes 22:00:50 on the 26th.
  return SystemTime(sys_days(date) + hours(h) + minutes(mi) + std::chrono::seconds(sec)) +
         fraction - offset;
}

GameClock::GameClock(SystemTime start) : anchor_(start), now_(ticksOf(start)) {}

SystemTime GameClock::utcNow() const {
  return SystemTime(Duration(now_.load(std::memory_order_relaxed)));
}

std::chrono::minutes GameClock::localOffset(SystemTime at) const {
  return zone_.localOffset(at);
}

void GameClock::follow(double unscaledTime) {
  // Measuring from the anchor, not adding up frames, keeps rounding errors from piling up.
  // Infinity is clamped to the limit, while NaN passes through clamp and becomes 0 below.
  double elapsed = std::clamp(unscaledTime - anchorTime_, -kMaxElapsedSeconds, kMaxElapsedSeconds);
  if (!std::isfinite(elapsed)) elapsed = 0;
  auto step = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(elapsed));
  std::int64_t ticks = 0;
  // A late anchor can still overflow with a clamped step: the year 2200 is about 7.26e18
  // nanoseconds, the step adds up to 2e18, and the type ends near 9.22e18. The sum then stops at
  // the limit instead of wrapping.
  if (__builtin_add_overflow(ticksOf(anchor_), step.count(), &ticks))
    ticks = step.count() > 0 ? INT64_MAX : INT64_MIN;
  now_.store(ticks, std::memory_order_relaxed);
}

// Call it on the thread that calls follow, since the two anchor fields are not atomic.
void GameClock::jumpTo(SystemTime moment, double unscaledTime) {
  anchor_ = moment;
  anchorTime_ = unscaledTime;
  now_.store(ticksOf(moment), std::memory_order_relaxed);
}

std::optional<SystemTime> ClockFile::read(std::string& error) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    signature_ = "missing";
    error = fmt::format("cannot read {}", path_);
    return std::nullopt;
  }
  // One byte above the limit is asked for, so that a file that is too long shows by its size.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::error_code ec;
  auto modified = std::filesystem::last_write_time(path_, ec);
  // The same moment written again counts as a change: the clock goes back to it.
  signature_ = fmt::format("{}@{}", text, ec ? 0 : modified.time_since_epoch().count());
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::string_view moment = text;
  while (!moment.empty() && isSpace(moment.front())) moment.remove_prefix(1);
  while (!moment.empty() && isSpace(moment.back())) moment.remove_suffix(1);
  auto parsed = text.size() > kMaxFileBytes ? std::nullopt : parseMoment(moment);
  if (!parsed) {
    std::string shown(moment.substr(0, 40));
    std::replace_if(
        shown.begin(), shown.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    error =
        fmt::format("{} holds '{}', not a moment such as 2024-10-27T00:00:50+02:00", path_, shown);
  }
  return parsed;
}

void ClockFile::poll(GameClock& clock, double unscaledTime, Engine& engine) {
  // A new ClockFile has an empty signature, which read never leaves behind, so its first poll
  // counts as a change unless read was called before. A missing file gets a fixed signature and is
  // therefore warned about once, not every frame.
  const std::string before = signature_;
  std::string error;
  auto moment = read(error);
  if (signature_ == before) return;  // unchanged: the clock runs on by itself
  if (moment) {
    clock.jumpTo(*moment, unscaledTime);
    return;
  }
  // A file caught half-written or removed keeps the clock running.
  engine.log().warning(fmt::format("--clock-file: {}; the clock runs on", error));
}

GameClock& installGameClock(Engine& engine, SystemTime start, std::optional<ClockFile> file) {
  auto clock = std::make_unique<GameClock>(start);
  GameClock& ref = *clock;
  // The constructor anchors at time 0; without this, an engine that had already run 5 seconds
  // would put the clock 5 seconds ahead at the first follow.
  ref.jumpTo(start, engine.time().unscaledTime);
  engine.setClock(std::move(clock));
  engine.addSystem(std::make_unique<GameClockSystem>(engine, ref, std::move(file)));
  return ref;
}

}  // namespace lumora
