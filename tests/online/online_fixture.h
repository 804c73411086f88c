#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"
#include "lobby/diamond_counter.h"
#include "online/backend_controller.h"
#include "online/login_panel.h"
#include "platform/backend_system.h"
#include "platform/services/sealed_secure_store.h"
#include "tests/online/scripted_backend.h"

namespace lumora::testing {

inline constexpr int kAccountSceneIndex = 90;
inline constexpr int kElsewhereIndex = 91;

// A lobby stand-in with the login panel, and an empty scene to go to.
inline void addTestScenes(Engine& engine) {
  engine.buildTable().add(kAccountSceneIndex, "AccountTest", [](Scene& scene) {
    buildLoginPanel(ui::fill(scene, nullptr, "Canvas"));
  });
  engine.buildTable().add(kElsewhereIndex, "Elsewhere",
                          [](Scene& scene) { ui::fill(scene, nullptr, "Nothing"); });
}

// The controller's shared state belongs to the run; each test is a new run.
inline void resetOnlineStatics() {
  BackendController::HasLogedIn = false;
  BackendController::autoLoginRefused = false;
  BackendController::instance.reset();
  BackendController::username.clear();
  BackendController::cc.clear();
  DiamondCounter::_instance.reset();
}

inline EngineOptions quietOptions(std::string dataDir = {}) {
  EngineOptions o;
  o.logLevel = LogLevel::Off;
  o.dataDir = std::move(dataDir);
  return o;
}

// An engine on the scripted backend with a memory secure store.
class OnlineTest : public ::testing::Test {
 protected:
  OnlineTest() : engine(quietOptions()), capture(engine.log()) {
    resetOnlineStatics();
    auto client = std::make_unique<ScriptedBackend>(engine.mainThread());
    backend = client.get();
    engine.addSystem(std::make_unique<BackendSystem>(std::move(client)));
    engine.addSystem(std::make_unique<UiSystem>(engine));
    secure = &engine.services().install<SecureStore>(std::make_unique<MemorySecureStore>());
    addTestScenes(engine);
  }
  ~OnlineTest() override { resetOnlineStatics(); }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0 / 60);
  }
  // A root of the active scene by name, else of the persistent one, else a
  // path below the active scene's roots.
  SceneObject* find(const std::string& name) {
    for (Scene* scene : {&engine.activeScene(), &engine.persistentScene()})
      for (const auto& root : scene->roots())
        if (root->name() == name && !root->isDestroyed()) return root.get();
    for (const auto& root : engine.activeScene().roots())
      if (auto* o = root->findChild(name)) return o;
    return nullptr;
  }
  BackendController& controller() {
    return *find("BackendController")->getComponent<BackendController>();
  }
  InputField& field(const std::string& name) {
    return *find("Canvas")->findChild("LoginPanel/" + name)->getComponent<InputField>();
  }
  std::string text(const std::string& path) {
    SceneObject* o = find("Canvas")->findChild(path);
    return o ? o->getComponent<TextLabel>()->text : std::string("<none>");
  }
  void openLobby() {
    engine.loadSceneNow(kAccountSceneIndex);
    frames(2);
  }

  Engine engine;
  LogCapture capture;
  ScriptedBackend* backend = nullptr;
  SecureStore* secure = nullptr;
};

}  // namespace lumora::testing
