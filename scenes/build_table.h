#pragma once

namespace lumora {

class BuildTable;

// Registers every scene of the game under its build index and name.
void registerScenes(BuildTable& table);

// The scene the game starts in.
inline constexpr const char* kStartSceneName = "Startup";

}  // namespace lumora
