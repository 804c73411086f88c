#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/sequence.h"
#include "platform/services/web_requests.h"

namespace lumora {

// The time service's answer; only dateTime is used.
struct WorldTimeData {
  int year = 0;
  int month = 0;
  int day = 0;
  std::string dateTime;
};

// Nothing when the body is not a JSON object with a text dateTime.
std::optional<WorldTimeData> parseWorldTime(std::string_view body);
// The calendar date written at the start of dateTime ("2025-03-01T…").
std::optional<std::chrono::year_month_day> worldDate(const WorldTimeData& data);
// The moment of dateTime; a text without offset is UTC, as the query asks.
std::optional<SystemTime> worldMoment(const WorldTimeData& data);

// A component that asks the time service once: the answer, or a failure
// when no answer came within the timeout, reaches onWorldTime.
class TimeServiceClient : public Component {
 public:
  static constexpr double kTimeoutSeconds = 12;

 protected:
  void startTimeFetch();
  virtual void onWorldTime(const WebResponse& response) = 0;
  virtual void onNoTimeService() = 0;

 private:
  Sequence fetchWorldTime();
};

}  // namespace lumora
