/*
 * Runs a complete slot machine inside an engine, so tests can step it frame by frame and look at
 * the objects on its reels. The constructor registers the scene; SetUp then adds the templates,
 * loads the scene, which calls build and sets game, and runs two frames before requiring play to
 * have started. From there a test fixes the outcome with forceColumns, steps time with runUntil
 * and identifies what is shown with symbolOf.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/ui/widgets.h"
#include "slot/kiro_object_pool.h"
#include "slot/machine_file.h"
#include "slot/slot_game.h"

namespace Kiro::test {

// Symbol indices of assets/machines/sample.json.
enum SampleSym : std::int32_t {
  // The values index the symbol list, so they must follow the order in the file.
  Cherry,
  Lemon,
  Plum,
  Bell,
  Bar,
  Seven,
  Wild,
  Double,
  Triple,
  Star,
  Scatter,
  Bonus
};

// The sample machine on a quiet engine, with symbol and badge templates, a
// win line and a highlight, started by one frame.
class ReelMachine : public ::testing::Test {
 protected:
  ReelMachine() : engine(options()), capture(engine.log()) {
    // The pool is a global instance; dropping it keeps one test from finding objects of an earlier
    // test's engine.
    KiroObjectPool::_instance.reset();
    engine.buildTable().add(100, "ReelTest", [this](lumora::Scene& s) { build(s); });
  }
  static lumora::EngineOptions options() {
    lumora::EngineOptions o;
    o.logLevel = lumora::LogLevel::Off;
    // A fixed seed makes the draws repeatable.
    o.seed = 11;
    return o;
  }

  void SetUp() override {
    // Templates are registered before the scene loads, so they are there from the first frame. The
    // names are in the order of SampleSym.
    for (const char* name : {"Cherry", "Lemon", "Plum", "Bell", "Bar", "Seven", "Wild", "Double",
                             "Triple", "Star", "Scatter", "Bonus"})
      if (std::string(name) != skipTemplate) addTemplate(name);
    ASSERT_TRUE(engine.loadSceneNow("ReelTest"));
    engine.frame(1.0 / 60);
    engine.frame(1.0 / 60);
    ASSERT_TRUE(game->inPlay());
  }

  void build(lumora::Scene& s) {
    auto marker = std::make_shared<lumora::Template>();
    marker->name = "Marker";
    marker->build = [](lumora::SceneObject& root) {
      root.addComponent<lumora::Image>();
      root.engine().createObject("Text", &root).addComponent<lumora::TextLabel>();
    };
    lumora::SceneObject& obj = s.createObject("Machine");
    obj.transform().setLocalPosition({40, -20, 0});
    game = &obj.addComponent<SlotGame>();
    // A failed ASSERT leaves build but not SetUp, and the members below then stay unset.
    ASSERT_EQ(readMachineFile(LUMORA_ASSET_DIR "/machines/sample.json", *game), "");
    game->prefMarker = marker;
    game->line = &s.createObject("Line", &obj).addComponent<lumora::Polyline>();
    game->imgSelection = &s.createObject("Selection", &obj).addComponent<lumora::Image>();
  }

  void addTemplate(const std::string& name) {
    auto t = std::make_shared<lumora::Template>();
    t->name = name;
    t->build = [](lumora::SceneObject& root) { root.addComponent<lumora::Image>(); };
    engine.resources().add<lumora::Template>(name, t);
  }

  // Every cell of reel r is drawn as symbols[r].
  void forceColumns(const std::vector<std::int32_t>& symbols) {
    // Each listed reel gets a table with a single entry, so whatever number is drawn gives that
    // symbol. Reels beyond the list keep their weights.
    for (std::size_t r = 0; r < game->choice.size() && r < symbols.size(); ++r) {
      game->choice[r].Clear();
      game->choice[r].Add(symbols[r], 1);
    }
  }

  // The symbol index whose template made this object, -1 if none.
  std::int32_t symbolOf(lumora::SceneObject* obj) {
    if (!obj) return -1;
    auto& spawned = KiroObjectPool::instance(engine).spawnedObjects;
    // The pool maps each spawned object to its template; an object it does not list gives -1.
    auto it = spawned.find(lumora::Ref<lumora::SceneObject>(obj));
    if (it == spawned.end()) return -1;
    for (std::size_t i = 0; i < game->Symbols.size(); ++i)
      if (templateOf(game->Symbols[i]) == it->second) return static_cast<std::int32_t>(i);
    return -1;
  }

  // Runs frames of dt until done() or the time is up; returns the time run.
  double runUntil(const std::function<bool()>& done, double dt = 1.0 / 60, double limit = 30) {
    double t = 0;
    // The limit is in simulated seconds. Reaching it is not reported as a failure, so callers
    // check the state afterwards.
    while (!done() && t < limit) {
      engine.frame(dt);
      t += dt;
    }
    return t;
  }

  // Must be set in a derived constructor, since SetUp reads it.
  std::string skipTemplate;
  // Declared before capture, which is constructed from the engine's log and must be destroyed
  // first.
  lumora::Engine engine;
  lumora::LogCapture capture;
  // Owned by its scene object; null until the scene has been built.
  SlotGame* game = nullptr;
};

}  // namespace Kiro::test
