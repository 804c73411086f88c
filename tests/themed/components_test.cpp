/*
 * Plays the themed slot machines in simulated time and checks the balances, controls, displays and
 * stored preferences they leave behind. A typical test writes preferences, builds a machine with
 * load(), runs a frame, presses spin and lets time run until a condition holds. Balances and bets
 * are static members of SlotGameManager and ZombieGameManager, so they belong to no single machine
 * object, while Credit, TotalSpins and the level keys are read back from the preferences. The
 * tests for the wheel, the box round, the spin counter and the backend report add the objects they
 * need by hand.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/physics/collider.h"
#include "online/backend_controller.h"
#include "platform/backend_system.h"
#include "tests/online/scripted_backend.h"
#include "themed/bonus2_manager.h"
#include "themed/detector.h"
#include "themed/model/stop_model.h"
#include "themed/model/wheel_model.h"
#include "themed/spining_manager.h"
#include "themed/winning_line.h"
#include "themed_fixture.h"

namespace lumora::test {
namespace {

using themed::kReels;
using themed::kRows;

// LUMORA_ASSET_DIR has to be defined by the build as a string literal; the name is given without
// folder or extension.
std::string machineFile(const std::string& name) {
  return std::string(LUMORA_ASSET_DIR) + "/machines/" + name + ".json";
}

// Adds nothing to the fixture; the subclass gives these tests a suite name of their own.
class ThemedReels : public ThemedScene {};

TEST_F(ThemedReels, ASpinEndsWhereTheModelSaysWithShortStepsSlowingDown) {
  load(allSameMachine());
  // The balance has to cover the bet, or the reels would refuse to start.
  SlotGameManager::amountN = 1000;
  SpriteMoving& reel = *parts.reels[0];
  reel.ReelsCount = 20;
  reel.Min = reel.Max = 0;  // set below
  for (int r : {1, 2, 6}) {
    // Max is exclusive, so a range one wide leaves a single outcome: with Min 6 and Max 7 the spin
    // must take 6 steps.
    reel.Min = r;
    reel.Max = r + 1;
    reel.Rotating();
    int frames = 0;
    std::vector<float> waits;
    // The cap of 600 frames, 10 simulated seconds, makes a reel that never stops fail the
    // assertion below instead of hanging the test.
    while (!reel.istopped && frames < 600) {
      if (reel.isTurning()) waits.push_back(reel.delaytimer);
      engine.frame(1.0 / 60);
      ++frames;
    }
    ASSERT_TRUE(reel.istopped) << r;
    EXPECT_EQ(reel.lastSteps(), r);
    // The expected position comes from a copy of the machine with the same ReelsCount as the reel
    // was given above; the loaded geometry could describe a spin of another length and so another
    // stop.
    themed::ThemedMachine m = machine;
    m.geometry.ReelsCount = 20;
    EXPECT_EQ(reel.transform().localPosition().y, themed::stopY(m, 0, r)) << r;
    if (r == 1) {
      EXPECT_EQ(frames, 1) << "one long step and at rest";
    }
    if (r == 6) {
      // 5 long steps, one a frame, then 20 short ones each at least a frame,
      // their waits growing by 0.002 s up to 0.03 s.
      EXPECT_GE(frames, 25);
      // The last wait has reached its ceiling: 20 short steps growing by 0.002 s would add 0.04 s,
      // more than the 0.03 s allowed.
      EXPECT_FLOAT_EQ(reel.delaytimer, 0.03f);
    }
  }
  // A start while the reel turns is ignored rather than moving it twice.
  reel.Min = 40;
  // A target of 40 steps keeps the reel turning through both frames below, so the second
  // Rotating() does meet a moving reel.
  reel.Max = 41;
  reel.Rotating();
  engine.frame(1.0 / 60);
  const float y = reel.transform().localPosition().y;
  reel.Rotating();
  engine.frame(1.0 / 60);
  // One frame after the ignored start, the reel must be exactly one long step of 1.5 further on,
  // with the strip's wrap included by stripStep. A second running spin would have moved it twice.
  EXPECT_EQ(reel.transform().localPosition().y,
            themed::stripStep(y, 1.5f, reel.ylastpos, reel.lastvalue));
}

TEST_F(ThemedReels, ReelsRefuseToStartWhenTheBetIsNotCovered) {
  load(allSameMachine());
  SlotGameManager::amountN = 50;
  // The bet of 100 is more than the balance of 50, so the press is counted but neither turns a
  // reel nor charges.
  SlotGameManager::betamount = 100;
  pressSpin();
  EXPECT_FALSE(reelsTurning());
  EXPECT_EQ(engine.prefs().getInt("TotalSpins"), 1) << "an uncovered spin still counts";
  EXPECT_FALSE(slot->charged());
}

// Every stop of a shipped machine, as the physics detectors read it, is what
// the model says.
TEST_F(ThemedReels, EveryReachableStopReadByTheDetectorsIsTheModels) {
  themed::ThemedMachine shipped;
  ASSERT_EQ(themed::readThemedMachine(machineFile("themed_bell"), shipped), "");
  nlohmann::json file = nlohmann::json::parse(R"({})");
  // The fixture builds from JSON; read the shipped file's text directly.
  std::ifstream in(machineFile("themed_bell"));
  file = nlohmann::json::parse(in);
  load(file);
  // The loop runs as long as the widest range, and shorter reels start over through the modulo.
  // With ranges of 10 and 8, j = 8 puts the second reel back at its Min, so each reel visits its
  // whole range, though not every combination of stops.
  int longest = 0;
  for (const auto& r : machine.reels) longest = std::max(longest, r.Max - r.Min);
  int checked = 0;
  for (int j = 0; j < longest; ++j) {
    // The lines are hidden while the reels are put in place and shown again before the physics
    // step, so the detectors are read with all the reels at their new stops.
    parts.lines->setShown(false);
    std::array<int, kReels> steps{};
    for (int i = 0; i < kReels; ++i) {
      const auto& reel = machine.reels[i];
      steps[i] = reel.Min + j % (reel.Max - reel.Min);
      Transform& t = parts.reels[i]->transform();
      const Vec3 p = t.localPosition();
      t.setLocalPosition({p.x, themed::stopY(machine, i, steps[i]), 0});
    }
    parts.lines->setShown(true);
    engine.frame(0.021);  // one physics step
    for (int i = 0; i < kReels; ++i) {
      const themed::Column want = themed::stopTags(machine, i, steps[i]);
      for (int row = 0; row < kRows; ++row) {
        // Detectors lie in one flat list, reel by reel: with three rows, row 1 of reel index 2 is
        // detector 7.
        EXPECT_EQ(parts.detectors[i * kRows + row]->BlockName, want[row])
            << "reel " << i + 1 << " steps " << steps[i] << " row " << row;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, longest * kReels * kRows);
}

// Hiding the lines after 0.3 s leaves the streak at 1, and the next 0.5 s must neither raise it
// nor pay. Shown again, the check gets through within 0.55 s: a streak of 3 and 3.0 points, which
// is two lines of 1.5.
TEST_F(ThemedReels, AHiddenLineDropsItsPendingCheck) {
  load(allSameMachine());
  parts.lines->setShown(true);
  engine.advance(0.3);
  parts.lines->setShown(false);
  engine.advance(0.5);
  EXPECT_EQ(SlotGameManager::win, 0);
  EXPECT_EQ(parts.payLines[0]->streak, 1);
  EXPECT_EQ(SlotGameManager::winamountN, 0);
  parts.lines->setShown(true);
  engine.advance(0.55);
  EXPECT_EQ(parts.payLines[0]->streak, 3);
  EXPECT_EQ(parts.payLines[0]->Priority, "High");
  EXPECT_DOUBLE_EQ(SlotGameManager::winamountN, 3.0);
}

class ThemedController : public ThemedScene {};

// Follows one paid spin through its stored steps: 1000 - 100 = 900 at the press, the level bar
// from 0.88 to 0.92 at the stop, then 900 + 400 = 1300 for the win. Each value is checked in the
// preferences as soon as its step is done, since the game may be left between any two.
TEST_F(ThemedController, ChargePayAndLevelEachStoreTheirStep) {
  engine.prefs().setInt("Credit", 1000);
  engine.prefs().setFloat("LevelBar1", 0.88f);
  load(allSameMachine());
  engine.frame(1.0 / 60);
  EXPECT_EQ(SlotGameManager::betamount, 100);
  EXPECT_EQ(SlotGameManager::amountN, 1000);
  EXPECT_FALSE(parts.lines->shownSelf()) << "built hidden: nothing pays at load";

  pressSpin();
  EXPECT_EQ(engine.prefs().getInt("Credit"), 900);
  EXPECT_EQ(engine.prefs().getInt("TotalSpins"), 1);
  EXPECT_FALSE(buttons[3]->interactable);
  // The lines are hidden during the spin, so their appearing marks the stop.
  runUntil([&] { return parts.lines->shownSelf(); });
  EXPECT_FLOAT_EQ(engine.prefs().getFloat("LevelBar1"), 0.92f);
  // Two lines of three 8s: 1.5 points each, 100 + 100 × 3 = 400, no big win.
  runUntil([&] { return SlotGameManager::amountN > 900; }, 2);
  EXPECT_EQ(SlotGameManager::amountN, 1300);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1300);
  EXPECT_FALSE(slot->Bigwin->shownSelf());
  engine.advance(0.6);
  EXPECT_FALSE(buttons[3]->interactable) << "the controls stay locked while the win shows";
  engine.advance(1.0);
  EXPECT_EQ(slot->winamounttext->text, "400\n WIN");
  runUntil([&] { return buttons[3]->interactable; }, 5);
  EXPECT_TRUE(buttons[0]->interactable);
  EXPECT_EQ(slot->winamounttext->text, "");
  // The level rose 2 s after the stop that took the bar past 0.9.
  EXPECT_EQ(engine.prefs().getInt("Level"), 2);
  EXPECT_EQ(slot->levelno, 2);
  EXPECT_FALSE(engine.prefs().hasKey("LevelBar2"));
}

// The scene is left as soon as the balance rises, while the win display still has time to run.
// Credit must be 1300 by then, so storing it cannot wait for the display to end.
TEST_F(ThemedController, LeavingRightAfterAWinKeepsIt) {
  engine.prefs().setInt("Credit", 1000);
  load(allSameMachine());
  engine.frame(1.0 / 60);
  pressSpin();
  runUntil([&] { return SlotGameManager::amountN > 900; });
  ASSERT_EQ(SlotGameManager::amountN, 1300);
  engine.loadScene("Elsewhere");
  engine.frame(1.0 / 60);
  EXPECT_EQ(engine.activeSceneName(), "Elsewhere");
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1300);
}

// Raising the bet needs a balance strictly above the current bet, not above the new one: 1000 >
// 900 allows 1100, but 1100 against 1100 changes nothing. In the same way MaxBet does nothing when
// the balance merely equals BetLimit.
TEST_F(ThemedController, BetStepsAndTheirLimits) {
  engine.prefs().setInt("Credit", 1000);
  load(allSameMachine());
  engine.frame(1.0 / 60);
  SlotGameManager::betamount = 900;
  slot->BetLimit = 5000;
  slot->AddBetamount = 200;
  slot->Add();
  EXPECT_EQ(SlotGameManager::betamount, 1100) << "raised although no longer covered";
  engine.frame(1.0 / 60);
  EXPECT_FALSE(buttons[3]->interactable);
  SlotGameManager::amountN = 1100;
  slot->Add();
  EXPECT_EQ(SlotGameManager::betamount, 1100) << "a balance equal to the bet does nothing";
  SlotGameManager::betamount = 100;
  // A step of 200 down from 100 would give -100, so the bet stays where it is.
  slot->MinusBet();
  EXPECT_EQ(SlotGameManager::betamount, 100);
  SlotGameManager::amountN = 5000;
  slot->MaxBet();
  EXPECT_EQ(SlotGameManager::betamount, 100) << "a balance equal to the limit does nothing";
}

// Credit is stored as an int, so 3.0e9 is held at 2147483647 and a negative balance at 0.
TEST_F(ThemedController, TheBalanceIsStoredClampedAndExact) {
  Engine& e = engine;
  storeCredit(e, 3.0e9);
  EXPECT_EQ(e.prefs().getInt("Credit"), 2147483647);
  storeCredit(e, -5);
  EXPECT_EQ(e.prefs().getInt("Credit"), 0);
  // A float copy could not hold this balance plus one coin.
  SlotGameManager::amountN = 16777217.0;
  storeCredit(e, SlotGameManager::amountN);
  EXPECT_EQ(e.prefs().getInt("Credit"), 16777217);
}

// Without a SpinDataManager two spins still charge and pay: 1000 - 100 + 400 - 100 = 1200. Both
// presses meet the missing counter, yet only one error is logged.
TEST_F(ThemedController, AMissingSpinCounterLogsOneErrorAndTheSpinGoesOn) {
  engine.prefs().setInt("Credit", 1000);
  load(allSameMachine(), /*withCounter=*/false);
  engine.frame(1.0 / 60);
  pressSpin();
  EXPECT_EQ(engine.prefs().getInt("Credit"), 900);
  runUntil([&] { return !reelsTurning(); });
  // Leaves time for the win to be paid and the controls to unlock, so that the second press is
  // taken.
  engine.advance(4);
  pressSpin();
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1200);
  EXPECT_EQ(errors(), 1);
}

