/*
 * Checks the daily reward track, the play statistics and the clock warning by setting preferences
 * and the clock, loading one panel and stepping frames until its delayed work is done. RewardTrack
 * follows claims across days and restarts, with stored values carrying the state from one run to
 * the next. Statistics puts a scripted web service into the engine, so a test decides what the
 * time service answers. That answer must be set before the panel is loaded, and the service
 * installed again after each restart.
 */
#include <climits>

#include "missions/clock_check.h"
#include "missions/daily_reward_system.h"
#include "missions/day_in_game_counter.h"
#include "missions/missions_panels.h"
#include "missions_fixture.h"
#include "platform/services/scripted_web_requests.h"

namespace lumora::testing {
namespace {

class RewardTrack : public MissionsFixture {
 protected:
  // Calling this again without restart() acts as a return to the scene within the same run, while
  // restart() first makes it a new run. The tests on automatic opening depend on that difference.
  void open() {
    load([this](Scene& s, SceneObject& root) {
      main = &ui::fill(s, &root, "MainUI");
      panel = buildRewardPanel(s, root, main);
    });
    step(2);
  }
  DailyRewardSystem& reward() { return *panel.reward; }
  bool yellow(int i) { return reward().yellowObjects[i]->shownSelf(); }
  bool green(int i) { return reward().greenObjects[i]->shownSelf(); }
  // Runs whole frames of 0.1 s. Adding 0.5 before the cast rounds to the nearest frame, so 1.1
  // gives 11 frames even if the product falls slightly below 11.
  void seconds(double s) { step(static_cast<int>(s * 10 + 0.5), 0.1); }

