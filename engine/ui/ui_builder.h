#pragma once

#include <string>

#include "engine/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora::ui {

// Small helpers that keep scene builders reading like a layout. Positions
// are anchored positions (the object's local position) in canvas units, y up;
// the anchors default to the parent's centre.

// An object with a UiRect of the given size at pos.
SceneObject& rect(Scene& scene, SceneObject* parent, std::string name, Vec2 pos, Vec2 size);
// A rectangle filling its parent.
SceneObject& fill(Scene& scene, SceneObject* parent, std::string name);
// A coloured (or pictured) panel.
Image& panel(Scene& scene, SceneObject* parent, std::string name, Vec2 pos, Vec2 size, Color color,
             std::string sprite = {});
TextLabel& label(Scene& scene, SceneObject* parent, std::string name, Vec2 pos, Vec2 size,
                 std::string text, float fontSize = 36, Color color = Color::white());
// A button with a background image and a label named "<name>/Label".
Button& button(Scene& scene, SceneObject* parent, std::string name, Vec2 pos, Vec2 size,
               std::string text, Color background = Color::rgba8(60, 120, 220),
               std::string sprite = {});

}  // namespace lumora::ui
