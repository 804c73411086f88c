#include "missions/daily_reset.h"

#include "engine/engine.h"

namespace lumora::daily_reset {

namespace {

// Every family with a key of its own. Stores from before those keys held
// only the shared one: each family takes its moment from it before the
// first reset rewrites it, whichever family is created first.
constexpr const char* kFamilyKeys[] = {"SpinMissionsLastResetTime", "LevelUpMissionLastResetTime"};

void adoptShared(PrefStore& prefs) {
  if (!prefs.hasKey(kSharedKey)) return;
  const std::string shared = prefs.getString(kSharedKey);
  for (const char* key : kFamilyKeys)
    if (!prefs.hasKey(key)) prefs.setString(key, shared);
}

}  // namespace

LocalTime wall(const Clock& clock, SystemTime at) {
  return Clock::toLocal(at, clock.localOffset(at));
}

LocalTime dayStart(LocalTime now, int hour, int minute) {
  using namespace std::chrono;
  const auto offset = hours(hour) + minutes(minute);
  LocalTime start = floor<days>(now) + offset;
  if (now < start) start -= days(1);
  return start;
}

bool due(const Clock& clock, SystemTime lastReset) {
  const LocalTime now = wall(clock, clock.utcNow());
  return wall(clock, lastReset) < dayStart(now);
}

SystemTime load(Engine& engine, std::string_view ownKey) {
  PrefStore& prefs = engine.prefs();
  adoptShared(prefs);
  const std::string_view key = prefs.hasKey(ownKey) ? ownKey : std::string_view(kSharedKey);
  const SystemTime now = engine.clock().utcNow();
  if (!prefs.hasKey(key)) return now;
  const std::string text = prefs.getString(key);
  // A text without an offset is a local time of now's offset.
  auto moment = engine.culture().parseMoment(text, engine.clock().localOffset());
  if (!moment) {
    engine.log().warning("Unreadable reset time \"" + text + "\" under " + std::string(key) +
                         "; counting it as a reset made now.");
    return now;
  }
  return *moment;
}

void store(Engine& engine, std::string_view ownKey, SystemTime moment) {
  const std::string text =
      engine.culture().roundTrip(wall(engine.clock(), moment), engine.clock().localOffset(moment));
  engine.prefs().setString(ownKey, text);
  engine.prefs().setString(kSharedKey, text);
}

std::string today(Engine& engine) {
  return engine.culture().formatDate(engine.clock().localNow(), "yyyy-MM-dd");
}

}  // namespace lumora::daily_reset
