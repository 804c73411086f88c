#pragma once

namespace lumora {

class Scene;

// The start-up scene. Until the game's own managers exist it holds a single
// heartbeat that shows the engine loop running.
void buildStartupScene(Scene& scene);

}  // namespace lumora
