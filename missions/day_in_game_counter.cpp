/*
 * Works out how many days the player has been in the game and shows that beside the other stored
 * statistics. A date arrives through onWorldTime or onNoTimeService, and both hand it to
 * handleDate; a failed, empty or unreadable response is replaced by the device's local date.
 * handleDate writes to the preference store and then calls UpdateUI, which reads its stored
 * figures back from there. The two static methods write to the same store without an instance, so
 * their changes appear at the next UpdateUI.
 */
#include "missions/day_in_game_counter.h"

#include <climits>
#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "missions/spin_data_manager.h"

namespace lumora {

using namespace std::chrono;

void DayInGameCounter::IncrementPurchaseCount(Engine& engine) {
  PrefStore& prefs = engine.prefs();
  const int bought = prefs.getInt(TOTAL_PURCHASES_KEY, 0);
  // The count stays at INT_MAX once it gets there, since adding one more would overflow a signed
  // int.
  prefs.setInt(TOTAL_PURCHASES_KEY, bought == INT_MAX ? bought : bought + 1);
  prefs.save();
}

void DayInGameCounter::UpdateTopRank(Engine& engine, int currentRank) {
  PrefStore& prefs = engine.prefs();
  // A smaller number is a better rank. With nothing stored the limit is INT_MAX, so rank 12 is
  // kept, a later 15 is ignored and a later 3 replaces it.
  if (currentRank < 1 || currentRank >= prefs.getInt(TOP_RANK_KEY, INT_MAX)) return;
  prefs.setInt(TOP_RANK_KEY, currentRank);
  prefs.save();
}

void DayInGameCounter::onFirstFrame() {
  SpinDataManager::Shared(engine());
  log().info("Fetching real-time from API...");
  startTimeFetch();
}

year_month_day DayInGameCounter::localToday() const {
  return year_month_day{floor<days>(engine().clock().localNow())};
}

void DayInGameCounter::onWorldTime(const WebResponse& response) {
  if (!response.succeeded()) {
    log().error("Failed to fetch time: " + response.error);
    handleDate(localToday());
    return;
  }
  log().info("API Response: " + response.body);
  if (response.body.empty()) {
    log().error("Empty API response.");
    handleDate(localToday());
    return;
  }
  auto data = parseWorldTime(response.body);
  // worldDate is called only when the parsed data has date text; a failed parse and an empty text
  // both end in the local date below.
  auto date = data && !data->dateTime.empty() ? worldDate(*data) : std::nullopt;
  if (!date) {
    log().error("Invalid JSON format.");
    handleDate(localToday());
    return;
  }
  log().info("Parsed Server Date: " +
             engine().culture().generalDateTime(LocalTime(local_days(*date))));
  handleDate(*date);
}

void DayInGameCounter::onNoTimeService() {
  log().info("No time service here; the days are counted by the local date.");
  handleDate(localToday());
}

void DayInGameCounter::handleDate(year_month_day date) {
  PrefStore& prefs = engine().prefs();
  if (prefs.hasKey(FIRST_LOGIN_KEY)) {
    const std::string stored = prefs.getString(FIRST_LOGIN_KEY);
    auto first = engine().culture().parseDateTime(stored);
    if (!first) {
      // Kept as it is: a later version may read it, and the count stands.
      log().error("Unreadable " + std::string(FIRST_LOGIN_KEY) + " \"" + stored +
                  "\"; days in game left as they are.");
      UpdateUI();
      return;
    }
    // Both sides are whole days, so a time of day in the stored text has no effect: a first day of
    // 10 March and a date of 12 March give 2 here and 3 in the store.
    const auto elapsed = (local_days(date) - floor<days>(*first)).count();
    // A service date before the first day (a clock set back) still counts day 1.
    prefs.setInt(DAYS_IN_GAME_KEY, static_cast<int>(std::max<long long>(1, elapsed + 1)));
  } else {
    // Written once and only read afterwards, so every later count starts from this date. The
    // format has to stay one that parseDateTime can read.
    prefs.setString(FIRST_LOGIN_KEY,
                    engine().culture().formatDate(LocalTime(local_days(date)), "yyyy-MM-dd"));
    prefs.setInt(DAYS_IN_GAME_KEY, 1);
    // Purchases made before the first dated start are kept.
    if (!prefs.hasKey(TOTAL_PURCHASES_KEY)) prefs.setInt(TOTAL_PURCHASES_KEY, 0);
  }
  prefs.save();
  UpdateUI();
}

void DayInGameCounter::UpdateUI() {
  PrefStore& prefs = engine().prefs();
  const std::string days = std::to_string(std::max(1, prefs.getInt(DAYS_IN_GAME_KEY, 1)));
  const std::string first = prefs.getString(FIRST_LOGIN_KEY, "Unknown");
  const std::string spins =
      std::to_string(SpinDataManager::exists() ? SpinDataManager::Instance->SpinCount : 0);
  const std::string bought = std::to_string(prefs.getInt(TOTAL_PURCHASES_KEY, 0));
  // Zero can stand for "no rank" because UpdateTopRank never stores anything below 1.
  const int rank = prefs.getInt(TOP_RANK_KEY, 0);
  auto set = [this](const Ref<TextLabel>& label, const std::string& text, const char* name) {
    // An unset label is logged and passed over, so the remaining lines are still filled in.
    if (!label) {
      log().error(std::string(name) + " is NOT assigned in Inspector!");
      return;
    }
    label->text = text;
    log().info("UI Updated: " + text);
  };
  set(daysText, "Days in Game: " + days, "daysText");
  set(startDateText, "Playing since: " + first, "startDateText");
  set(totalSpinsText, "Total Spins: " + spins, "totalSpinsText");
  set(totalPurchasesText, "Bought Items: " + bought, "totalPurchasesText");
  std::string rankLine = rank == 0   ? "Not ranked yet"
                         : rank == 1 ? "Top Rank: #1 🏆"
                                     : "Top Rank: #" + std::to_string(rank);
  set(topRankText, rankLine, "topRankText");
}

}  // namespace lumora
