#pragma once

namespace lumora {

class Scene;

// Every widget on one screen, with a few world-space sprites behind them:
// for tests, screenshots and trying the controls by hand.
void buildWidgetDemo(Scene& scene);

inline constexpr int kWidgetDemoIndex = 27;
inline constexpr const char* kWidgetDemoName = "WidgetDemo";

}  // namespace lumora