class ThemedZombie : public ThemedScene {};

// Two free spins pay 160 each and cost nothing: the press uses the first, the second starts by
// itself, and the balance goes from 1000 to 1320. Only the next press charges, leaving 1220.
TEST_F(ThemedZombie, FreeSpinsTurnTheReelsAndChargeNothingUntilUsedUp) {
  engine.prefs().setInt("Credit", 1000);
  nlohmann::json file = allSameMachine("1", "zombie");
  file["freespins"] = 2;
  file["bonus"] = {{"kind", "boxes"}};
  load(file);
  engine.frame(1.0 / 60);
  EXPECT_EQ(ZombieGameManager::amount, 1000);
  pressSpin();
  EXPECT_TRUE(reelsTurning());
  EXPECT_EQ(zombie->freespins, 1);
  pressSpin();  // while the reels turn: ignored
  EXPECT_EQ(zombie->freespins, 1);
  // The next free spin starts by itself 0.2 + 0.5 + 1 s after the stop, and
  // turns the reels.
  runUntil([&] { return !reelsTurning(); });
  // runUntil returns the simulated time it waited; the tolerance of 0.1 s leaves room for whole
  // frames.
  const double waited = runUntil([&] { return reelsTurning(); }, 5);
  EXPECT_NEAR(waited, 1.7, 0.1);
  EXPECT_EQ(zombie->freespins, 0);
  // Two lines of three 1s each spin: 0.6 points, 100 + 60 paid.
  EXPECT_EQ(ZombieGameManager::amount, 1000 + 160) << "nothing charged";
  runUntil([&] { return !reelsTurning(); });
  engine.advance(5);
  EXPECT_EQ(ZombieGameManager::amount, 1000 + 2 * 160);
  EXPECT_FALSE(reelsTurning()) << "no free spins left: no automatic spin";
  EXPECT_TRUE(buttons[3]->interactable);
  pressSpin();
  EXPECT_EQ(ZombieGameManager::amount, 1000 + 2 * 160 - 100);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1000 + 2 * 160 - 100);
}

