#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/clock.h"

namespace lumora {

class Engine;

// Reads an ISO 8601 moment with a UTC offset or Z: "2024-10-27T00:00:50+02:00",
// "2024-10-27T00:00:50.250Z". Years 1900 to 2200.
std::optional<SystemTime> parseMoment(std::string_view text);

// A clock that starts at a chosen moment and runs with the engine's unscaled
// time, however fast the frames are computed: two hours of a headless run
// are two hours of clock. Local time follows the zone of TZ with its
// daylight-saving rules. The main thread moves it at the start of each
// frame; any thread may read it.
class GameClock final : public Clock {
 public:
  explicit GameClock(SystemTime start);

  SystemTime utcNow() const override;
  std::chrono::minutes localOffset(SystemTime at) const override;

  // Where the clock stands after that much unscaled time of the run.
  void follow(double unscaledTime);
  // Stands at moment when the run has had unscaledTime, and runs on from there.
  void jumpTo(SystemTime moment, double unscaledTime);

 private:
  SystemClock zone_;
  SystemTime anchor_;
  double anchorTime_ = 0;
  std::atomic<std::int64_t> now_;  // nanoseconds since the epoch
};

// A file holding a moment, read every frame: when its text or modification
// time changes, the clock jumps to the moment written there. A change to
// something that is not a moment is logged once and the clock runs on.
class ClockFile {
 public:
  explicit ClockFile(std::string path) : path_(std::move(path)) {}

  // The moment in the file now; nothing, with a reason, when it holds none.
  std::optional<SystemTime> read(std::string& error);
  // Moves the clock when the file changed since the last look.
  void poll(GameClock& clock, double unscaledTime, Engine& engine);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string signature_;  // the text and modification time last read
};

// Makes a GameClock the engine's clock, moved at the start of every frame
// (and by the clock file when there is one). Install it before anything that
// keeps a reference to the engine's clock, and never replace it.
GameClock& installGameClock(Engine& engine, SystemTime start,
                            std::optional<ClockFile> file = std::nullopt);

}  // namespace lumora
