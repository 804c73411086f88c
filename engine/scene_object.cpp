/*
 * Implements the object tree: transforms relative to a parent, visibility inherited from it,
 * ownership by the parent or the scene's root list, and calls to components by name. World values
 * are not cached; they are recomputed by walking the parent chain on every request. Visibility is
 * cached in shownInHierarchy_, so whatever changes an object's own flag or its parent must end in
 * refreshShown, which also tells the engine about the change.
 */
#include "engine/scene_object.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/engine.h"
#include "engine/scene.h"

namespace lumora {

// --- Transform ---------------------------------------------------------------

namespace {
Mat3 worldRotation(const SceneObject& o) {
  Mat3 r = Mat3::fromEulerDegrees(o.transform().localRotation());
  return o.parent() ? worldRotation(*o.parent()) * r : r;
}
}  // namespace

Vec3 Transform::localToWorld(Vec3 local) const {
  // Scale, then rotate, then move. Without rotation, point 3 at scale 2 and position 5 becomes 11
  // in the parent's space.
  Vec3 p = Mat3::fromEulerDegrees(localRotation_) * (local * localScale_) + localPosition_;
  const SceneObject* parent = owner_.parent();
  return parent ? parent->transform().localToWorld(p) : p;
}

Vec3 Transform::worldToLocal(Vec3 world) const {
  const SceneObject* parent = owner_.parent();
  Vec3 inParent = parent ? parent->transform().worldToLocal(world) : world;
  // Undoes localToWorld in reverse order, outermost parent first. A rotation's transpose is its
  // inverse.
  Vec3 unrotated =
      Mat3::fromEulerDegrees(localRotation_).transposed() * (inParent - localPosition_);
  // A zero scale has flattened the axis, so the coordinate is lost; 0 avoids an infinite or NaN
  // result.
  auto safe = [](float v, float s) { return s == 0 ? 0.0f : v / s; };
  return {safe(unrotated.x, localScale_.x), safe(unrotated.y, localScale_.y),
          safe(unrotated.z, localScale_.z)};
}

Vec3 Transform::worldPosition() const {
  const SceneObject* parent = owner_.parent();
  // The object's own rotation and scale play no part, since its position is already in the
  // parent's space.
  return parent ? parent->transform().localToWorld(localPosition_) : localPosition_;
}

void Transform::setWorldPosition(Vec3 p) {
  const SceneObject* parent = owner_.parent();
  localPosition_ = parent ? parent->transform().worldToLocal(p) : p;
}

Vec3 Transform::worldScale() const {
  const SceneObject* parent = owner_.parent();
  return parent ? parent->transform().worldScale() * localScale_ : localScale_;
}

float Transform::worldRotationZ() const {
  Mat3 r = worldRotation(owner_);
  // The result lies between -180 and 180, so a turn of 350 about z alone reads as -10.
  return std::atan2(r.m[1][0], r.m[0][0]) * 180.0f / 3.14159265358979323846f;
}

// --- SceneObject -------------------------------------------------------------

SceneObject::SceneObject(Scene& scene, std::string name) : name_(std::move(name)), scene_(&scene) {}

SceneObject::~SceneObject() = default;

Engine& SceneObject::engine() const {
  return scene_->engine();
}

void SceneObject::setShown(bool shown) {
  if (shownSelf_ == shown) return;
  shownSelf_ = shown;
  refreshShown();
}

void SceneObject::refreshShown() {
  bool now = shownSelf_ && (!parent_ || parent_->shownInHierarchy_);
  // An unchanged result ends the walk, as the children depend only on this flag and their own. A
  // child switched on under a hidden parent stops here.
  if (now == shownInHierarchy_) return;
  // Stored before the engine is told, so hooks and the children's refresh see the new state.
  shownInHierarchy_ = now;
  if (now)
    engine().objectBecameShown(*this);
  else
    engine().objectBecameHidden(*this);
  // Hooks may add or remove children; walk by index and re-check each.
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->refreshShown();
}

void SceneObject::attachComponent(std::unique_ptr<Component> component) {
  component->object_ = this;
  components_.push_back(std::move(component));
  // An object already on show is reported again for the new component; a hidden one waits for
  // refreshShown.
  if (shownInHierarchy_) engine().objectBecameShown(*this);
}

SceneObject* SceneObject::findChild(std::string_view path) const {
  const SceneObject* at = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    const SceneObject* next = nullptr;
    // The first child with the name is taken, with no backtracking: given two children "A", "A/B"
    // fails if only the second holds "B". Hidden children match too, and an empty path returns
    // this object.
    for (const auto& c : at->children_)
      if (c->name_ == step) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<SceneObject*>(at);
}

bool SceneObject::isDescendantOf(const SceneObject& ancestor) const {
  // Starts at the parent, so an object is not its own descendant; setParent tests that case
  // separately.
  for (const SceneObject* p = parent_; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

// Hands ownership to the caller but leaves parent_ and scene_ as they were. Dropping the result
// destroys the object.
std::unique_ptr<SceneObject> SceneObject::detach() {
  if (!parent_) return scene_->takeRoot(*this);
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto& c) { return c.get() == this; });
  if (it == siblings.end()) return nullptr;
  auto self = std::move(*it);
  siblings.erase(it);
  return self;
}

void SceneObject::setSceneRecursive(Scene& scene) {
  scene_ = &scene;
  for (auto& c : children_) c->setSceneRecursive(scene);
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldPosition) {
  if (parent == parent_) return;
  // A cycle would cut the subtree off from every root and make the parent walks endless.
  if (parent == this || (parent && parent->isDescendantOf(*this))) {
    engine().log().error(fmt::format("{}: cannot become a child of its own subtree", name_));
    return;
  }
  // Read while parent_ is still the old one, because it is computed through the parent chain.
  Vec3 world = transform_.worldPosition();
  std::unique_ptr<SceneObject> self = detach();
  parent_ = parent;
  if (parent) {
    if (parent->scene_ != scene_) setSceneRecursive(*parent->scene_);
    parent->children_.push_back(std::move(self));
  } else {
    scene_->addRoot(std::move(self));
  }
  // Only the position is preserved; local rotation and scale now apply under the new parent.
  if (keepWorldPosition) transform_.setWorldPosition(world);
  refreshShown();
}

std::size_t SceneObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return i;
  return 0;
}

void SceneObject::setSiblingIndex(std::size_t index) {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  std::size_t from = siblingIndex();
  // The index is the final place, counted after removal: moving A to 2 in A, B, C, D gives B, C,
  // A, D.
  index = std::min(index, list.size() - 1);
  auto self = std::move(list[from]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

bool SceneObject::sendCall(std::string_view name, const CallArg& arg) {
  bool any = false;
  // Walks by index because a called method may attach components and reallocate the vector. Every
  // component exposing the name is called, not just the first.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->hasExposed(name)) {
      c->callByName(name, arg);
      any = true;
    }
  }
  if (!any)
    engine().log().error(fmt::format("{}: no component has a method named '{}'", name_, name));
  return any;
}

void SceneObject::destroy() {
  if (destroyed_) return;
  engine().markDestroyed(*this);
}

}  // namespace lumora
