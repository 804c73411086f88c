#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace lumora {

class Scene;
class SceneObject;

// Position, rotation (Euler degrees) and scale relative to the parent.
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p) { localPosition_ = p; }
  Vec3 localRotation() const { return localRotation_; }
  void setLocalRotation(Vec3 eulerDegrees) { localRotation_ = eulerDegrees; }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) { localScale_ = s; }
  void setLocalScale(float uniform) { localScale_ = {uniform, uniform, uniform}; }

  Vec3 worldPosition() const;
  void setWorldPosition(Vec3 p);
  Vec3 worldScale() const;
  // Rotation about z in world space, the one angle a 2D scene mostly needs.
  float worldRotationZ() const;
  Vec3 localToWorld(Vec3 local) const;
  Vec3 worldToLocal(Vec3 world) const;
  void translate(Vec3 delta) { localPosition_ = localPosition_ + delta; }

  SceneObject& object() const { return owner_; }

 private:
  SceneObject& owner_;
  Vec3 localPosition_;
  Vec3 localRotation_;
  Vec3 localScale_{1, 1, 1};
};

// A node of a scene: name, tag, shown flag, transform, children and the
// components it owns. Created through a Scene or the Engine; freed by the
// engine at the end of the frame in which it is destroyed.
class SceneObject : public Handled {
 public:
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }

  bool shownSelf() const { return shownSelf_; }
  bool shownInHierarchy() const { return shownInHierarchy_; }
  void setShown(bool shown);

  SceneObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
  std::size_t childCount() const { return children_.size(); }
  SceneObject* child(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
  }
  // Finds a descendant by a path of names ("Panel/Button"), shown or not.
  SceneObject* findChild(std::string_view path) const;
  // Moves the object under another parent (nullptr: a root of its scene).
  void setParent(SceneObject* parent, bool keepWorldPosition = false);
  // Index among its siblings; later siblings draw on top.
  std::size_t siblingIndex() const;
  void setSiblingIndex(std::size_t index);
  bool isDescendantOf(const SceneObject& ancestor) const;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  template <class T, class... Args>
  T& addComponent(Args&&... args);
  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  template <class T>
  T* getComponentInChildren(bool includeHidden = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeHidden = false) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the method on every component of this object that exposes it.
  // An error is logged when none does.
  bool sendCall(std::string_view name, const CallArg& arg = {});

  // Marks the object and its subtree; the engine frees them at the end of the frame.
  void destroy();
  bool isDestroyed() const { return destroyed_; }

  Scene& scene() const { return *scene_; }
  Engine& engine() const;

 private:
  friend class Scene;
  friend class Engine;
  SceneObject(Scene& scene, std::string name);

  void attachComponent(std::unique_ptr<Component> component);
  // Takes the object out of its parent's children or its scene's roots.
  std::unique_ptr<SceneObject> detach();
  void refreshShown();
  void setSceneRecursive(Scene& scene);

  std::string name_;
  std::string tag_ = "Untagged";
  Scene* scene_;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_{*this};
  bool shownSelf_ = true;
  bool shownInHierarchy_ = false;
  bool destroyed_ = false;
};

template <class T, class... Args>
T& SceneObject::addComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  auto component = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *component;
  attachComponent(std::move(component));
  return ref;
}

template <class T>
T* SceneObject::getComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeHidden) const {
  if (!includeHidden && !shownInHierarchy_) return nullptr;
  if (T* t = getComponent<T>()) return t;
  for (const auto& child : children_)
    if (T* t = child->getComponentInChildren<T>(includeHidden)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeHidden) const {
  std::vector<T*> out;
  if (!includeHidden && !shownInHierarchy_) return out;
  for (T* t : getComponents<T>()) out.push_back(t);
  for (const auto& child : children_)
    for (T* t : child->getComponentsInChildren<T>(includeHidden)) out.push_back(t);
  return out;
}

template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}

}  // namespace lumora
