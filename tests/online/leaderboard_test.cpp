// The two monthly boards on a scripted backend: rows, medals, flags, the
// player's row, badges, the spin count reconciliation and the countdown.
#include <climits>

#include "engine/pref_store.h"
#include "lobby/lobby_manager.h"
#include "missions/spin_data_manager.h"
#include "online/leaderboard.h"
#include "online/leaderboard_reset_timer.h"
#include "online/leaderboard_top_spinners.h"
#include "online/spin_reconcile.h"
#include "platform/services/scripted_picture_downloads.h"
#include "scenes/leaderboard_scenes.h"
#include "tests/online/online_fixture.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;
namespace ch = std::chrono;

// An empty country leaves the list of locations empty, which is a different case from a country
// code without a flag. The name goes into both the entry and its profile.
LeaderboardEntry entry(std::string id, std::string name, int position, int value,
                       std::string country = "") {
  LeaderboardEntry e{std::move(id), name, position, value, {name, {}}};
  if (!country.empty()) e.profile.locations.push_back({country});
  return e;
}

// Both board scenes run here on a scripted backend and scripted pictures, with the player logged
// in and holding 5000 coins. Tests fill backend->boards first, then call open() and read the built
// rows back through the helpers. The coin balance and the spin counter are static and outlive the
// engine of one test, so the destructor puts them back.
class LeaderboardTest : public testing::OnlineTest {
 protected:
  LeaderboardTest() {
    engine.buildTable().add(kLeaderboardIndex, "Leaderboard", buildLeaderboardScene);
    engine.buildTable().add(kLeaderboardSpinIndex, "LeaderboardSpin", buildLeaderboardSpinScene);
    // The services own the object; pictures only borrows it, to script answers and read the
    // requests.
    pictures = &engine.services().install<PictureDownloads>(
        std::make_unique<ScriptedPictureDownloads>(engine.mainThread()));
    backend->loggedIn = true;
    BackendController::HasLogedIn = true;
    LobbyManager::PlayerCoins = 5000;
  }
  ~LeaderboardTest() override {
    LobbyManager::PlayerCoins = 0;
    SpinDataManager::Instance.reset();
  }

  // The day's spin counter, kept across scenes as the game's is.
  SpinDataManager& spinCounter(int count) {
    auto& counter = engine.createObject("SpinDataManager").addComponent<SpinDataManager>();
    counter.SetLeaderboardSpinCount(count);
    return counter;
  }

  // Loading alone doesn't fill the list. The frames after it let the backend's answers arrive one
  // after another and the rows be built from them.
  void open(const char* scene) {
    engine.loadSceneNow(scene);
    frames(4);
  }
  // Looks the board up by the base type, so the same helper works in the coin scene and in the
  // spin scene. A scene without a board must not be asked.
  LeaderboardRows& board() { return *engine.findComponent<LeaderboardRows>(); }
  std::vector<SceneObject*> rows() {
    std::vector<SceneObject*> out;
    // Rows destroyed by a rebuild can still be among the children, and counting them would mix the
    // old list with the new one.
    for (const auto& r : board().rowParent->object().children())
      if (!r->isDestroyed()) out.push_back(r.get());
    return out;
  }
  static std::string rowText(SceneObject* row, const char* name) {
    return row->findChild(name)->getComponent<TextLabel>()->text;
  }
  static bool medalShown(SceneObject* row, int medal) {
    return row->findChild("Medal" + std::to_string(medal))->shownSelf();
  }
  static std::string flag(SceneObject* row) {
    return row->findChild("Flag")->getComponent<Image>()->sprite;
  }

  ScriptedPictureDownloads* pictures = nullptr;
};

