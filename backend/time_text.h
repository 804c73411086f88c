#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/clock.h"

namespace lumora::backend {

std::int64_t toMicros(SystemTime t);
SystemTime fromMicros(std::int64_t micros);

// The statistics period holding t: its UTC calendar month as "YYYY-MM".
std::string monthPeriod(SystemTime t);

// "2025-03-01T18:04:05.123Z"
std::string isoUtc(SystemTime t);
// Accepts "YYYY-MM-DDTHH:MM:SS[.fraction][Z]" (UTC).
std::optional<SystemTime> parseIsoUtc(std::string_view text);

// The time service's reply for the UTC zone.
nlohmann::json timeServiceReply(SystemTime t);

}  // namespace lumora::backend