// The zombie machine keeps its own balance, so the zeros put into SlotGameManager must not
// influence whether its reels turn. With 50 against a bet of 100 the spin is refused; with 500 it
// runs, giving 500 - 100 + 160 = 560.
TEST_F(ThemedZombie, ReelsGoByTheZombieBalanceAndTheLevelRisesAtAFullBar) {
  engine.prefs().setInt("Credit", 50);
  engine.prefs().setFloat("LevelBar1", 1.0f);
  SlotGameManager::amountN = 0;  // another machine's copy plays no part
  SlotGameManager::betamount = 0;
  nlohmann::json file = allSameMachine("2", "zombie");
  file["bonus"] = {{"kind", "boxes"}};
  load(file);
  engine.frame(1.0 / 60);
  pressSpin();
  EXPECT_FALSE(reelsTurning());
  EXPECT_EQ(ZombieGameManager::amount, 50) << "a spin whose reels did not turn charges nothing";
  // Set directly, because the running machine has already taken its balance from Credit.
  ZombieGameManager::amount = 500;
  pressSpin();
  EXPECT_TRUE(reelsTurning());
  runUntil([&] { return !reelsTurning(); });
  engine.advance(0.1);
  EXPECT_EQ(engine.prefs().getInt("Level"), 2);
  // A win at bet 100 with 0.6 points pays 160 and shows 70 more.
  engine.advance(1);
  EXPECT_EQ(ZombieGameManager::amount, 400 + 160);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 560);
  EXPECT_EQ(zombie->winamounttext->text, "230\n Win");
}