TEST_F(LeaderboardTest, RowsShowRankNameCoinsMedalsAndThePlayer) {
  // A stale rank from an earlier visit, which the opening must replace with the rank found on the
  // board.
  engine.prefs().setInt("TopRankPosition", 7);
  // Positions count from 0 and ranks from 1, so Mia at position 1 is shown as 2. Five entries give
  // four rows, because the third has no name.
  backend->boards["CoinsRanking"] = {entry("P-A", "Ann", 0, 1234567, "de"),
                                     entry("P-ME", "Mia", 1, 5000, "US"), entry("P-C", "", 2, 400),
                                     entry("P-D", "Dan", 3, 300, "ZZ"), entry("P-E", "Eve", 4, 20)};
  open("Leaderboard");
  auto r = rows();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(rowText(r[0], "Rank"), " 1");
  EXPECT_EQ(rowText(r[0], "Name"), "Ann");
  EXPECT_EQ(rowText(r[0], "Value"), "1,234,567 ");
  EXPECT_EQ(rowText(r[1], "Rank"), " 2");
  // The nameless third place is left out; the fourth keeps its own rank.
  EXPECT_EQ(rowText(r[2], "Rank"), " 4");
  // Medals follow the rank and not the place in the list: the third row shown has rank 4 and gets
  // none, although it is third on the screen.
  for (int medal = 1; medal <= 3; ++medal) {
    EXPECT_EQ(medalShown(r[0], medal), medal == 1);
    EXPECT_EQ(medalShown(r[1], medal), medal == 2);
    EXPECT_FALSE(medalShown(r[2], medal));
  }
  // The country code is lowered to find the flag file, so "de" and "US" both resolve. An unknown
  // code and a missing location end at the same default picture.
  EXPECT_EQ(flag(r[0]), "online/flags/de.svg");
  EXPECT_EQ(flag(r[1]), "online/flags/us.svg");
  EXPECT_EQ(flag(r[2]), "online/flags/default.svg");  // unknown country
  EXPECT_EQ(flag(r[3]), "online/flags/default.svg");  // no location

  EXPECT_EQ(board().playerRow.get(), r[1]);
  EXPECT_EQ(r[1]->findChild("Name")->getComponent<TextLabel>()->color, (Color{0, 1, 0, 1}));
  EXPECT_EQ(r[1]->getComponent<Image>()->color, (Color{0.9f, 0.9f, 0.9f, 1}));
  EXPECT_NE(r[0]->findChild("Name")->getComponent<TextLabel>()->color, (Color{0, 1, 0, 1}));
  // Position 1 on the board is stored as rank 2, over the 7 set at the start.
  EXPECT_EQ(engine.prefs().getInt("TopRankPosition"), 2);
  // The opening submission, then the row's own check finds nothing new.
  ASSERT_EQ(backend->submitted.size(), 1u);
  EXPECT_EQ(backend->submitted[0].value, 5000);
  // The player's row holds 5000, the same value that was just submitted, so the check made from
  // the row sends nothing more.
  EXPECT_TRUE(capture.contains("Coin value hasn't changed. Skipping leaderboard update."));

  // A second opening with the same balance submits again: a new screen.
  open("Leaderboard");
  EXPECT_EQ(backend->submitted.size(), 2u);
  EXPECT_EQ(engine.prefs().getInt("TopRankPosition"), 2);
}

// There are 101 entries and the player has position 100, which is rank 101 and one past the last
// row. Without a player's row no rank is stored and the list stays at its top, where the scroll
// position is 1.
TEST_F(LeaderboardTest, APlayerBelowTheHundredGetsNoRowAndNoRank) {
  for (int i = 0; i < 101; ++i)
    backend->boards["CoinsRanking"].push_back(
        entry(i == 100 ? "P-ME" : "P" + std::to_string(i), "N" + std::to_string(i), i, 1000 - i));
  open("Leaderboard");
  EXPECT_EQ(rows().size(), 100u);
  EXPECT_FALSE(board().playerRow);
  EXPECT_FALSE(engine.prefs().hasKey("TopRankPosition"));
  EXPECT_EQ(board().scrollRect->verticalNormalizedPosition(), 1);
}

