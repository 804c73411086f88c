#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/scene.h"

namespace Kiro {

struct PoolItem {
  // `template` is a keyword, hence the underscore.
  std::shared_ptr<const lumora::Template> template_;
  std::int32_t size = 0;
};

// Recycles objects cloned from templates (the reel symbols). One pool lives
// for the whole game; every operation goes through the pool in use.
class KiroObjectPool : public lumora::Component {
 public:
  using TemplateRef = std::shared_ptr<const lumora::Template>;

  static inline lumora::Ref<KiroObjectPool> _instance;
  std::map<TemplateRef, std::deque<lumora::Ref<lumora::SceneObject>>> pooledObjects;
  std::map<lumora::Ref<lumora::SceneObject>, TemplateRef> spawnedObjects;
  std::vector<PoolItem> Pools;

  // The pool in use: the last one found, else the first among the loaded
  // objects, else a new persistent object "ObjectPool".
  static KiroObjectPool& instance(lumora::Engine& engine);

  static void AddPoolItem(lumora::Engine& engine, TemplateRef tmpl, std::int32_t size);
  static void CreatePool(lumora::Engine& engine, const TemplateRef& tmpl,
                         std::int32_t initialPoolSize);

  static lumora::SceneObject* Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                    lumora::SceneObject* parent, lumora::Vec3 position,
                                    lumora::Vec3 rotation);
  static lumora::SceneObject* Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                    lumora::Vec3 position, lumora::Vec3 rotation);
  static lumora::SceneObject* Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                    lumora::SceneObject* parent);
  static lumora::SceneObject* Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                    lumora::Vec3 position);
  static lumora::SceneObject* Spawn(lumora::Engine& engine, const TemplateRef& tmpl);
  static lumora::SceneObject* Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                    lumora::SceneObject* parent, lumora::Vec3 position);

  static void Unspawn(lumora::Engine& engine, lumora::SceneObject& obj);
  static void Unspawn(lumora::Engine& engine, lumora::SceneObject& obj, const TemplateRef& tmpl);

  void onCreate() override;

 private:
  lumora::SceneObject& clone(const lumora::Template& tmpl, lumora::SceneObject* parent);
  void handedOut(lumora::SceneObject& obj, const TemplateRef& tmpl);
  // Copies handed out usually go with the scene they were put in, never
  // returned: their entries are dropped once the table has doubled.
  void forgetFreed();
  std::size_t forgetAt_ = 64;
  void place(lumora::SceneObject& obj, lumora::SceneObject* parent, lumora::Vec3 position,
             lumora::Vec3 rotation);
};

}  // namespace Kiro
