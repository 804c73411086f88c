#pragma once

namespace lumora {

class Scene;

inline constexpr int kKitReelsIndex = 28;
inline constexpr const char* kKitReelsName = "KitReels";

// A Fruit Parade machine (5×3, 20 lines) that spins by itself and shows its
// wins: reels, line badges, the win line and the gold. Its grids come from
// the engine's generator, so `--seed` makes a run repeatable frame by frame.
void buildKitReels(Scene& scene);

}  // namespace lumora
