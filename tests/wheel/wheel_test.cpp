/*
 * Drives the wheel panel through engine frames, from the press on the spin button to the prize in
 * the preference store. Time has two independent sources: step() turns the wheel by frames of a
 * sixtieth of a second, while the hour between free spins follows a fake clock that a test
 * advances by hand. The outcome is chosen by seeding the engine's generator before the press. A
 * restart keeps the data folder and the clock's time, and so shows what was saved.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "lobby/lobby_manager.h"
#include "tests/support/temp_dir.h"
#include "wheel/fortune_wheel.h"
#include "wheel/fortune_wheel_config.h"
#include "wheel/spin_reminder.h"
#include "wheel/timer_for_spin.h"
#include "wheel/wheel_panel.h"
#include "wheel/wheel_parts.h"

namespace lumora::Tessaly {
namespace {

using namespace std::chrono_literals;

// The lobby's wheel panel on a store file, with a clock that moves only
// when told to; a test may restart the game on the same folder.
class WheelTest : public ::testing::Test {
 protected:
  WheelTest() : dataDir_("lumora-wheel") { start(); }
  ~WheelTest() override { stop(); }
  void start() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    o.dataDir = dataDir_.str();
    engine = std::make_unique<Engine>(o);
    logs = std::make_unique<LogCapture>(engine->log());
    auto clock = std::make_unique<FakeClock>();
    clock->setLocal(2026, 12, 23, 10, 0, 0);
    // Empty on the first start; after stop() it holds the last time, so a restart goes on from
    // there and not from 10:00.
    if (now) clock->set(*now);
    this->clock = clock.get();
    engine->setClock(std::move(clock));
    engine->addSystem(std::make_unique<AudioSystem>(*engine, false));
    engine->buildTable().add(1, "WheelScene", [this](Scene& s) {
      SceneObject& root = ui::fill(s, nullptr, "Canvas");
      FortuneWheel& w = buildWheelPanel(s, root);
      // Read when the scene is built, not when it is registered, so a test can set tune and load
      // WheelScene again to get other prizes.
      if (tune) tune(*w.getComponent<FortuneWheelConfig>());
    });
    engine->buildTable().add(2, "Empty", [](Scene&) {});
    ASSERT_TRUE(engine->loadSceneNow("WheelScene"));
  }
  void stop() {
    // The order matters: the time is read while the engine still exists, and the log capture goes
    // before the engine it was made from. The static instances outlive an engine, so they are
    // cleared for the next start.
    if (engine) now = engine->clock().utcNow();
    logs.reset();
    engine.reset();
    FortuneWheel::_instance.reset();
    FortuneWheelConfig::_instance.reset();
  }
  void restart() {
    stop();
    start();
  }
  // Goes through the canvas because findObject does not give back a hidden object, the behaviour
  // that shown() is built on.
  SceneObject* panel() { return engine->findObject("Canvas")->findChild("WheelPanel"); }
  FortuneWheel& open() {
    panel()->setShown(true);
    step();
    FortuneWheel* w = FortuneWheel::Instance(*engine);
    return *w;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine->frame(1.0 / 60);
  }
  // Presses spin with the generator set so the wheel draws that segment.
  void pressFor(FortuneWheel& w, int target) {
    // Tries seeds on a separate generator and gives the engine the first one whose first draw is
    // the target. This works only while the wheel's draw is the first after the press and uses the
    // same range(0, rewardCount()).
    for (std::uint32_t seed = 0; seed < 10000; ++seed) {
      Random r(seed);
      if (r.range(0, w.rewardCount()) != target) continue;
      engine->random().seed(seed);
      w.spinButton->onPress.raise();
      return;
    }
    FAIL() << "no seed draws " << target;
  }
  // Frames until the prize is paid, at most a bound so a stuck wheel fails.
  void runUntilPaid(FortuneWheel& w, double limitSeconds = 12) {
    for (int i = 0; i < limitSeconds * 60 && w.spinning; ++i) step();
    ASSERT_FALSE(w.spinning) << "the wheel never paid";
  }
  int credit() { return engine->prefs().getInt("Credit", 0); }
  std::string label(const char* name) {
    SceneObject* o = engine->findObject(name);
    return o ? o->getComponent<TextLabel>()->text : "<none>";
  }
  bool shown(const char* name) { return engine->findObject(name) != nullptr; }
  int durableInt(const std::string& key) {
    // Opens a second store on the same file, so the value comes from disk and not from the running
    // engine's memory.
    Logger quiet;
    quiet.setThreshold(LogLevel::Off);
    return PrefStore(engine->prefs().path(), quiet).getInt(key, 0);
  }

  testing::TempDir dataDir_;
  std::optional<SystemTime> now;
  std::function<void(FortuneWheelConfig&)> tune;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LogCapture> logs;
  FakeClock* clock = nullptr;
};

TEST_F(WheelTest, ThePrizeIsTheSegmentThePointerStandsOn) {
  FortuneWheel& w = open();
  ASSERT_EQ(w.rewardCount(), 12);
  struct Case {
    float angle;
    int segment;
    bool byContact;  // far enough from an edge for the pointer to touch one segment only
  };
  // Twelve segments are 30 degrees wide and centred on multiples of 30, which makes the expected
  // segment (angle + 15) / 30 within one turn: 200 gives 215 / 30, segment 7; -400 is the same as
  // 320, and 335 / 30 gives 11; 350 is past the last edge at 345 and is 0 again.
  const std::vector<Case> cases = {
      {0, 0, true},       {10, 0, true},     {20, 1, true},     {150, 5, true},
      {200, 7, true},     {350, 0, true},    {1230, 5, true},   {-30, 11, true},
      {-400, 11, true},   {14.9f, 0, false}, {15.1f, 1, false}, {344.9f, 11, false},
      {359.9f, 0, false}, {720, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(w.segmentAt(c.angle), c.segment);
    if (!c.byContact) continue;
    w.wheelToRotate->transform().setLocalRotation({0, 0, c.angle});
    step(3);
    EXPECT_EQ(w.SelectedReward(), c.segment);
  }
}

TEST_F(WheelTest, ASpinTurnsTo1230AndTheNextOneRunsForwardFromThere) {
  engine->prefs().setInt("Credit", 1500);
  FortuneWheel& w = open();
  EXPECT_EQ(label("TimerText"), "SPIN");
  EXPECT_TRUE(shown("SpinButton"));
  EXPECT_TRUE(shown("WheelLights"));

  pressFor(w, 5);
  // Six seconds and two frames in, the turning is over and the prize text is up, but the payment
  // is still to come.
  step(6 * 60 + 2);
  // Three whole turns and 5 segments of 30 degrees: 1080 + 150.
  EXPECT_FLOAT_EQ(w.angle(), 1230);
  EXPECT_EQ(w.SelectedReward(), 5);
  EXPECT_EQ(label("SelectedText"), "5,000");
  EXPECT_TRUE(shown("WinParticles"));
  runUntilPaid(w);
  EXPECT_EQ(credit(), 6500);
  EXPECT_EQ(label("CoinsText"), "6,500");
  EXPECT_EQ(label("SelectedText"), "");
  step();
  EXPECT_EQ(label("TimerText"), "1:00:00");
  EXPECT_FALSE(shown("SpinButton"));
  EXPECT_TRUE(shown("WheelGrey"));

  clock->advance(1h);
  step();
  ASSERT_TRUE(shown("SpinButton"));
  pressFor(w, 2);
  // Another screen pays into the balance while the wheel turns.
  engine->prefs().setInt("Credit", 1500);
  std::vector<float> angles;
  for (int i = 0; i < 12 * 60 && w.spinning; ++i) {
    angles.push_back(w.angle());
    step();
  }
  ASSERT_FALSE(w.spinning);
  ASSERT_FALSE(angles.empty());
  // 1230 is 150 within one turn, so the second spin starts from there instead of jumping back to
  // zero; it ends at 1080 + 2 * 30 = 1140.
  EXPECT_GE(angles.front(), 150);
  for (std::size_t i = 1; i < angles.size(); ++i) ASSERT_GE(angles[i], angles[i - 1]) << i;
  EXPECT_FLOAT_EQ(w.angle(), 1140);
  EXPECT_EQ(w.segmentAt(w.angle()), 2);
  // 1500 + 250: the prize is added to the balance found at the time of payment, so the amount set
  // during the turn is kept and not overwritten.
  EXPECT_EQ(credit(), 1750);
  EXPECT_EQ(label("CoinsText"), "1,750");
}

TEST_F(WheelTest, ThePrizeSaturatesAtTheTopOfTheIntRange) {
  FortuneWheel& w = open();
  struct Case {
    int credit;
    int expected;  // after segment 2's 250 coins
  };
  // Adding 250 would pass the limit by 150 in the first case and reach it exactly in the second;
  // INT_MAX - 251 is the largest balance that stays below it.
  for (const Case& c : std::vector<Case>{{INT_MAX - 100, INT_MAX},
                                         {INT_MAX - 250, INT_MAX},
                                         {INT_MAX, INT_MAX},
                                         {INT_MAX - 251, INT_MAX - 1}}) {
    SCOPED_TRACE(c.credit);
    engine->prefs().setInt("Credit", c.credit);
    // Makes the spin free again without waiting out the hour; the frame after it lets the panel
    // take notice.
    engine->prefs().setInt("First_Spin", 0);
    step();
    pressFor(w, 2);
    runUntilPaid(w);
    EXPECT_EQ(credit(), c.expected);
    EXPECT_EQ(durableInt("Credit"), c.expected);
  }
}

TEST_F(WheelTest, HidingTheWheelMidSpinPaysButItCannotBeClosedWhileItTurns) {
  engine->prefs().setInt("Credit", 100);
  FortuneWheel& w = open();
  pressFor(w, 5);
  step(60);
  ASSERT_TRUE(w.spinning);
  w.closeButton->onPress.raise();
  engine->input().pressKey(Key::Escape);
  step();
  EXPECT_TRUE(shown("WheelPanel"));
  EXPECT_FALSE(w.closeButton->interactable);
  EXPECT_EQ(credit(), 100);

  // Hiding pays at once: no frame runs between this call and the checks, and the prize is already
  // on disk.
  panel()->setShown(false);
  EXPECT_FALSE(w.spinning);
  EXPECT_EQ(credit(), 5100);
  EXPECT_EQ(durableInt("Credit"), 5100);
  EXPECT_TRUE(logs->contains("Fortune wheel prize: 5000 coins from segment 5"));

  open();
  EXPECT_FLOAT_EQ(w.angle(), 1230);
  EXPECT_EQ(label("TimerText"), "1:00:00");
  EXPECT_FALSE(shown("SpinButton"));
  engine->input().pressKey(Key::Escape);
  step();
  EXPECT_FALSE(shown("WheelPanel"));

  // Leaving the scene mid-spin pays too.
  engine->prefs().setInt("First_Spin", 0);
  FortuneWheel& again = open();
  pressFor(again, 2);
  step(30);
  ASSERT_TRUE(engine->loadScene("Empty"));
  step();
  EXPECT_EQ(credit(), 5350);
  EXPECT_EQ(durableInt("Credit"), 5350);
}

TEST_F(WheelTest, AQuitRightAfterThePrizeCountsTheHourFromThePrize) {
  FortuneWheel& w = open();
  pressFor(w, 0);
  // The clock does not follow the frames, so it is moved by hand after the press. A stored time of
  // 10:00:08 then shows that the hour counts from the payment, not from the press at 10:00:00.
  clock->advance(8s);  // the moment the prize is paid
  runUntilPaid(w);
  EXPECT_EQ(credit(), 500);
  restart();  // no pause, no further frame

  EXPECT_EQ(engine->prefs().getString("TIMER_KEY"), "12/23/2026 10:00:08 AM");
  clock->advance(30min);
  open();
  EXPECT_EQ(label("TimerText"), "0:30:00");
  EXPECT_FALSE(shown("SpinButton"));
  EXPECT_TRUE(shown("WheelGrey"));
  EXPECT_GT(TimerForSpin::untilFreeSpin(*engine), 1799s);

  clock->advance(30min);
  step();
  EXPECT_EQ(label("TimerText"), "SPIN");
  EXPECT_TRUE(shown("SpinButton"));
  EXPECT_TRUE(shown("HandT"));
  EXPECT_EQ(TimerForSpin::untilFreeSpin(*engine).count(), 0);
}

TEST_F(WheelTest, ASpinNeedsTheFreeSpinAndPrizesToTurnFor) {
  // Ten minutes after the last spin.
  engine->prefs().setInt("First_Spin", 1);
  engine->prefs().setString("TIMER_KEY", "12/23/2026 9:50:00 AM");
  engine->prefs().setInt("Credit", 10);
  FortuneWheel& w = open();
  EXPECT_EQ(label("TimerText"), "0:50:00");
  // Called directly, since the button is not shown during the wait; the ten seconds of frames that
  // follow give a wrongly started spin time to show itself.
  w.onClickSpinNow();
  step(10 * 60);
  EXPECT_FALSE(w.spinning);
  EXPECT_FLOAT_EQ(w.angle(), 0);
  EXPECT_EQ(credit(), 10);

  // A text that does not read as a moment leaves the wheel free.
  engine->prefs().setString("TIMER_KEY", "yesterday");
  panel()->setShown(false);
  open();
  EXPECT_EQ(label("TimerText"), "SPIN");

  tune = [](FortuneWheelConfig& c) { c.prizes.clear(); };
  ASSERT_TRUE(engine->loadSceneNow("WheelScene"));
  // Loading the scene again replaced the panel, so the wheel is fetched anew; w belongs to the
  // earlier scene and must not be used from here on.
  FortuneWheel& none = open();
  EXPECT_TRUE(logs->contains(LogLevel::Error, "no prizes"));
  none.onClickSpinNow();
  step(10 * 60);
  EXPECT_FALSE(none.spinning);
  EXPECT_EQ(credit(), 10);

  tune = [](FortuneWheelConfig& c) { c.prizes = {1, 2, 3, 4, 5, 6, 7, 8}; };
  ASSERT_TRUE(engine->loadSceneNow("WheelScene"));
  FortuneWheel& eight = open();
  EXPECT_FLOAT_EQ(eight.anglePerReward, 45);
  EXPECT_TRUE(shown("Segment7"));
  EXPECT_FALSE(shown("Segment8"));
  // Segment numbers start at zero, so segment 6 holds the seventh prize, 7 coins, and 10 + 7
  // leaves 17.
  pressFor(eight, 6);
  runUntilPaid(eight);
  EXPECT_TRUE(logs->contains("Fortune wheel prize: 7 coins from segment 6"));
  EXPECT_EQ(credit(), 17);
}

TEST_F(WheelTest, PegsTickThroughFivePlayers) {
  FortuneWheel& w = open();
  int mostPlaying = 0;
  pressFor(w, 7);
  for (int i = 0; i < 10 * 60 && w.spinning; ++i) {
    step();
    int playing = 0;
    for (const auto& p : w.audSource) playing += p->isPlaying() ? 1 : 0;
    mostPlaying = std::max(mostPlaying, playing);
  }
  EXPECT_GT(mostPlaying, 0) << "no peg ticked";
  EXPECT_TRUE(logs->contains("no notification manager"));

  // No frame runs between the six ticks, so none can finish; the sixth has to make do with the
  // players there are.
  for (int i = 0; i < 6; ++i) w.PlayHitClip();
  int playing = 0;
  for (const auto& p : w.audSource) playing += p->isPlaying() ? 1 : 0;
  EXPECT_EQ(playing, FortuneWheel::kTickPlayers);
}

// A stand-in for the notification manager: what the wheel asks of it.
class FakeManager : public Component {
 public:
  static inline Ref<FakeManager> Instance;
  std::vector<std::string> calls;
  void CancelAllNotifications() { calls.push_back("cancel"); }
  void ScheduleSpinReadyNotification(int minutes) {
    calls.push_back("schedule " + std::to_string(minutes));
  }
};

TEST_F(WheelTest, TheReminderCancelsWhatWasShownThenAsksForTheNextHour) {
  SceneObject& o = engine->createObject("Notifications");
  FakeManager& manager = o.addComponent<FakeManager>();
  FakeManager::Instance = &manager;
  EXPECT_TRUE(remindThrough<FakeManager>(kReminderMinutes));
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"cancel", "schedule 60"}));
  o.destroy();
  EXPECT_FALSE(remindThrough<FakeManager>(kReminderMinutes));
  step();
  EXPECT_FALSE(remindThrough<FakeManager>(kReminderMinutes));
  // The reference is static and would otherwise outlast this test's engine.
  FakeManager::Instance.reset();
}

}  // namespace
}  // namespace lumora::Tessaly
