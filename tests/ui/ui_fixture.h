#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"

namespace lumora::testing {

// An engine with the UiSystem alone (no window, no SDL) and a scene built by
// the test. The screen is the canvas at half size: canvas point (x, y) is
// window pixel (x / 2, (1080 - y) / 2).
class UiTest : public ::testing::Test {
 protected:
  UiTest() : engine(options()), capture(engine.log()) {
    engine.setScreenSize({960, 540});
    ui = &engine.addSystem(std::make_unique<UiSystem>(engine));
    engine.buildTable().add(100, "UiTestScene", [this](Scene& s) { builder(s); });
  }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }
  // Loads a fresh scene made by the builder, replacing the last one.
  void build(std::function<void(Scene&)> b) {
    builder = std::move(b);
    ASSERT_TRUE(engine.loadSceneNow("UiTestScene"));
    engine.frame(1.0 / 60);
  }
  static Vec2 screenOf(Vec2 canvas) { return {canvas.x / 2, (1080 - canvas.y) / 2}; }
  // A press and release at a canvas point within one frame.
  void tapAt(Vec2 canvas) {
    engine.input().pressPointer(screenOf(canvas));
    engine.input().releasePointer(screenOf(canvas));
    engine.frame(1.0 / 60);
  }
  bool tap(const std::string& name) {
    bool found = ui->tap(name);
    engine.frame(1.0 / 60);
    return found;
  }
  template <class T>
  T& find(const std::string& name) {
    SceneObject* o = engine.findObject(name);
    EXPECT_NE(o, nullptr) << name;
    return *o->getComponent<T>();
  }

  std::function<void(Scene&)> builder;
  Engine engine;
  LogCapture capture;
  UiSystem* ui;
};

}  // namespace lumora::testing
