#pragma once

namespace lumora {

class BuildTable;

// Registers every scene of the game under its build index and name.
void registerScenes(BuildTable& table);

// Build index 0, the game's start-up scene.
inline constexpr const char* kStartupSceneName = "Startup";
// The scene the game starts in: the start-up scene, which goes on to the lobby.
inline constexpr const char* kStartSceneName = kStartupSceneName;

inline constexpr int kLobbySceneIndex = 1;
inline constexpr const char* kLobbySceneName = "Game_Lobby";
inline constexpr int kShopSceneIndex = 5;
inline constexpr int kTownSceneIndex = 8;
inline constexpr const char* kTownSceneName = "Town";

// The game's scenes that the lobby leads to; the lobby shows "Coming soon"
// for those not in the build table yet.
inline constexpr int kBellSceneIndex = 2;
inline constexpr int kVuruvSceneIndex = 3;
inline constexpr int kWaterSceneIndex = 4;
inline constexpr int kZombieSceneIndex = 6;
inline constexpr int kMonkeySceneIndex = 7;
inline constexpr int kBalloonSceneIndex = 16;
inline constexpr int kRunnerSceneIndex = 17;
inline constexpr int kMenuSceneIndex = 13;
inline constexpr int kLeaderboardSceneIndex = 19;

}  // namespace lumora
