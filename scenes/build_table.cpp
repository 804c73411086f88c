#include "scenes/build_table.h"

#include "engine/scene.h"
#include "scenes/kit_reels_scene.h"
#include "scenes/kit_scenes.h"
#include "scenes/link_scenes.h"
#include "scenes/lobby_scene.h"
#include "scenes/startup_scene.h"
#include "scenes/town_scene.h"
#include "scenes/widget_demo.h"

namespace lumora {

void registerScenes(BuildTable& table) {
  table.add(0, kStartupSceneName, buildStartupScene);
  table.add(kLobbySceneIndex, kLobbySceneName, buildLobbyScene);
  table.add(kTownSceneIndex, kTownSceneName, buildTownScene);
  table.add(kKitLobbyIndex, "Lobby", buildKitLobby);
  table.add(kKitSlotGameIndex, "SlotGame", buildKitFruitMachine);
  table.add(kKitSceneIndex, "scene", buildKitGemMachine);
  table.add(kKitIntroIndex, "Intro", buildKitIntro);
  table.add(kPromoScreenIndex, kPromoScreenName, buildPromoScreen);
  table.add(kGameSceneIndex, kGameSceneName, buildGameScene);
  table.add(kWidgetDemoIndex, kWidgetDemoName, buildWidgetDemo);
  table.add(kKitReelsIndex, kKitReelsName, buildKitReels);
}

}  // namespace lumora
