#pragma once

#include <chrono>

#include "engine/ref.h"
#include "engine/ui/widgets.h"
#include "missions/world_time.h"

namespace lumora {

class Engine;

// The player's statistics: days since the first day of play (dated by the
// time service), the first day, the day's spins, purchases and best rank.
class DayInGameCounter : public TimeServiceClient {
 public:
  static constexpr const char* FIRST_LOGIN_KEY = "FirstLoginDate";
  static constexpr const char* DAYS_IN_GAME_KEY = "DaysInGame";
  static constexpr const char* TOTAL_PURCHASES_KEY = "Bought Items";
  static constexpr const char* TOP_RANK_KEY = "TopRankPosition";

  Ref<TextLabel> daysText;
  Ref<TextLabel> startDateText;
  Ref<TextLabel> totalSpinsText;
  Ref<TextLabel> totalPurchasesText;
  Ref<TextLabel> topRankText;

  static void IncrementPurchaseCount(Engine& engine);
  static void UpdateTopRank(Engine& engine, int currentRank);

  void onFirstFrame() override;
  void UpdateUI();

 protected:
  void onWorldTime(const WebResponse& response) override;
  void onNoTimeService() override;

 private:
  void handleDate(std::chrono::year_month_day date);
  std::chrono::year_month_day localToday() const;
};

}  // namespace lumora