// Adds a prize wheel to a loaded machine. The pointers refer to objects created by the engine, and
// addWheel replaces all three, so they must not be used between destroying the panel and the next
// addWheel.
class ThemedBonus : public ThemedScene {
 protected:
  SpiningManager* wheel = nullptr;
  TextLabel* winText = nullptr;
  SceneObject* panel = nullptr;

  void addWheel(int sections, std::vector<std::string> prizes) {
    panel = &engine.createObject("WheelPanel");
    SceneObject& w = engine.createObject("Wheel", panel);
    winText = &engine.createObject("WinText", panel).addComponent<TextLabel>();
    // The Construction scope stays open until the function returns, so the wheel's fields are
    // filled before it closes.
    Engine::Construction c(engine);
    wheel = &w.addComponent<SpiningManager>();
    wheel->section = sections;
    wheel->PrizeName = std::move(prizes);
    wheel->winText = winText;
    wheel->Bonus1Panel = panel;
  }
};

// With 8 sections of 45 degrees the final angle gives the section, and the section the prize. If
// the wheel advances 11 sections, 495 % 360 = 135 degrees, which is section 3 and pays 300.
TEST_F(ThemedBonus, TheWheelRestsOnASectionAndPaysItsPrize) {
  engine.prefs().setInt("Credit", 1000);
  load(allSameMachine("1"));
  addWheel(8, {"0", "100", "200", "300", "400", "500", "600", "700"});
  engine.frame(1.0 / 60);
  ASSERT_TRUE(wheel->spinReady);
  const double before = SlotGameManager::amountN;
  wheel->WheelSpin();
  EXPECT_FALSE(wheel->spinReady);
  const int randVal = wheel->randVal;
  wheel->WheelSpin();  // busy: nothing
  // A pending Bonusfalse means the prize is settled and only the closing of the panel remains,
  // about 3 s later. The paid balance and the text have to be read in that gap, since closing
  // clears the text.
  runUntil([&] { return wheel->isCallPending("Bonusfalse"); });
  EXPECT_EQ(wheel->finalAngle, (45 * themed::sectionsAdvanced(randVal)) % 360);
  const int section = wheel->finalAngle / 45;
  EXPECT_EQ(winText->text, wheel->PrizeName[section]);
  EXPECT_EQ(SlotGameManager::amountN, before + 100 * section);
  EXPECT_EQ(engine.prefs().getInt("Credit"), static_cast<int>(before) + 100 * section);
  EXPECT_EQ(engine.prefs().getInt("TotalSpins"), 1);
  EXPECT_EQ(SpinDataManager::Instance->SpinCount, 1);
  EXPECT_FALSE(wheel->spinReady);
  engine.advance(3.1);
  EXPECT_TRUE(wheel->spinReady);
  EXPECT_EQ(winText->text, "");
  EXPECT_FALSE(panel->shownSelf());
}

