/*
 * Supplies a test machine with a predictable result and a fixture that plays it in a bare scene. A
 * test calls load with the machine's JSON, which parses it, registers a scene, builds the reels
 * and one controller, and runs a frame. The test then presses spin and runs frames until a
 * condition holds. Because build runs while the scene loads, the reel, button and controller
 * pointers are set only after load has succeeded.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "missions/spin_data_manager.h"
#include "themed/bonus_round_checking.h"
#include "themed/machine_builder.h"
#include "themed/model/themed_machine.h"
#include "themed/slot_game_manager.h"
#include "themed/sprite_moving.h"
#include "themed/zombie_game_manager.h"

namespace lumora::test {

// A machine every stop of which shows the same symbol on every cell of
// reels 1 to 3: each spin wins on every line.
inline nlohmann::json allSameMachine(const char* tag = "8", const char* controller = "slot") {
  // With one tag on the whole strip, the step count makes no difference to what shows. Min 3 up to
  // but not including Max 7 gives four step counts for four symbols.
  nlohmann::json same = {{"strip", {tag, tag, tag, tag}}, {"Min", 3}, {"Max", 7}};
  // No 8 stands on these strips, so with the default tag a line's streak is exactly 3. A tag that
  // also stands here, such as "4", could run on into reel 4.
  nlohmann::json other = {{"strip", {"4", "5", "6", "7"}}, {"Min", 3}, {"Max", 7}};
  return {{"kind", "themed"},
          {"name", "Test"},
          {"controller", controller},
          {"geometry",
           {{"pitch", 1.5},
            {"gap", 1.5},
            {"smallgap", 0.25},
            {"ReelsCount", 6},
            {"reelX", {-3.6, -1.8, 0, 1.8, 3.6}},
            {"rowY", {1.75, 0.25, -1.25}},
            {"symbolSize", 1.2},
            {"detectorSize", 0.3}}},
          {"reels", {same, same, same, other, other}},
          {"lines", {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}}},
          {"bets", {{"MinBet", 100}, {"BetLimit", 1000}, {"AddBetamount", 100}}},
          {"bonus", {{"kind", "wheel"}, {"prizes", {"100", "200", "300", "400"}}}}};
}

// An engine with the machine's parts in a scene and a controller wired as
// the machine scenes wire it.
class ThemedScene : public ::testing::Test {
 protected:
  ThemedScene() : engine(options()), capture(engine.log()) {
    // These statics outlive the engine of a single test, so wins, the bonus counter and the
    // instances start clean here, before a scene is built.
    SlotGameManager::Instance.reset();
    ZombieGameManager::Instance.reset();
    SpinDataManager::Instance.reset();
    BonusRoundChecking::bonusonetime = 0;
    SlotGameManager::win = 0;
    ZombieGameManager::win = 0;
    ZombieGameManager::miniloadvalue = 0;
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    o.seed = 5;
    return o;
  }

  // The ASSERT checks leave only this function, so after a failure the test itself goes on unless
  // it looks for a fatal failure.
  void load(const nlohmann::json& file, bool withCounter = true) {
    // Has to come first: build reads the parsed machine when the scene is loaded below.
    ASSERT_EQ(themed::parseThemedMachine(file.dump(), "test", machine), "");
    engine.buildTable().add(100, "ThemedTest",
                            [this, withCounter](Scene& s) { build(s, withCounter); });
    // An empty scene, so that a test has somewhere to go when it leaves the machine.
    engine.buildTable().add(101, "Elsewhere", [](Scene&) {});
    ASSERT_TRUE(engine.loadSceneNow("ThemedTest"));
    engine.frame(1.0 / 60);
  }

  void build(Scene& s, bool withCounter) {
    // Optional, so that a controller can also be tried without a SpinDataManager in the scene.
    if (withCounter) s.createObject("SpinDataManager").addComponent<SpinDataManager>();
    SceneObject& root = s.createObject("Machine");
    parts = buildMachineParts(s, machine, &root);
    SceneObject& ui = s.createObject("Ui", &root);
    for (int i = 0; i < 4; ++i)
      buttons[i] = &s.createObject("Button" + std::to_string(i), &ui).addComponent<Button>();
    level = &s.createObject("LevelBar", &ui).addComponent<Image>();
    SceneObject& controllerObject = s.createObject("Controller", &root);
    // Only one of slot and zombie is set, according to the file; the other stays null, and
    // pressSpin relies on that.
    if (machine.controller == themed::ControllerKind::Slot) {
      slot = &controllerObject.addComponent<SlotGameManager>();
      slot->Lines = parts.lines;
      slot->LevelBar = level;
      slot->MinBet = machine.MinBet;
      slot->BetLimit = machine.BetLimit;
      slot->AddBetamount = machine.AddBetamount;
      slot->amountext = &s.createObject("Amount", &ui).addComponent<TextLabel>();
      slot->winamounttext = &s.createObject("Win", &ui).addComponent<TextLabel>();
      slot->Bigwin = &s.createObject("Bigwin", &ui);
      slot->Bigwin->setShown(false);
      for (int i = 0; i < 5; ++i) {
        // The link goes both ways: the controller holds its reels, and each reel points back to
        // its controller, through GM_New here and through GM for the zombie machine.
        slot->sp[i] = parts.reels[i];
        parts.reels[i]->GM_New = slot;
      }
      for (int i = 0; i < 4; ++i) slot->betbttns[i] = buttons[i];
    } else {
      zombie = &controllerObject.addComponent<ZombieGameManager>();
      zombie->Lines = parts.lines;
      zombie->LevelBar = level;
      zombie->MinBet = machine.MinBet;
      zombie->BetLimit = machine.BetLimit;
      zombie->freespins = machine.freespins;
      zombie->winamounttext = &s.createObject("Win", &ui).addComponent<TextLabel>();
      for (int i = 0; i < 5; ++i) {
        zombie->sp[i] = parts.reels[i];
        parts.reels[i]->GM = zombie;
      }
      for (int i = 0; i < 4; ++i) zombie->betbttns[i] = buttons[i];
    }
  }

  // What the spin control does: the reels first, then the controller.
  void pressSpin() {
    // The order matters to anything the controller reads from the reels: they have all been told
    // to rotate before Spin runs.
    for (SpriteMoving* reel : parts.reels) reel->Rotating();
    if (slot) slot->Spin();
    if (zombie) zombie->Spin();
  }

  bool reelsTurning() const {
    for (SpriteMoving* reel : parts.reels)
      if (reel->isTurning()) return true;
    return false;
  }

  // Runs frames until done() or the limit; the game time it took.
  double runUntil(const std::function<bool()>& done, double limit = 20) {
    const double start = engine.time().gameTime;
    // The condition is tested before the first frame, so one that already holds takes no time and
    // gives 0. The default limit of 20 seconds is 1200 frames; a result near the limit suggests
    // that the condition never came true.
    for (int frames = 0; !done() && frames < limit * 60; ++frames) engine.frame(1.0 / 60);
    return engine.time().gameTime - start;
  }

  int errors() const { return capture.count(LogLevel::Error); }

  themed::ThemedMachine machine;
  Engine engine;
  // Built from the engine's log, so it stays declared after the engine.
  LogCapture capture;
  MachineParts parts;
  // Like the pointers below, these refer to components of the scene and do not own them; they are
  // null until build has run.
  std::array<Button*, 4> buttons{};
  Image* level = nullptr;
  SlotGameManager* slot = nullptr;
  ZombieGameManager* zombie = nullptr;
};

}  // namespace lumora::test
