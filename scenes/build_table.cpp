#include "scenes/build_table.h"

#include "engine/scene.h"
#include "scenes/startup_scene.h"
#include "scenes/widget_demo.h"

namespace lumora {

void registerScenes(BuildTable& table) {
  table.add(0, kStartSceneName, buildStartupScene);
  table.add(kWidgetDemoIndex, kWidgetDemoName, buildWidgetDemo);
}

}  // namespace lumora
