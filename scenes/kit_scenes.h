#pragma once

namespace lumora {

class Scene;

inline constexpr int kKitLobbyIndex = 21;
inline constexpr int kKitSlotGameIndex = 22;
inline constexpr int kKitSceneIndex = 23;
inline constexpr int kKitIntroIndex = 24;

// The kit's scenes: the intro fading in the logo, the kit lobby with the
// gold and the machine buttons, and one scene per kit machine.
void buildKitIntro(Scene& scene);
void buildKitLobby(Scene& scene);
void buildKitFruitMachine(Scene& scene);
void buildKitGemMachine(Scene& scene);

}  // namespace lumora
