#pragma once

#include "engine/math.h"

namespace lumora {

class MemoryMatchGame;
class Scene;
class SceneObject;

// Places the memory-match panel (status lines, play button, the 18 cards,
// reward picture and effects) under a canvas rectangle, centred at
// position, and returns its game. The lobby calls this where the panel
// belongs; the panel needs the scene's diamond counter, which it finds or
// makes on demand.
MemoryMatchGame& addMemoryMatchPanel(Scene& scene, SceneObject* parent, Vec2 position = {0, 0});

// A scene holding the panel alone with the diamond and coin balances, for
// trying the game, screenshots and the bot.
void buildMemoryMatchDemo(Scene& scene);

inline constexpr int kMemoryMatchDemoIndex = 29;
inline constexpr const char* kMemoryMatchDemoName = "MemoryMatch";

}  // namespace lumora
