#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/clock.h"
#include "engine/culture.h"

namespace lumora {

class Engine;

// The missions' day starts at 00:01 local time. A family of missions keeps
// the moment of its last reset; it resets when that moment lies before the
// latest 00:01 that has passed. Wall times are compared, each read with the
// offset in force at its own moment, so a long frame, a daylight-saving jump
// over 00:01 or a repeated hour still resets exactly once.
namespace daily_reset {

inline constexpr const char* kSharedKey = "LastResetTime";

// The local wall time of a moment.
LocalTime wall(const Clock& clock, SystemTime at);
// The start of the missions' day that holds the wall time `now`, with the
// day starting at hour:minute.
LocalTime dayStart(LocalTime now, int hour = 0, int minute = 1);
bool due(const Clock& clock, SystemTime lastReset);

// The family's last reset: its own key, else the shared one; a missing or
// unreadable text reads as now.
SystemTime load(Engine& engine, std::string_view ownKey);
// Writes the moment in the round-trip form to the family's key and the
// shared one.
void store(Engine& engine, std::string_view ownKey, SystemTime moment);

std::string today(Engine& engine);

}  // namespace daily_reset
}  // namespace lumora
