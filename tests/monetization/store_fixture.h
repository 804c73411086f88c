/*
 * Builds an engine with a fixed clock, preferences in a temporary folder, a scripted store and a
 * backend client, so that a purchase can be followed from the request to its credit and its
 * record. The constructor puts these in place before any scene loads, and launch has to come
 * before buy because it sets manager. Backend answers arrive in callbacks, which signIn and read
 * turn into plain calls by pumping frames until one has come. The store, backend and manager
 * pointers refer to objects that live in the engine.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "engine/ui/ui_builder.h"
#include "monetization/buying_consumables.h"
#include "monetization/iap_button_handler.h"
#include "platform/backend_system.h"
#include "platform/services/purchasing.h"
#include "tests/server/test_support.h"

namespace lumora::testing {

// The purchase manager in a start-up scene, a shop scene (index 5) with the
// named buttons and a pack handler, the scripted store, and a backend: the
// embedded one in a temporary folder, or lumora-server at backendUrl.
class StoreFixture : public ::testing::Test {
 protected:
  explicit StoreFixture(std::string backendUrl = {}) {
    engine.log().setThreshold(LogLevel::Info);
    // 2025-03-01 18:04:05.1234567 UTC
    auto c = std::make_unique<FakeClock>(utc(2025, 3, 1, 18, 4, 5) +
                                         std::chrono::nanoseconds(123456700));
    engine.setClock(std::move(c));
    engine.setPrefs(std::make_unique<PrefStore>(dir.file("prefs.db"), engine.log()));
    store = &engine.services().install<Purchasing>(
        std::make_unique<ScriptedStore>(engine.mainThread(), engine.log()));
    // Has to be set before the client is created, since create gets the address through the
    // engine.
    engine.settings().backendUrl = std::move(backendUrl);
    std::string error;
    auto client = BackendSystem::create(engine, dir.path().string(), error);
    // A failure here does not stop construction: backend stays null and the test is marked as
    // failed.
    if (!client) ADD_FAILURE() << error;
    if (client)
      backend = &engine.addSystem(std::make_unique<BackendSystem>(std::move(client))).client();

    engine.buildTable().add(0, "Startup", [](Scene& s) {
      s.createObject("BuyingConsumables").addComponent<BuyingConsumables>();
    });
    engine.buildTable().add(5, "Shop", [](Scene& s) {
      ui::label(s, nullptr, "GoldCountText", {0, 0}, {400, 80}, "");
      ui::button(s, nullptr, "BuyPack2", {0, -200}, {300, 90}, "Pack 2");
      // This button carries a handler with a button type, while BuyPack2 has nothing but its name
      // for the manager to bind to.
      Button& gems = ui::button(s, nullptr, "GemsOne", {0, -300}, {300, 90}, "Gems 1");
      gems.object().addComponent<IAPButtonHandler>().buttonType = ButtonType::Gems1;
    });
  }

  // Starts the game with the store ready.
  void launch() {
    ASSERT_TRUE(engine.loadSceneNow(0));
    manager = BuyingConsumables::Instance.get();
    ASSERT_TRUE(manager);
    // The manager exists once the scene is loaded, but the store reports ready during a frame.
    step();
    ASSERT_TRUE(manager->IsIAPReady());
  }
  void step() { engine.frame(1.0 / 60.0); }
  // Frames (with a little wall time for the backend's threads) until done.
  bool pump(const std::function<bool()>& done, int frames = 3000) {
    // The default allows 3,000 frames with at least a millisecond each, so about three seconds or
    // more. The final call of done also counts a success in the last frame.
    for (int i = 0; i < frames && !done(); ++i) {
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Pays the purchase of productId through the store, as the player would.
  void buy(const std::string& productId) {
    manager->PurchaseProduct(productId);
    // Answers the purchase just asked for; the frame after it delivers the result to the manager.
    store->buy();
    step();
  }
  void signIn(const std::string& name) {
    bool done = false;
    backend->registerAccount(
        {name + "@example.com", "secret1", name, name, "NL"},
        [&](const LoginResult&) { done = true; },
        [&](const BackendError& e) {
          // Errors set done too, so the wait ends at once instead of using up all its frames.
          ADD_FAILURE() << e.details;
          done = true;
        });
    ASSERT_TRUE(pump([&] { return done; }));
  }
  UserData read(const std::vector<std::string>& keys) {
    // After an error this is returned empty, with the test already marked as failed.
    UserData data;
    bool done = false;
    backend->getUserData(
        keys,
        [&](const UserData& d) {
          data = d;
          done = true;
        },
        [&](const BackendError& e) {
          ADD_FAILURE() << e.details;
          done = true;
        });
    EXPECT_TRUE(pump([&] { return done; }));
    return data;
  }
  bool logged(const std::string& line) const { return logs.contains(line); }
  bool waitFor(const std::string& line) {
    return pump([&] { return logs.contains(line); });
  }

  // Declared before engine and so destroyed after it: the folder outlasts the preferences and the
  // backend that use it.
  TempDir dir;
  Engine engine;
  LogCapture logs{engine.log()};
  ScriptedStore* store = nullptr;
  BackendClient* backend = nullptr;
  BuyingConsumables* manager = nullptr;
};

}  // namespace lumora::testing
