#pragma once

#include "engine/scene.h"

namespace lumora {

// Where the game's own links lead: a promotion, and a level named by the
// link. Both go back to the lobby.
inline constexpr int kPromoScreenIndex = 25;
inline constexpr const char* kPromoScreenName = "PromoScreen";
inline constexpr int kGameSceneIndex = 26;
inline constexpr const char* kGameSceneName = "GameScene";

void buildPromoScreen(Scene& scene);
void buildGameScene(Scene& scene);

}  // namespace lumora
