#pragma once

namespace lumora {

class Scene;

// The balloon game: balloons rise from three places, a tap pops one for a
// point, and one reaching the top ends the game and pays the score.
void buildBalloonScene(Scene& scene);

inline constexpr int kBalloonIndex = 16;
inline constexpr const char* kBalloonName = "Balloon";

}  // namespace lumora