// Each case must bring the wheel back to ready, whatever its settings. An empty warning skips the
// checks on the log and the balance; 7 sections are there because 360 does not divide evenly by 7.
TEST_F(ThemedBonus, WheelGuardsPayNothingWithAWarningAndGetReadyAgain) {
  struct Case {
    int sections;
    std::vector<std::string> prizes;
    const char* warning;
  };
  const Case cases[] = {{0, {"100"}, "on no section"},
                        {8, {"a", "b", "c", "d", "e", "f", "g", "h"}, "is not a number"},
                        {8, {"1"}, "has no prize"},
                        {7, {"1", "2", "3", "4", "5", "6", "7"}, ""}};
  engine.prefs().setInt("Credit", 1000);
  load(allSameMachine("1"));
  for (const Case& c : cases) {
    addWheel(c.sections, c.prizes);
    engine.frame(1.0 / 60);
    // Cleared for each case, so that a warning from an earlier wheel cannot satisfy this one.
    capture.clear();
    const double before = SlotGameManager::amountN;
    wheel->WheelSpin();
    runUntil([&] { return wheel->isCallPending("Bonusfalse"); });
    if (*c.warning) {
      EXPECT_TRUE(capture.contains(LogLevel::Warning, c.warning)) << c.warning;
      EXPECT_EQ(SlotGameManager::amountN, before) << c.warning;
    }
    engine.advance(3.1);
    EXPECT_TRUE(wheel->spinReady) << c.sections;
    panel->destroy();
    engine.frame(1.0 / 60);
  }
  EXPECT_EQ(errors(), 0);
}

