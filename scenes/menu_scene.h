#pragma once

namespace lumora {

class Scene;

inline constexpr const char* kMenuSceneName = "Menu";
inline constexpr int kMenuShopSceneIndex = 14;

// The older family's start-up menu: its intro, seven machines opened by the
// zombie machine's spins, its panels and its own balance.
void buildMenuScene(Scene& scene);

}  // namespace lumora
