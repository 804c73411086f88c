#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"

namespace lumora::testing {

// Records hooks into a shared journal as "name:hook".
struct Journal {
  std::vector<std::string> lines;
  void add(const std::string& who, const char* hook) { lines.push_back(who + ":" + hook); }
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

// An engine with an in-memory store and a quiet log that tests can read.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine(quietOptions()), capture(engine.log()) {}

  static EngineOptions quietOptions() {
    EngineOptions o;
    o.seed = 1234;
    o.logLevel = LogLevel::Off;
    return o;
  }

  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }

  Journal journal;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  LogCapture capture;
};

// Takes its fields in the constructor: added at run time, a component's
// onCreate runs inside addComponent.
class Recorder : public Component {
 public:
  Recorder(Journal& j, std::string name) : journal(&j), who(std::move(name)) {}
  Journal* journal;
  std::string who;
  void onCreate() override { journal->add(who, "create"); }
  void onShow() override { journal->add(who, "show"); }
  void onHide() override { journal->add(who, "hide"); }
  void onFirstFrame() override { journal->add(who, "first"); }
  void onFrame() override { journal->add(who, "frame"); }
  void onDestroy() override { journal->add(who, "destroy"); }
};

}  // namespace lumora::testing