// The flag bonusonetime limits a charged spin to one round, which opens about 3 s after the flag
// is set. Showing the lines again without a new charge must therefore open nothing, even after 4
// s.
TEST_F(ThemedBonus, ThreeBonusSymbolsAnywhereOpenOneRoundPerSpin) {
  engine.prefs().setInt("Credit", 1000);
  load(allSameMachine("bonus"));
  SceneObject& round = engine.createObject("Round");
  round.setShown(false);
  SceneObject& main = engine.createObject("Main");
  parts.bonus->BonusPanels = {&round};
  parts.bonus->MainPanel = &main;
  engine.frame(1.0 / 60);
  pressSpin();
  runUntil([&] { return BonusRoundChecking::bonusonetime == 1; });
  EXPECT_TRUE(capture.contains("Bonussssssss"));
  EXPECT_FALSE(round.shownSelf());
  engine.advance(3.05);
  EXPECT_TRUE(round.shownSelf());
  EXPECT_FALSE(main.shownSelf());
  // Shown again without a charged spin between: no second round.
  round.setShown(false);
  parts.lines->setShown(false);
  parts.lines->setShown(true);
  engine.advance(4);
  EXPECT_FALSE(round.shownSelf());

  // With no panel to open, the main panel must stay visible, or the player would be left with an
  // empty screen. It is shown again first because the earlier round hid it.
  parts.bonus->BonusPanels.clear();
  main.setShown(true);
  pressSpin();
  runUntil([&] { return BonusRoundChecking::bonusonetime == 1; });
  engine.advance(3.05);
  EXPECT_TRUE(main.shownSelf());
  EXPECT_EQ(errors(), 1) << "no bonus panel: one error, and the machine goes on";
}

