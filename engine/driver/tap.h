#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/math.h"

namespace lumora {

class Engine;
class SceneObject;

// The object's names from its scene root down, joined with "/".
std::string objectPath(const SceneObject& object);

// The object a script names: a path from a scene root ("Canvas/Controls/Spin")
// or a name that exactly one shown object carries. Among objects on the same
// path the first shown one wins. Null, with the reason, when there is none
// or the name is ambiguous; a hidden object is returned (tapPoint says so).
SceneObject* findScriptTarget(Engine& engine, std::string_view pathOrName, std::string& problem);

// The window point a tap on the object aims at: the centre of its widget, or
// of its collider seen through the scene's camera. Nothing, with the reason,
// when it is hidden, not interactable or has nothing to tap.
std::optional<Vec2> tapPoint(Engine& engine, const SceneObject& object, std::string& problem);

// A press and release at a window point, which the next frame routes like a
// mouse click: to the topmost control there and to the collider under it.
void tapScreen(Engine& engine, Vec2 windowPoint);

// A world point through the scene's camera in window pixels; nothing
// without a camera.
std::optional<Vec2> worldToScreen(Engine& engine, Vec2 world);

}  // namespace lumora
