#pragma once

#include <memory>
#include <string>

#include "engine/math.h"
#include "engine/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora::kit {

inline const Color kGold = Color::rgba8(255, 209, 102);
inline const Color kPanel = Color::rgba8(34, 24, 72);
inline const Color kButton = Color::rgba8(70, 90, 200);
inline const Color kGreen = Color::rgba8(40, 160, 90);

// The canvas of a kit scene: its background, the kit's settings and gold,
// the pop-in scale, the kit's sounds and music, and the advert managers
// (a scene reached first keeps them; later copies leave).
SceneObject& kitCanvas(Scene& scene, const std::string& background);
Button& kitButton(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                  const std::string& text, Color color = kButton);
// A modal dialog: a dimmed full-screen object of that name, which takes the
// presses meant for the screen below and carries the dialog's component,
// with the dialog's panel "Panel" on it.
Image& modalPanel(Scene& scene, SceneObject& root, const std::string& name, Vec2 size);
// The options, gold shop and message box, drawn over the rest in that order.
void kitDialogs(Scene& scene, SceneObject& root);
// The numbered badge that labels a line beside the reels.
std::shared_ptr<const Template> badgeTemplate();

}  // namespace lumora::kit
