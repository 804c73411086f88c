/*
 * Keeps the object trees of a scene and the table of scenes that can be built. A scene owns its
 * roots and each object owns its children, so moving an object means passing its unique_ptr from
 * one list to another through takeRoot and addRoot. Searches by name walk these trees, while the
 * build table is a small vector searched linearly.
 */
#include "engine/scene.h"

#include <algorithm>

#include "engine/engine.h"

namespace lumora {

Scene::Scene(Engine& engine, std::string name, int buildIndex)
    : engine_(engine), name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() = default;

SceneObject& Scene::createObject(std::string name, SceneObject* parent) {
  auto object = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
  SceneObject& ref = *object;
  if (parent) {
    // The parent's scene wins, even when createObject is called on a different one.
    ref.scene_ = parent->scene_;
    ref.parent_ = parent;
    parent->children_.push_back(std::move(object));
  } else {
    roots_.push_back(std::move(object));
  }
  // Must follow the linking, because visibility is worked out from the parent.
  ref.refreshShown();
  return ref;
}

// Order of the remaining roots is kept. The object still points at this scene afterwards, until
// the caller links it elsewhere.
std::unique_ptr<SceneObject> Scene::takeRoot(SceneObject& object) {
  auto it =
      std::find_if(roots_.begin(), roots_.end(), [&](const auto& r) { return r.get() == &object; });
  if (it == roots_.end()) return nullptr;
  auto owned = std::move(*it);
  roots_.erase(it);
  return owned;
}

void Scene::addRoot(std::unique_ptr<SceneObject> object, std::size_t index) {
  object->parent_ = nullptr;
  if (object->scene_ != this) object->setSceneRecursive(*this);
  if (index >= roots_.size())
    roots_.push_back(std::move(object));
  else
    roots_.insert(roots_.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
}

namespace {
SceneObject* findShownIn(const SceneObject& o, std::string_view name) {
  // A hidden or destroyed object cuts off its whole subtree, so a match below it is not found.
  if (!o.shownInHierarchy() || o.isDestroyed()) return nullptr;
  if (o.name() == name) return const_cast<SceneObject*>(&o);
  for (const auto& c : o.children())
    if (SceneObject* f = findShownIn(*c, name)) return f;
  return nullptr;
}
}  // namespace

SceneObject* Scene::findShown(std::string_view name) const {
  for (const auto& r : roots_)
    if (SceneObject* f = findShownIn(*r, name)) return f;
  return nullptr;
}

void BuildTable::add(int index, std::string name, SceneBuilder build) {
  assert(!find(index) && !find(name) && "each scene appears once in the build table");
  // May move the entries, as does the sort, so pointers from an earlier find must not be kept
  // across an add.
  entries_.push_back({index, std::move(name), std::move(build)});
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.index < b.index; });
}

const BuildTable::Entry* BuildTable::find(int index) const {
  for (const Entry& e : entries_)
    if (e.index == index) return &e;
  return nullptr;
}

const BuildTable::Entry* BuildTable::find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace lumora