// Picks count only once the five reveals are over, 5 × 1.3 = 6.5 s, and only the first one counts.
// The gold box adds 10000 to the balance the machine is using, so both amountN and Credit become
// 11000.
TEST_F(ThemedBonus, TheBoxRoundTakesOnePickAfterItsRevealsAndPaysTheLiveBalance) {
  engine.prefs().setInt("Credit", 1000);
  engine.prefs().setInt("lastscene", 101);
  load(allSameMachine("1"));
  engine.frame(1.0 / 60);
  SceneObject& panel = engine.createObject("BoxPanel");
  // Hidden while its boxes are wired up, so that the round begins with all its fields set when the
  // panel is shown.
  panel.setShown(false);
  Bonus2Manager* boxes = nullptr;
  {
    Engine::Construction c(engine);
    boxes = &panel.addComponent<Bonus2Manager>();
    for (int i = 0; i < Bonus2Manager::kBoxes; ++i) {
      boxes->BoxOpen[i] = &engine.createObject("Open" + std::to_string(i), &panel);
      boxes->BoxGold[i] = &engine.createObject("Gold" + std::to_string(i), &panel);
      boxes->BoxClose[i] = &engine.createObject("Close" + std::to_string(i), &panel);
      boxes->buttons[i] = &boxes->BoxClose[i]->addComponent<Button>();
    }
    boxes->BonusPanel = &panel;
  }
  panel.setShown(true);
  engine.frame(1.0 / 60);
  boxes->guess(0);
  EXPECT_FALSE(boxes->isCallPending("Bonusfalse")) << "no pick during the reveals";
  // Five reveals of 0.8 + 0.5 s.
  runUntil([&] { return boxes->picking(); }, 10);
  EXPECT_EQ(boxes->count, 5);
  EXPECT_TRUE(boxes->buttons[0]->interactable);
  const int gold = boxes->r;
  boxes->guess(gold);
  // The modulo keeps the index within the ten boxes: gold 9 gives box 0.
  boxes->guess((gold + 1) % 10);
  EXPECT_EQ(SlotGameManager::amountN, 11000);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 11000);
  EXPECT_TRUE(boxes->BoxGold[gold]->shownSelf());
  EXPECT_FALSE(boxes->BoxOpen[(gold + 1) % 10]->shownSelf()) << "the second pick was ignored";
  engine.advance(3.05);
  EXPECT_EQ(engine.activeSceneName(), "Elsewhere");
}

// Runs the round in a scene without a slot machine. The wrong pick is three boxes on from the gold
// one, so gold 8 gives 1; both boxes end up open with their closed pictures hidden, and Credit
// stays at 1000.
TEST_F(ThemedBonus, AWrongBoxPaysNothingAndShowsBothBoxes) {
  engine.prefs().setInt("Credit", 1000);
  engine.prefs().setInt("lastscene", 101);
  engine.buildTable().add(101, "Elsewhere", [](Scene&) {});
  ASSERT_TRUE(engine.loadSceneNow("Elsewhere"));
  SceneObject& panel = engine.createObject("BoxPanel");
  panel.setShown(false);
  Bonus2Manager* boxes = nullptr;
  {
    Engine::Construction c(engine);
    boxes = &panel.addComponent<Bonus2Manager>();
    for (int i = 0; i < Bonus2Manager::kBoxes; ++i) {
      boxes->BoxOpen[i] = &engine.createObject("Open" + std::to_string(i), &panel);
      boxes->BoxGold[i] = &engine.createObject("Gold" + std::to_string(i), &panel);
      boxes->BoxClose[i] = &engine.createObject("Close" + std::to_string(i), &panel);
      boxes->buttons[i] = &boxes->BoxClose[i]->addComponent<Button>();
    }
  }
  panel.setShown(true);
  runUntil([&] { return boxes->picking(); }, 10);
  const int gold = boxes->r, wrong = (gold + 3) % 10;
  boxes->guess(wrong);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1000);
  EXPECT_TRUE(boxes->BoxOpen[wrong]->shownSelf());
  EXPECT_TRUE(boxes->BoxGold[gold]->shownSelf());
  EXPECT_FALSE(boxes->BoxClose[wrong]->shownSelf());
  EXPECT_FALSE(boxes->BoxClose[gold]->shownSelf());
  EXPECT_TRUE(capture.contains("loseeee"));
}