// Position 60 of 100 lies far enough from both ends that the view has to scroll, yet can't end at
// either limit.
TEST_F(LeaderboardTest, ThePlayersRowIsScrolledIntoView) {
  for (int i = 0; i < 100; ++i)
    backend->boards["CoinsRanking"].push_back(
        entry(i == 60 ? "P-ME" : "P" + std::to_string(i), "N" + std::to_string(i), i, 1000 - i));
  open("Leaderboard");
  ASSERT_TRUE(board().playerRow);
  ScrollView& view = *board().scrollRect;
  float viewH = view.object().getComponent<UiRect>()->computedSize().y;
  float offset = board().rowParent->object().transform().localPosition().y;
  // Row positions grow downwards as negative y, and scrolling moves the content up by a positive
  // offset. A row at y -600 with the content moved by 400 has its top 200 below the top of the
  // view.
  float top = -board().playerRow->transform().localPosition().y - offset;
  float rowH = board().playerRow->getComponent<UiRect>()->size.y;
  EXPECT_GE(top, 0);
  // Checks the lower edge too, since a row whose top is in view could still be cut off at the
  // bottom.
  EXPECT_LE(top + rowH, viewH);
  EXPECT_LT(view.verticalNormalizedPosition(), 1);
  EXPECT_GT(view.verticalNormalizedPosition(), 0);
}

// Two ways to end without rows: logged out, no request is sent at all; logged in with a refused
// submission, the list is never asked for, because that request only follows a successful update.
TEST_F(LeaderboardTest, LoggedOutOrFailingTheScreenShowsNoList) {
  BackendController::HasLogedIn = false;
  open("Leaderboard");
  EXPECT_EQ(board().messageText->text, "You must be logged in!");
  EXPECT_EQ(backend->count("updateStatistics") + backend->count("getLeaderboard"), 0);

  BackendController::HasLogedIn = true;
  backend->boards["CoinsRanking"] = {entry("P-A", "Ann", 0, 10)};
  // The log line carries the last field, the details, and not the sentence before it.
  backend->failing["updateStatistics"] = {401, "unauthorized", "Please log in.", "no session"};
  open("Leaderboard");
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Update failed: no session"));
  EXPECT_EQ(backend->count("getLeaderboard"), 0);
  EXPECT_TRUE(rows().empty());
}

TEST_F(LeaderboardTest, ARowTemplateWithoutItsWidgetsIsSkippedWithAnError) {
  backend->boards["CoinsRanking"] = {entry("P-A", "Ann", 0, 10), entry("P-B", "Bo", 1, 5)};
  // Loads the scene without open(), because the template has to be swapped before the first frames
  // build the rows.
  engine.loadSceneNow("Leaderboard");
  auto bare = std::make_shared<Template>();
  bare->name = "BareRow";
  // The label sits on the row itself and there are no named children, so the lookup of the rank,
  // name and picture widgets finds nothing.
  bare->build = [](SceneObject& row) {
    row.addComponent<UiRect>();
    row.addComponent<TextLabel>();
  };
  engine.findComponent<Leaderboard>()->rowTemplate = bare;
  frames(4);
  // A row that can't be filled must not stay behind in the list as an empty line.
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(
      capture.contains(LogLevel::Error, "Leaderboard row template lacks its labels or images"));
}