  SceneObject* main = nullptr;
  RewardPanel panel;
};

TEST_F(RewardTrack, FirstClaimThenTheTutorialPages) {
  prefs().setInt("Credit", 700);
  open();
  EXPECT_EQ(reward().currentDay, 0);
  EXPECT_TRUE(yellow(0));
  EXPECT_FALSE(panel.panel->shownSelf());
  // The panel opens by itself one second after the scene starts, and the extra 0.1 s steps past
  // that moment.
  seconds(1.1);
  EXPECT_TRUE(panel.panel->shownSelf());
  EXPECT_FALSE(main->shownSelf());
  reward().claimButton->onPress.raise();
  // The expected sum comes from the component's own reward table, so changed amounts do not break
  // the test.
  EXPECT_EQ(prefs().getInt("Credit"), 700 + reward().dailyRewards[0]);
  EXPECT_TRUE(green(0));
  EXPECT_FALSE(yellow(0));
  // The claimed panel stays up for a moment before it closes, and the main screen and first
  // tutorial page come afterwards.
  seconds(1.6);
  EXPECT_FALSE(panel.panel->shownSelf());
  EXPECT_TRUE(main->shownSelf());
  ASSERT_TRUE(panel.tutorial->shownSelf());
  EXPECT_TRUE(panel.tutorial->children()[0]->shownSelf());
  // The tutorial's progress is stored, so the next run continues with the second page instead of
  // repeating the first.
  restart();
  open();
  ASSERT_TRUE(panel.tutorial->shownSelf());
  EXPECT_TRUE(panel.tutorial->children()[1]->shownSelf());
  seconds(5.2);
  EXPECT_FALSE(panel.tutorial->shownSelf());
  EXPECT_FALSE(panel.panel->shownSelf());  // nothing waiting
}

TEST_F(RewardTrack, OpensByItselfOnceARunAndNeverOverTheWelcome) {
  auto withWelcome = [this] {
    load([this](Scene& s, SceneObject& root) {
      main = &ui::fill(s, &root, "MainUI");
      SceneObject& welcome = ui::fill(s, &root, "Welcome");
      panel = buildRewardPanel(s, root, main, &welcome);
    });
  };
  withWelcome();
  // 2.5 s is well beyond the one-second delay, so a closed panel here means it was held back by
  // the welcome and is not merely late.
  seconds(2.5);
  EXPECT_FALSE(panel.panel->shownSelf());
  EXPECT_TRUE(main->shownSelf());
  restart();
  open();  // the next run: the first opening, after 1 s
  seconds(1.1);
  EXPECT_TRUE(panel.panel->shownSelf());
  // The reward is still unclaimed, so it is the opening already made in this run that keeps the
  // panel closed.
  open();  // back in the same run
  seconds(2.5);
  EXPECT_FALSE(panel.panel->shownSelf());
}

TEST_F(RewardTrack, TheNextDayOpensAFullDayAfterTheClaim) {
  at("2024-03-07T23:00:00+01:00");
  open();
  reward().ClaimReward();
  reward().ClaimReward();  // twice in one frame
  EXPECT_EQ(prefs().getInt("Credit"), reward().dailyRewards[0]);
  restart();
  // The date has changed but only 23 h 59 min have passed since the claim, so the track stays on
  // day 0 with its button disabled. At 23:00 exactly 24 hours have passed, and that is already
  // enough for day 1.
  at("2024-03-08T22:59:00+01:00");
  open();
  EXPECT_EQ(reward().currentDay, 0);
  EXPECT_FALSE(reward().claimButton->interactable);
  seconds(2.5);
  EXPECT_FALSE(panel.panel->shownSelf());
  restart();
  at("2024-03-08T23:00:00+01:00");
  open();
  EXPECT_EQ(reward().currentDay, 1);
  EXPECT_TRUE(yellow(1));
  EXPECT_TRUE(green(0));
  EXPECT_TRUE(reward().claimButton->interactable);
  reward().ClaimReward();
  EXPECT_EQ(prefs().getInt("Credit"), reward().dailyRewards[0] + reward().dailyRewards[1]);
}

TEST_F(RewardTrack, MissedDaysAndTheEndOfTheTrack) {
  prefs().setInt("firsttime", 1);
  prefs().setInt("LastClaimedDay", 2);
  // More than six days have passed, yet the track moves from day 2 to day 3: missed days neither
  // skip rewards nor start the track over.
  prefs().setString("LastClaimedDate", "3/1/2024 10:00:00 AM");
  open();
  EXPECT_EQ(reward().currentDay, 3);
  // Index 6 is the end of the track. It stays the current day after its claim, so a further claim
  // pays nothing and the panel has no reason to open.
  prefs().setInt("LastClaimedDay", 6);
  prefs().setInt("DayClaimed_6", 1);
  restart();
  open();
  EXPECT_EQ(reward().currentDay, 6);
  const int credit = prefs().getInt("Credit");
  reward().ClaimReward();
  EXPECT_EQ(prefs().getInt("Credit"), credit);
  seconds(2.5);
  EXPECT_FALSE(panel.panel->shownSelf());
}

TEST_F(RewardTrack, AClaimInTheFutureCountsAsNow) {
  prefs().setInt("firsttime", 1);
  prefs().setInt("LastClaimedDay", 0);
  prefs().setInt("DayClaimed_0", 1);
  // This is two days ahead of the fixture's clock. Left as stored, it would hold day 1 back until
  // 10 March, so opening replaces it with the present time, and 24 hours from then day 1 is open.
  prefs().setString("LastClaimedDate", "3/9/2024 10:00:00 AM");  // the clock was set back
  open();
  EXPECT_EQ(reward().currentDay, 0);
  EXPECT_EQ(prefs().getString("LastClaimedDate"), "3/7/2024 12:00:00 PM");
  at("2024-03-08T12:00:00+01:00");
  EXPECT_EQ(reward().GetCurrentDay(), 1);
}

class Statistics : public MissionsFixture {
 protected:
  Statistics() { install(); }
  void install() {
    // The engine takes ownership of the service, so the raw pointer is taken before the move and
    // is used only to script answers and read the requests.
    auto web = std::make_unique<ScriptedWebRequests>(engine->mainThread());
    requests = web.get();
    engine->services().install<WebRequests>(std::move(web));
  }
  void answer(int status, std::string body, std::string error = {}) {
    requests->answer(timeServiceUrl(engine->settings()),
                     {status, std::move(body), std::move(error)});
  }
  void open() {
    load([this](Scene& s, SceneObject& root) { panel = buildStatisticsPanel(s, root); });
    step(3);
  }
  // The restarted engine needs a scripted service of its own, and requests must point to it before
  // the next answer() call.
  void again() {
    restart();
    install();
  }
  std::string text(const Ref<TextLabel>& l) { return l->text; }

