#pragma once

namespace lumora {

class Scene;

// The town: four building plots bought in order, their production, the
// away-coins offer and the way back to the lobby.
void buildTownScene(Scene& scene);

}  // namespace lumora
