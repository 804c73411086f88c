#pragma once

namespace lumora {

class Scene;

// The lobby, the game's hub: level, coins and diamonds, the machine cards
// with their locks, the welcome panel, reward and video buttons, the
// diamond exchange, the background and icon pickers, the loading screens,
// and the ways to the town, the kit and the scenes still to come.
void buildLobbyScene(Scene& scene);

}  // namespace lumora
