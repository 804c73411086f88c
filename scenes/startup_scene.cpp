/*
 * Creates the manager objects first and then the loading canvas. The canvas shows its background
 * from the start, while the logo, tagline, hint and ten step bars are built hidden and queued in
 * LoadingScreen's objectsToActivate. Their order in that list is the order of the build-up, with
 * the bars last and from left to right.
 */
#include "scenes/startup_scene.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "lobby/data_manager.h"
#include "lobby/lobby_manager.h"
#include "menus/loading_screen.h"
#include "monetization/advert_managers.h"
#include "notifications/notification_managers.h"
#include "scenes/game_parts.h"
#include "scenes/menu_parts.h"
#include "scenes/store_scenes.h"
#include "slot/kiro_object_pool.h"

namespace lumora {

using namespace game;

namespace {
constexpr int kSteps = 10;
}  // namespace

void buildStartupScene(Scene& scene) {
  addAdvertManagers(scene);
  addPurchaseManager(scene);
  addNotificationManagers(scene);
  scene.createObject("DataManager").addComponent<DataManager>();
  // This DataManager is nested in LobbyManager and is a different class from the one above.
  scene.createObject("LobbyDataManager").addComponent<LobbyManager::DataManager>();
  scene.createObject("ObjectPool").addComponent<Kiro::KiroObjectPool>();
  addMusicHolder(scene);

  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  root.addComponent<Image>().sprite = "sprites/lobby/background_0.svg";
  auto& loading = root.addComponent<LoadingScreen>();
  loading.activationDelay = 0.12f;
  Image& logo = picture(scene, &root, "Logo", {0, 140}, {800, 300}, "sprites/lobby/logo.svg");
  TextLabel& name =
      ui::label(scene, &logo.object(), "Name", {105, -2}, {520, 160}, "LUMORA", 100, kGold);
  name.bold = true;
  name.raycastTarget = false;
  TextLabel& title = ui::label(scene, &root, "Tagline", {0, -60}, {1200, 80},
                               "Spin, build and <color=yellow>win</color>", 52);
  TextLabel& hint = ui::label(scene, &root, "Loading", {0, -250}, {600, 60}, "Loading…", 38);
  // Each object is hidden before it is queued, so none shows early. The name label is a child of
  // the logo and is not queued itself.
  for (SceneObject* o : {&logo.object(), &title.object(), &hint.object()}) {
    o->setShown(false);
    loading.objectsToActivate.emplace_back(*o);
  }
  for (int i = 0; i < kSteps; ++i) {
    // Centres run from -405 to 405 in steps of 90, so the row is centred and the 76 wide bars have
    // 14 between them.
    Image& step = ui::panel(scene, &root, fmt::format("Step{}", i), {-405 + i * 90.0f, -170},
                            {76, 36}, kGold, "sprites/lobby/bar.svg");
    step.object().setShown(false);
    loading.objectsToActivate.emplace_back(step.object());
  }
}

}  // namespace lumora