// Ann has a picture and the plain value "true", which shows the built-in buyer mark without a
// download. Bo has a file address, which is refused, and a picture that fails. Cy has no badge
// data at all.
TEST_F(LeaderboardTest, BadgesLoadIntoTheirOwnRows) {
  backend->boards["CoinsRanking"] = {entry("P-A", "Ann", 0, 30), entry("P-B", "Bo", 1, 20),
                                     entry("P-C", "Cy", 2, 10)};
  backend->playerData["P-A"] = {{"PlayerBadge", {"https://pics.example/ann.png", true, ""}},
                                {"PurchasedBadge", {"true", true, ""}}};
  backend->playerData["P-B"] = {{"PlayerBadge", {"file:///etc/passwd", true, ""}},
                                {"PurchasedBadge", {"https://pics.example/gone.png", true, ""}}};
  pictures->answer("https://pics.example/ann.png", {"cache/ann.png", 32, 32});
  pictures->fail("https://pics.example/gone.png", "HTTP 404");
  open("Leaderboard");
  // The pictures are asked for only once the rows exist, so their answers need frames beyond those
  // of open().
  frames(4);
  auto r = rows();
  ASSERT_EQ(r.size(), 3u);
  auto image = [](SceneObject* row, const char* name) {
    return row->findChild(name)->getComponent<Image>();
  };
  EXPECT_EQ(image(r[0], "PlayerBadge")->sprite, "cache/ann.png");
  EXPECT_EQ(image(r[0], "PlayerBadge")->color, Color::white());
  EXPECT_EQ(image(r[0], "PurchasedBadge")->sprite, kBuyerMarkSprite);
  EXPECT_TRUE(image(r[0], "PurchasedBadge")->object().shownSelf());
  EXPECT_EQ(image(r[1], "PlayerBadge")->color.a, 0);
  EXPECT_FALSE(image(r[1], "PurchasedBadge")->object().shownSelf());
  EXPECT_FALSE(image(r[2], "PurchasedBadge")->object().shownSelf());
  // The exact list proves that neither "true" nor the file address reached the download service.
  EXPECT_EQ(pictures->requests(), (std::vector<std::string>{"https://pics.example/ann.png",
                                                            "https://pics.example/gone.png"}));
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Badge load failed: "));
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Purchased badge load failed: HTTP 404"));

  // Rebuilt while the badges are on their way: the old rows' answers end quietly.
  static_cast<Leaderboard&>(board()).GetLeaderboard();
  // One frame is enough to start the first rebuild but leaves its answers open when the second
  // begins, so they come back for rows that are already gone. The list must then hold three rows,
  // not six.
  frames(1);
  static_cast<Leaderboard&>(board()).GetLeaderboard();
  frames(4);
  EXPECT_EQ(rows().size(), 3u);
}

