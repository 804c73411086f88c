#include "missions/world_time.h"

#include <chrono>
#include <cstdio>

#include "engine/engine.h"
#include "engine/json_text.h"

namespace lumora {

std::optional<WorldTimeData> parseWorldTime(std::string_view body) {
  std::string error;
  auto json = parseJsonText(body, error);
  if (!json || !json->is_object()) return std::nullopt;
  auto text = json->find("dateTime");
  if (text == json->end() || !text->is_string()) return std::nullopt;
  WorldTimeData data;
  auto number = [&](const char* name) {
    auto it = json->find(name);
    return it != json->end() && it->is_number_integer() ? it->get<int>() : 0;
  };
  data.year = number("year");
  data.month = number("month");
  data.day = number("day");
  data.dateTime = text->get<std::string>();
  return data;
}

std::optional<std::chrono::year_month_day> worldDate(const WorldTimeData& data) {
  int y = 0;
  unsigned m = 0, d = 0;
  char dash1 = 0, dash2 = 0;
  if (data.dateTime.size() < 10 ||
      std::sscanf(data.dateTime.c_str(), "%4d%c%2u%c%2u", &y, &dash1, &m, &dash2, &d) != 5 ||
      dash1 != '-' || dash2 != '-')
    return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m},
                                   std::chrono::day{d}};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::optional<SystemTime> worldMoment(const WorldTimeData& data) {
  return Culture().parseMoment(data.dateTime, std::chrono::minutes(0));
}

void TimeServiceClient::startTimeFetch() {
  startSequence(fetchWorldTime());
}

Sequence TimeServiceClient::fetchWorldTime() {
  auto answer = std::make_shared<std::optional<WebResponse>>();
  WebRequests* web = engine().services().find<WebRequests>();
  if (!web) {
    // No network service at all (an engine without the platform's): there
    // is nothing to ask, which is not a failure of the service.
    onNoTimeService();
    co_return;
  }
  web->get({timeServiceUrl(engine().settings()), kTimeoutSeconds},
           [answer](const WebResponse& r) { *answer = r; });
  // The service's own timeout should answer first; this one stands for a
  // service that never calls back. It reads the clock rather than game time:
  // a headless run plays many game seconds per real one, and the answer
  // comes in real time.
  const SystemTime deadline =
      engine().clock().utcNow() + std::chrono::seconds(static_cast<int>(kTimeoutSeconds) + 1);
  auto done = until([this, answer, deadline] {
    return answer->has_value() || engine().clock().utcNow() > deadline;
  });
  co_await done;
  if (answer->has_value())
    onWorldTime(**answer);
  else
    onWorldTime({0, {}, "no answer within 12 s"});
}

}  // namespace lumora
