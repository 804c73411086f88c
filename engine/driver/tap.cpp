/*
 * Turns a script's name for an object into a window point and posts a click there. The lookup
 * searches the active scene's roots and then the persistent scene's; tapPoint then checks that the
 * object can be tapped and finds its centre, through the UI layout or through a collider and the
 * camera. Both steps report failure as an empty result with a reason in problem. A target that
 * exists only hidden passes the lookup and is refused by tapPoint, which can name the real cause.
 */
#include "engine/driver/tap.h"

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "engine/camera2d.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/ui/ui_system.h"

namespace lumora {

namespace {

bool live(const Component& c) {
  return c.isCreated() && c.isActiveAndEnabled();
}

// Empty parts are kept: "a//b" gives "a", "" and "b". There is at least one part even for empty
// text, which matchPath needs before it reads parts[0]. The views point into the given text and
// must not outlive it.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

// Follows each branch whose names match, so siblings sharing a name can all yield results.
// Returning at the last part keeps depth inside parts, and a destroyed object cuts off its whole
// branch.
void matchPath(SceneObject& object, const std::vector<std::string_view>& parts, std::size_t depth,
               std::vector<SceneObject*>& out) {
  if (object.isDestroyed() || object.name() != parts[depth]) return;
  if (depth + 1 == parts.size()) {
    out.push_back(&object);
    return;
  }
  for (const auto& child : object.children()) matchPath(*child, parts, depth + 1, out);
}

// The search goes on below a match, so a parent and child with the same name are both found.
void matchName(SceneObject& object, std::string_view name, std::vector<SceneObject*>& out) {
  if (object.isDestroyed()) return;
  if (object.name() == name) out.push_back(&object);
  for (const auto& child : object.children()) matchName(*child, name, out);
}

template <class F>
void forEachRoot(Engine& engine, F&& f) {
  // The order matters to findScriptTarget: with equal paths in both scenes, a shown object in the
  // active scene comes first.
  for (Scene* scene : {&engine.activeScene(), &engine.persistentScene()})
    for (const auto& root : scene->roots()) f(*root);
}

}  // namespace

std::string objectPath(const SceneObject& object) {
  std::string path = object.name();
  for (const SceneObject* p = object.parent(); p; p = p->parent()) path = p->name() + "/" + path;
  return path;
}

SceneObject* findScriptTarget(Engine& engine, std::string_view pathOrName, std::string& problem) {
  std::vector<SceneObject*> found;
  const bool isPath = pathOrName.find('/') != std::string_view::npos;
  if (isPath) {
    // isPath is already set, so "/Canvas" means a root called Canvas, while plain "Canvas" may be
    // found at any depth.
    if (pathOrName.front() == '/') pathOrName.remove_prefix(1);
    auto parts = splitPath(pathOrName);
    forEachRoot(engine, [&](SceneObject& root) { matchPath(root, parts, 0, found); });
  } else {
    forEachRoot(engine, [&](SceneObject& root) { matchName(root, pathOrName, found); });
  }
  std::vector<SceneObject*> shown;
  for (SceneObject* o : found)
    if (o->shownInHierarchy()) shown.push_back(o);
  if (found.empty()) {
    problem = isPath ? "no object on that path" : "no object has that name";
    return nullptr;
  }
  // With nothing shown, the first hidden match is returned even if several share the name.
  if (shown.empty()) return found.front();
  // Hidden duplicates do not make a name ambiguous: one shown match and two hidden ones resolve to
  // the shown one.
  if (!isPath && shown.size() > 1) {
    problem = fmt::format("{} shown objects have that name; give a path, as in '{}'", shown.size(),
                          objectPath(*shown.front()));
    return nullptr;
  }
  return shown.front();
}

std::optional<Vec2> tapPoint(Engine& engine, const SceneObject& object, std::string& problem) {
  if (object.isDestroyed()) {
    problem = "it is gone";
    return std::nullopt;
  }
  if (!object.shownInHierarchy()) {
    problem = "it is hidden";
    return std::nullopt;
  }
  if (UiSystem* ui = engine.system<UiSystem>()) {
    ui->layout();
    if (ui->node(object)) {
      // The control that a press on it reaches: its own or the nearest above.
      const PointerTarget* control = nullptr;
      // A target that is not live does not end the climb, so a disabled control is passed over for
      // a live one further up.
      for (const SceneObject* o = &object; o && !control; o = o->parent())
        for (const PointerTarget* t : o->getComponents<PointerTarget>())
          if (live(*t)) {
            control = t;
            break;
          }
      // The cast gives null for a null control and for a target that is no Selectable; the latter
      // is judged by interactableInTree alone.
      const auto* selectable = dynamic_cast<const Selectable*>(control);
      if (!control || (selectable && !selectable->isInteractable()) ||
          !ui->interactableInTree(control->object())) {
        problem = "it is not interactable";
        return std::nullopt;
      }
      // This is the centre of the named object, not of the control found above it, so a label
      // inside a button is pressed where the label is.
      return ui->screenCentre(object);
    }
  }
  for (const Collider* collider : object.getComponents<Collider>()) {
    if (!live(*collider)) continue;
    const Transform& t = object.transform();
    Vec3 scale = t.worldScale();
    float angle = t.worldRotationZ() * 3.14159265358979323846f / 180.0f;
    // The offset is scaled first and then turned with the object: (1, 0) at scale 2 and 90 degrees
    // becomes (2, 0), then (0, 2). Taking the absolute scale means a negative one does not flip
    // the offset.
    Vec2 off{collider->offset.x * std::abs(scale.x), collider->offset.y * std::abs(scale.y)};
    Vec2 at = t.worldPosition().xy() + Vec2{std::cos(angle) * off.x - std::sin(angle) * off.y,
                                            std::sin(angle) * off.x + std::cos(angle) * off.y};
    if (auto point = worldToScreen(engine, at)) return point;
    problem = "it has a collider but the scene has no camera";
    return std::nullopt;
  }
  // A collider found here was passed over by the loop because it is not live.
  problem = object.getComponent<Collider>() ? "it is not interactable"
                                            : "it has no widget or collider to tap";
  return std::nullopt;
}

void tapScreen(Engine& engine, Vec2 windowPoint) {
  engine.input().pressPointer(windowPoint);
  engine.input().releasePointer(windowPoint);
}

std::optional<Vec2> worldToScreen(Engine& engine, Vec2 world) {
  // The camera the physics tap path looks through.
  const Camera2D* camera = engine.findComponent<Camera2D>();
  if (!camera) return std::nullopt;
  return camera->worldToScreen({world.x, world.y, 0}, engine.screenSize());
}

}  // namespace lumora