// A higher count on the backend is adopted, and sent again, only if it was reached on the player's
// current local day. A lower one is answered by submitting the local count, and an equal one needs
// nothing. When the moment is unknown, a higher count is treated as not from today.
TEST(SpinReconcileTest, TheBackendsCountIsAdoptedOnlyWhenReachedToday) {
  // The current moment is 10:00 UTC on 14 March, so "now - 1h" falls on the same UTC day and "now
  // - 24h" on the day before.
  SystemTime now = ch::sys_days{ch::year{2025} / 3 / 14} + 10h;
  struct Case {
    const char* name;
    int server;
    std::optional<SystemTime> reachedAt;
    int local;
    // Local time minus UTC; both moments are shifted by it before their days are compared. 23:30
    // UTC on the 13th becomes 00:30 on the 14th with +60 minutes and counts as today, but 22:30 on
    // the 13th with -60 and counts as yesterday.
    ch::minutes offset;
    bool inSync;
    int keep;
    // No value means that nothing may be sent, which differs from sending 0.
    std::optional<int> submit;
  } cases[] = {
      {"higher today", 120, now - 1h, 35, 0min, false, 120, 120},
      {"higher yesterday", 120, now - 24h, 35, 0min, false, 35, std::nullopt},
      {"higher, moment unknown", 120, std::nullopt, 35, 0min, false, 35, std::nullopt},
      {"lower", 20, now - 24h, 35, 0min, false, 35, 35},
      {"equal", 35, std::nullopt, 35, 0min, true, 35, std::nullopt},
      {"no value", 0, std::nullopt, 4, 0min, false, 4, 4},
      // 23:30 UTC yesterday is already today one hour east.
      {"today in local time", 50, ch::sys_days{ch::year{2025} / 3 / 13} + 23h + 30min, 10, 60min,
       false, 50, 50},
      {"yesterday in local time", 50, now - 10h - 30min, 10, -60min, false, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    SpinReconcile r = reconcileSpinCounts(c.server, c.reachedAt, c.local, now, c.offset);
    EXPECT_EQ(r.inSync, c.inSync) << c.name;
    EXPECT_EQ(r.local, c.keep) << c.name;
    EXPECT_EQ(r.submit, c.submit) << c.name;
  }
}

// Opens the board three times with 35 local spins, against 20, 35 and 120 on the backend. Only the
// first opening submits.
TEST_F(LeaderboardTest, TheSpinBoardReconcilesThenLists) {
  SpinDataManager& spins = spinCounter(35);
  backend->statistics = {{"TopSpinners", 20}};
  backend->boards["TopSpinners"] = {entry("P-B", "Bo", 0, 90), entry("P-ME", "Mia", 1, 35, "fr")};
  open("LeaderboardSpin");
  EXPECT_EQ(spins.SpinCount, 35);
  EXPECT_EQ(engine.prefs().getInt("TotalSpins"), 35);
  ASSERT_EQ(backend->submitted.size(), 1u);
  EXPECT_EQ(backend->submitted[0].name, "TopSpinners");
  EXPECT_EQ(backend->submitted[0].value, 35);
  // The opening that submits makes three list requests; the one already in sync, further down,
  // makes two.
  EXPECT_EQ(backend->count("getLeaderboard"), 3);
  EXPECT_TRUE(capture.contains("Leaderboard spin count updated successfully."));
  auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(board().playerRow.get(), r[1]);
  EXPECT_EQ(rowText(r[0], "Value"), "90 ");
  // Only the coin board stores the player's rank; the spin board must leave that setting alone.
  EXPECT_FALSE(engine.prefs().hasKey("TopRankPosition"));

  // Empties the record of calls so that the counts below belong to the next opening alone.
  backend->calls.clear();
  backend->statistics = {{"TopSpinners", 35}};
  open("LeaderboardSpin");
  EXPECT_TRUE(capture.contains("Leaderboard spin counts are already in sync. No update needed."));
  EXPECT_EQ(backend->count("updateStatistics"), 0);
  EXPECT_EQ(backend->count("getLeaderboard"), 2);

  // The backend's best day may be an earlier one: today's count stays.
  backend->statistics = {{"TopSpinners", 120}};
  open("LeaderboardSpin");
  EXPECT_EQ(spins.SpinCount, 35);
  EXPECT_EQ(backend->count("updateStatistics"), 0);
}

// No spinCounter() call here, so there is no local count to compare: the step is logged and
// skipped, nothing is submitted, and the list is still fetched.
TEST_F(LeaderboardTest, WithoutASpinCounterTheSpinBoardStillLists) {
  backend->boards["TopSpinners"] = {entry("P-B", "Bo", 0, 90)};
  open("LeaderboardSpin");
  EXPECT_TRUE(capture.contains(LogLevel::Error, "SpinDataManager is not initialized!"));
  EXPECT_EQ(rows().size(), 1u);
  EXPECT_EQ(backend->count("updateStatistics"), 0);
}

TEST(ResetCountdownTest, NextMonthAndTexts) {
  auto at = [](int y, unsigned m, unsigned d, int h) {
    return SystemTime{ch::sys_days{ch::year{y} / m / d} + ch::hours{h}};
  };
  EXPECT_EQ(firstOfNextMonthUtc(at(2025, 3, 14, 10)), at(2025, 4, 1, 0));
  EXPECT_EQ(firstOfNextMonthUtc(at(2025, 12, 31, 23)), at(2026, 1, 1, 0));
  // The first moment of a month already leads to the next one, 1 April 00:00 to 1 May. Otherwise a
  // reset at that moment would find itself due again.
  EXPECT_EQ(firstOfNextMonthUtc(at(2025, 4, 1, 0)), at(2025, 5, 1, 0));
  // From 14 March 10:00, 17 days lead to 31 March 10:00 and 14 more hours to midnight on 1 April.
  auto left = ch::duration_cast<ch::seconds>(at(2025, 4, 1, 0) - at(2025, 3, 14, 10));
  EXPECT_EQ(countdownText(left), "17d 14h 00m 00s");
  EXPECT_EQ(countdownText(left - 1s), "17d 13h 59m 59s");
  EXPECT_EQ(countdownText(1s), "00d 00h 00m 01s");
  EXPECT_EQ(countdownText(0s), "Resetting...");
}

TEST_F(LeaderboardTest, TheCountdownRunsOnTheBackendsClock) {
  backend->serverTime = ch::sys_days{ch::year{2025} / 3 / 14} + 10h;
  // The device clock stands at 2 January, where a countdown of its own would run to 1 February.
  // The 17 days expected below can only come from the backend's time.
  engine.setClock(std::make_unique<FakeClock>(ch::sys_days{ch::year{2025} / 1 / 2}));
  open("Leaderboard");
  auto& timer = *engine.findComponent<LeaderboardResetTimer>();
  EXPECT_EQ(backend->count("getServerTime"), 1);  // first frame and first sync share it
  EXPECT_TRUE(capture.contains("Server time fetched: 3/14/2025 10:00:00 AM"));
  EXPECT_TRUE(capture.contains("Next leaderboard reset: 4/1/2025 12:00:00 AM"));
  // Compares days and hours only, as the minutes and seconds depend on how many frames have run.
  // It reads 13h because some time has passed since exactly 14 hours were left.
  EXPECT_EQ(timer.timerText->text.substr(0, 8), "17d 13h ");

  // A second before the month ends on the backend, with the device behind.
  backend->serverTime = ch::sys_days{ch::year{2025} / 3 / 31} + 23h + 59min + 59s;
  // Makes the next sync due at once instead of after the usual interval.
  timer.nextSyncTime = 0;
  frames(3);
  // Part of the last second is still left, so the label shows zeros; "Resetting..." is for when
  // nothing remains.
  EXPECT_EQ(timer.timerText->text, "00d 00h 00m 00s");
  backend->serverTime = ch::sys_days{ch::year{2025} / 4 / 1} + 1s;
  backend->calls.clear();
  // Holds the time answer back, so the countdown passes zero while the request is still open and
  // the timer has no new month to count to.
  backend->holdTime = true;
  engine.advance(1.1);
  // Counts the matching lines, since a plain search in the log couldn't tell one trigger from
  // several.
  int triggered = 0;
  for (const LogLine& line : capture.lines())
    triggered += line.text == "Leaderboard reset triggered!";
  EXPECT_EQ(triggered, 1);
  EXPECT_EQ(backend->count("getServerTime"), 1);
  backend->holdTime = false;
  backend->releaseTime();
  frames(2);
  // The new target is worked out from the answer, one second into April, so it is 1 May. That
  // leaves 29 days, 23 hours, 59 minutes and 59 seconds.
  EXPECT_EQ(timer.resetTime, SystemTime{ch::sys_days{ch::year{2025} / 5 / 1}});
  EXPECT_EQ(timer.timerText->text.substr(0, 8), "29d 23h ");

  // A failed time request leaves the label alone.
  backend->failing["getServerTime"] = {0, "network", "No connection.", "connection refused"};
  timer.nextSyncTime = 0;
  frames(2);
  EXPECT_TRUE(capture.contains(LogLevel::Error, "Server time request failed: connection refused"));
}

}  // namespace
}  // namespace lumora
