#pragma once

namespace lumora {

class BuildTable;

// Registers every scene of the game under its build index and name.
void registerScenes(BuildTable& table);

// Build index 0, the game's start-up scene.
inline constexpr const char* kStartupSceneName = "Startup";
// The scene the game starts in: the kit's intro, until the start-up scene
// holds the game's own loading screen.
inline constexpr const char* kStartSceneName = "Intro";

}  // namespace lumora
