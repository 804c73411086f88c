#pragma once

namespace lumora {

class Scene;

// The start-up scene: the persistent advert managers and a heartbeat that
// shows the engine loop running. The game's other managers join it later.
void buildStartupScene(Scene& scene);

}  // namespace lumora
