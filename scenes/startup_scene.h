#pragma once

namespace lumora {

class Scene;

// The start-up scene: the persistent managers (adverts, coin holders, the
// kit's object pool) and the staged loading screen that goes on to the lobby.
void buildStartupScene(Scene& scene);

}  // namespace lumora
