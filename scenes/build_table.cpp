/*
 * Fills the build table with the game's scenes, each row pairing an index and a name with the
 * function that builds the scene. The builders are handed over as function values rather than
 * called here, so the rows themselves create no scene objects. A scene can be loaded by its name,
 * as the kit machines do with "Lobby", so a name here and the string used to load it have to stay
 * the same.
 */
#include "scenes/build_table.h"

#include "engine/scene.h"
#include "scenes/balloon_scene.h"
#include "scenes/bonus_scenes.h"
#include "scenes/kit_reels_scene.h"
#include "scenes/kit_scenes.h"
#include "scenes/leaderboard_scenes.h"
#include "scenes/link_scenes.h"
#include "scenes/lobby_scene.h"
#include "scenes/memory_match_panel.h"
#include "scenes/menu_scene.h"
#include "scenes/runner_scenes.h"
#include "scenes/startup_scene.h"
#include "scenes/store_scenes.h"
#include "scenes/themed_scenes.h"
#include "scenes/town_scene.h"
#include "scenes/widget_demo.h"

namespace lumora {

void registerScenes(BuildTable& table) {
  table.add(0, kStartupSceneName, buildStartupScene);
  table.add(kLeaderboardIndex, "Leaderboard", buildLeaderboardScene);
  table.add(kLeaderboardSpinIndex, "LeaderboardSpin", buildLeaderboardSpinScene);
  table.add(kLobbySceneIndex, kLobbySceneName, buildLobbyScene);
  table.add(kTownSceneIndex, kTownSceneName, buildTownScene);
  table.add(kMenuSceneIndex, kMenuSceneName, buildMenuScene);
  table.add(kBellSceneIndex, "BellNZurudud", buildBellNZurudud);
  table.add(kVuruvSceneIndex, "Vuruv", buildVuruv);
  table.add(kWaterSceneIndex, "Water", buildWater);
  table.add(kZombieSceneIndex, "Zombie", buildZombie);
  table.add(kMonkeySceneIndex, "Monkey", buildMonkey);
  table.add(kZombieBonusIndex, kZombieBonusName, buildZombieBonus);
  table.add(kZombieBonus2Index, kZombieBonus2Name, buildZombieBonus2);
  table.add(kPinataIndex, kPinataName, buildPinata);
  table.add(kZizurMiniIndex, kZizurMiniName, buildZizurMini);
  table.add(kCardBonusIndex, kCardBonusName, buildCardBonus);
  table.add(kShopIndex, kShopName, buildShop);
  table.add(kMenuShopIndex, kMenuShopName, buildMenuShop);
  table.add(kBalloonIndex, kBalloonName, buildBalloonScene);
  table.add(kRunnerMenuIndex, kRunnerMenuName, buildRunnerMenu);
  table.add(kRunnerGameIndex, kRunnerGameName, buildRunnerGame);
  table.add(kMemoryMatchDemoIndex, kMemoryMatchDemoName, buildMemoryMatchDemo);
  // The kit's own lobby, which the machine scenes load by this exact name; the game's lobby is a
  // separate row named "Game_Lobby".
  table.add(kKitLobbyIndex, "Lobby", buildKitLobby);
  // This row and the next have names that do not tell the machines apart: "SlotGame" is the fruit
  // machine and "scene" is the gem machine.
  table.add(kKitSlotGameIndex, "SlotGame", buildKitFruitMachine);
  table.add(kKitSceneIndex, "scene", buildKitGemMachine);
  table.add(kKitIntroIndex, "Intro", buildKitIntro);
  table.add(kPromoScreenIndex, kPromoScreenName, buildPromoScreen);
  table.add(kGameSceneIndex, kGameSceneName, buildGameScene);
  table.add(kWidgetDemoIndex, kWidgetDemoName, buildWidgetDemo);
  table.add(kKitReelsIndex, kKitReelsName, buildKitReels);
}

}  // namespace lumora