// A stored date other than today's clears the 7 old spins as soon as the counter is created, and
// the next spin is the day's first.
TEST_F(ThemedScene, TheSpinCounterClearsOnANewDayAndCountsUp) {
  engine.prefs().setInt("TotalSpins", 7);
  engine.prefs().setString("LastResetDate", "2000-01-01");
  SceneObject& o = engine.createObject("SpinDataManager");
  SpinDataManager& counter = o.addComponent<SpinDataManager>();
  EXPECT_EQ(counter.SpinCount, 0);
  EXPECT_TRUE(capture.contains("New day detected. Spin count and missions reset."));
  counter.IncrementSpinCount();
  EXPECT_EQ(engine.prefs().getInt("TotalSpins"), 1);
  EXPECT_TRUE(capture.contains("Spin count incremented to: 1"));
  // A second counter leaves; the first stays the shared one.
  SpinDataManager& twin = engine.createObject("Twin").addComponent<SpinDataManager>();
  EXPECT_EQ(SpinDataManager::Instance.get(), &counter);
  EXPECT_TRUE(twin.object().isDestroyed());
  EXPECT_EQ(twin.SpinCount, 1);
}

// The day's count goes to the backend's spins board with every spin; without
// an account controller (a machine opened straight from the command line)
// the spin goes on and says so once.
TEST_F(ThemedScene, ASpinReportsTheDaysCountThroughTheAccountController) {
  auto client = std::make_unique<lumora::testing::ScriptedBackend>(engine.mainThread());
  // The reference is taken before the pointer is moved into the BackendSystem, which owns the
  // client from then on; it stays usable while the engine keeps that system.
  lumora::testing::ScriptedBackend& backend = *client;
  backend.loggedIn = true;
  engine.addSystem(std::make_unique<BackendSystem>(std::move(client)));
  // The controller instance is static, so it is cleared here and again at the end to keep one
  // test's controller out of another.
  BackendController::instance.reset();
  load(allSameMachine());
  SlotGameManager::amountN = 1000;
  SlotGameManager::betamount = 100;
  // Counts the matching log lines by adding each comparison as 0 or 1, which shows a repeated
  // message that a plain contains() would miss.
  auto missingTold = [&] {
    int n = 0;
    for (const LogLine& line : capture.lines())
      n += line.text.find("no account controller in the game") != std::string::npos;
    return n;
  };
  pressSpin();
  EXPECT_EQ(missingTold(), 1);
  EXPECT_TRUE(capture.contains(LogLevel::Warning, "no account controller in the game"));
  ASSERT_TRUE(backend.submitted.empty());

  // The controller arrives after the first spin has gone unreported. The second spin sends 2, the
  // day's count, and not the number of reports made, so nothing is lost on the board.
  engine.createObject("Account").addComponent<BackendController>();
  runUntil([&] { return !reelsTurning(); });
  ASSERT_FALSE(reelsTurning());
  pressSpin();
  ASSERT_EQ(backend.submitted.size(), 1u);
  EXPECT_EQ(backend.submitted[0].name, "TopSpinners");
  EXPECT_EQ(backend.submitted[0].value, 2);
  EXPECT_EQ(missingTold(), 1) << "the missing controller is told once";
  BackendController::instance.reset();
}

}  // namespace
}  // namespace lumora::test