  ScriptedWebRequests* requests = nullptr;
  StatisticsPanel panel;
};

TEST_F(Statistics, DaysCountFromTheServiceDate) {
  prefs().setInt("Bought Items", 4);
  // The service's year differs from the clock's 2024, so the stored first day shows which of the
  // two was used. The time of day is dropped, as the logged midnight shows.
  answer(200, R"({"year":2025,"month":3,"day":1,"dateTime":"2025-03-01T18:04:05.1234567"})");
  open();
  ASSERT_EQ(requests->requests().size(), 1u);
  EXPECT_GE(requests->requests()[0].timeoutSeconds, 10);
  EXPECT_LE(requests->requests()[0].timeoutSeconds, 15);
  EXPECT_EQ(prefs().getString("FirstLoginDate"), "2025-03-01");
  EXPECT_EQ(prefs().getInt("DaysInGame"), 1);
  EXPECT_EQ(prefs().getInt("Bought Items"), 4);  // kept
  EXPECT_TRUE(logs->contains("Parsed Server Date: 3/1/2025 12:00:00 AM"));
  again();
  // Days are counted by date with the first included: 1 March to 3 March gives 3, although the
  // last of them is one second old.
  answer(200, R"({"dateTime":"2025-03-03T00:00:01Z"})");
  open();
  EXPECT_EQ(prefs().getInt("DaysInGame"), 3);
  EXPECT_EQ(text(panel.counter->daysText), "Days in Game: 3");
  EXPECT_EQ(text(panel.counter->startDateText), "Playing since: 2025-03-01");
  again();
  // The difference would be negative here, and the count is held at 1.
  answer(200, R"({"dateTime":"2025-02-20T00:00:00Z"})");  // before the first day
  open();
  EXPECT_EQ(prefs().getInt("DaysInGame"), 1);
}

TEST_F(Statistics, BadAnswersUseTheLocalDate) {
  struct Case {
    int status;
    const char* body;
    const char* error;
    const char* logged;
  };
  // JSON without a usable dateTime is logged with the same line as text that is not JSON at all,
  // and a failed request passes on the service's own error text.
  const Case cases[] = {
      {200, "", "", "Empty API response."},
      {200, "{}", "", "Invalid JSON format."},
      {200, "<html>garbage", "", "Invalid JSON format."},
      {200, R"({"dateTime":""})", "", "Invalid JSON format."},
      {0, "", "could not reach the host", "Failed to fetch time: could not reach the host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Without this, a later case would find the date stored by an earlier one and pass without
    // using the fallback.
    prefs().deleteAll();
    answer(c.status, c.body, c.error);
    open();
    EXPECT_TRUE(logs->contains(LogLevel::Error, c.logged));
    EXPECT_EQ(prefs().getString("FirstLoginDate"), "2024-03-07");
    EXPECT_EQ(prefs().getInt("DaysInGame"), 1);
    again();
  }
}

// A service that never calls back.
class SilentWeb final : public WebRequests {
 public:
  // Drops the callback, so only a time limit kept by the caller can end the wait.
  void get(const WebRequest&, Done) override {}
};

TEST_F(Statistics, NoAnswerTimesOut) {
  engine->services().install<WebRequests>(std::make_unique<SilentWeb>());
  open();
  // 120 frames of 0.1 s make 12 s, during which nothing may be stored because an answer could
  // still come. The two seconds after that let the limit pass and the local date take over.
  step(12 * 10, 0.1);
  EXPECT_FALSE(prefs().hasKey("FirstLoginDate"));
  step(2 * 10, 0.1);
  EXPECT_TRUE(logs->contains(LogLevel::Error, "Failed to fetch time: no answer within 12 s"));
  EXPECT_EQ(prefs().getString("FirstLoginDate"), "2024-03-07");
}

TEST_F(Statistics, AnUnreadableFirstDayIsKept) {
  prefs().setString("FirstLoginDate", "someday");
  prefs().setInt("DaysInGame", 9);
  answer(200, R"({"dateTime":"2025-03-03T00:00:01Z"})");
  open();
  EXPECT_TRUE(logs->contains(LogLevel::Error, "Unreadable FirstLoginDate"));
  // The stored text is left alone and the day count stays at 9, because writing today's date over
  // it would lose the first day for good.
  EXPECT_EQ(prefs().getString("FirstLoginDate"), "someday");
  EXPECT_EQ(prefs().getInt("DaysInGame"), 9);
}

TEST_F(Statistics, RanksAndPurchases) {
  answer(200, R"({"dateTime":"2025-03-03T00:00:01Z"})");
  open();
  const std::pair<int, const char*> ranks[] = {
      {0, "Not ranked yet"}, {1, "Top Rank: #1 🏆"}, {7, "Top Rank: #7"}};
  for (auto [rank, shown] : ranks) {
    // Writing the preference does not touch the label, so UpdateUI() must follow. Rank 0 stands
    // for having no rank.
    prefs().setInt("TopRankPosition", rank);
    panel.counter->UpdateUI();
    EXPECT_EQ(text(panel.counter->topRankText), shown);
  }
  prefs().setInt("TopRankPosition", 3);
  // A smaller number is a better rank: 5 does not replace 3, but it does replace 9.
  DayInGameCounter::UpdateTopRank(*engine, 5);
  EXPECT_EQ(prefs().getInt("TopRankPosition"), 3);
  prefs().setInt("TopRankPosition", 9);
  DayInGameCounter::UpdateTopRank(*engine, 5);
  EXPECT_EQ(prefs().getInt("TopRankPosition"), 5);
  // One more purchase would overflow, so the count stays at its maximum.
  prefs().setInt("Bought Items", INT_MAX);
  DayInGameCounter::IncrementPurchaseCount(*engine);
  EXPECT_EQ(prefs().getInt("Bought Items"), INT_MAX);
  // A label that is not assigned costs an error line naming it, and the update neither stops the
  // program nor spoils the days label.
  panel.counter->totalSpinsText.reset();
  panel.counter->UpdateUI();
  EXPECT_TRUE(logs->contains(LogLevel::Error, "totalSpinsText is NOT assigned in Inspector!"));
  EXPECT_EQ(text(panel.counter->daysText), "Days in Game: 1");
}

TEST_F(Statistics, TheClockCheckWarnsBeyondFiveMinutes) {
  struct Case {
    const char* service;  // empty: no answer
    bool warned;
  };
  // The device stands at 2024-03-07 11:00 UTC.
  const Case cases[] = {{R"({"dateTime":"2024-03-07T11:04:00Z"})", false},
                        {R"({"dateTime":"2024-03-07T10:54:00Z"})", true},
                        {R"({"dateTime":"2024-03-07T11:06:00Z"})", true},
                        {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    // For the empty case nothing is scripted, and the service installed by again() holds no answer
    // left over from the case before.
    if (*c.service) answer(200, c.service);
    ClockCheck* check = nullptr;
    load([&check](Scene& s, SceneObject& root) { check = &buildClockCheckPanel(s, root); });
    step(3);
    EXPECT_EQ(check->panel->shownSelf(), c.warned);
    again();
  }
}

}  // namespace
}  // namespace lumora::testing
