#pragma once

namespace lumora {

class Scene;

// The endless runner's title (play, music switch, back key to where the
// player came from) and its run.
void buildRunnerMenu(Scene& scene);
void buildRunnerGame(Scene& scene);

inline constexpr int kRunnerMenuIndex = 17;
inline constexpr const char* kRunnerMenuName = "MainMenu";
inline constexpr int kRunnerGameIndex = 18;
inline constexpr const char* kRunnerGameName = "Game";

}  // namespace lumora
