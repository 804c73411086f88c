#include "scenes/build_table.h"

#include "engine/scene.h"
#include "scenes/startup_scene.h"

namespace lumora {

void registerScenes(BuildTable& table) { table.add(0, kStartSceneName, buildStartupScene); }

}  // namespace lumora
