/*
 * Keeps queues of idle, hidden scene objects per template so that objects can be reused instead of
 * cloned again. The static calls first resolve the pool in use through instance(), then work on
 * its two tables: pooledObjects holds the idle copies, spawnedObjects the template of each tracked
 * copy in use. Spawn moves a copy from the first table to the second, cloning when the queue is
 * empty, and Unspawn moves it back. CreatePool has to register a template before Spawn will track
 * its copies. The tables hold references that may outlive their objects, so entries are checked
 * before use and swept now and then.
 */
#include "slot/kiro_object_pool.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace Kiro {

KiroObjectPool& KiroObjectPool::instance(lumora::Engine& engine) {
  // A cached reference that still resolves is not enough: its object may already be marked
  // destroyed, and then the lookup starts afresh.
  if (KiroObjectPool* pool = _instance.get(); pool && !pool->object().isDestroyed()) return *pool;
  if (KiroObjectPool* found = engine.findComponent<KiroObjectPool>()) {
    _instance = found;
    return *found;
  }
  lumora::SceneObject& object = engine.createObject("ObjectPool");
  engine.keepAcrossScenes(object);
  KiroObjectPool& pool = object.addComponent<KiroObjectPool>();
  _instance = pool;
  return pool;
}

// Either this pool becomes the one in use and fills its queues, or it hands its configured
// templates to the existing pool and destroys its own object.
void KiroObjectPool::onCreate() {
  KiroObjectPool& inUse = instance(engine());
  if (&inUse != this) {
    // A later scene's pool: its templates join the pool in use, which
    // outlives scenes; the duplicate goes.
    for (const PoolItem& item : Pools) AddPoolItem(engine(), item.template_, item.size);
    for (const PoolItem& item : Pools) CreatePool(engine(), item.template_, item.size);
    object().destroy();
    return;
  }
  // The topmost ancestor is what gets kept, so everything else under that root outlives the scene
  // too.
  lumora::SceneObject* root = &object();
  while (root->parent()) root = root->parent();
  engine().keepAcrossScenes(*root);
  for (const PoolItem& item : Pools) CreatePool(engine(), item.template_, item.size);
}

// Templates compare by address, not by content. The first size listed for a template stands:
// adding it with 5 and later with 8 leaves 5.
void KiroObjectPool::AddPoolItem(lumora::Engine& engine, TemplateRef tmpl, std::int32_t size) {
  KiroObjectPool& pool = instance(engine);
  for (const PoolItem& item : pool.Pools)
    if (item.template_ == tmpl) return;
  pool.Pools.push_back(PoolItem{std::move(tmpl), size});
}

void KiroObjectPool::CreatePool(lumora::Engine& engine, const TemplateRef& tmpl,
                                std::int32_t initialPoolSize) {
  KiroObjectPool& pool = instance(engine);
  if (!tmpl || pool.pooledObjects.count(tmpl)) return;
  // The queue is registered even for a size below 1. Such a template starts with no copies, but
  // Spawn tracks what it clones and Unspawn can recycle it.
  auto& idle = pool.pooledObjects[tmpl];
  if (initialPoolSize < 1) return;
  // Clones of a hidden copy of the template start hidden, as idle copies are.
  lumora::Template hidden = *tmpl;
  hidden.shown = false;
  while (static_cast<std::int32_t>(idle.size()) < initialPoolSize)
    idle.push_back(pool.clone(hidden, &pool.object()));
}

lumora::SceneObject& KiroObjectPool::clone(const lumora::Template& tmpl,
                                           lumora::SceneObject* parent) {
  return engine().instantiate(tmpl, parent);
}

// The parent is set first because the position and rotation that follow are local to it. Scale is
// left as it is.
void KiroObjectPool::place(lumora::SceneObject& obj, lumora::SceneObject* parent,
                           lumora::Vec3 position, lumora::Vec3 rotation) {
  obj.setParent(parent);
  obj.transform().setLocalPosition(position);
  obj.transform().setLocalRotation(rotation);
}

lumora::SceneObject* KiroObjectPool::Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                           lumora::SceneObject* parent, lumora::Vec3 position,
                                           lumora::Vec3 rotation) {
  KiroObjectPool& pool = instance(engine);
  if (!tmpl) {
    pool.log().error("Spawn: no template");
    return nullptr;
  }
  // Copies of a template without a queue are not recorded in spawnedObjects, so the Unspawn
  // overload that takes no template destroys them.
  auto it = pool.pooledObjects.find(tmpl);
  if (it == pool.pooledObjects.end()) {
    lumora::SceneObject& obj = pool.clone(*tmpl, parent);
    pool.place(obj, parent, position, rotation);
    pool.log().info("SpawnInstantiate2:" + tmpl->name);
    return &obj;
  }
  auto& idle = it->second;
  // Idle copies leave from the front and return at the back. Those destroyed while waiting are
  // dropped here, and the search goes on to the next one.
  while (!idle.empty()) {
    lumora::Ref<lumora::SceneObject> ref = idle.front();
    idle.pop_front();
    lumora::SceneObject* obj = ref.get();
    if (!obj || obj->isDestroyed()) continue;
    pool.place(*obj, parent, position, rotation);
    // Shown only after placing, so the copy does not appear at its parking position.
    obj->setShown(true);
    pool.handedOut(*obj, tmpl);
    return obj;
  }
  // The queue ran dry, so the pool grows: with 2 idle copies, a third Spawn clones one, and once
  // all three are returned the queue holds 3.
  lumora::SceneObject& obj = pool.clone(*tmpl, parent);
  pool.place(obj, parent, position, rotation);
  pool.handedOut(obj, tmpl);
  pool.log().info("SpawnInstantiate:" + tmpl->name);
  return &obj;
}

void KiroObjectPool::handedOut(lumora::SceneObject& obj, const TemplateRef& tmpl) {
  if (spawnedObjects.size() >= forgetAt_) forgetFreed();
  // A key equal by address may be a freed copy's: the entry takes the new one.
  const lumora::Ref<lumora::SceneObject> ref(obj);
  spawnedObjects.erase(ref);
  spawnedObjects.emplace(ref, tmpl);
}

void KiroObjectPool::forgetFreed() {
  std::erase_if(spawnedObjects, [](const auto& entry) { return !entry.first; });
  for (auto& [tmpl, idle] : pooledObjects)
    std::erase_if(idle, [](const lumora::Ref<lumora::SceneObject>& ref) { return !ref; });
  // Sweeping again only at twice the surviving entries keeps the cost per hand-out low: 100
  // survivors set the next sweep at 200, 10 set it at the minimum of 64.
  forgetAt_ = std::max<std::size_t>(64, 2 * spawnedObjects.size());
}

lumora::SceneObject* KiroObjectPool::Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                           lumora::Vec3 position, lumora::Vec3 rotation) {
  return Spawn(engine, tmpl, nullptr, position, rotation);
}

lumora::SceneObject* KiroObjectPool::Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                           lumora::SceneObject* parent) {
  return Spawn(engine, tmpl, parent, {}, {});
}

lumora::SceneObject* KiroObjectPool::Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                           lumora::Vec3 position) {
  return Spawn(engine, tmpl, nullptr, position, {});
}

lumora::SceneObject* KiroObjectPool::Spawn(lumora::Engine& engine, const TemplateRef& tmpl) {
  return Spawn(engine, tmpl, nullptr, {}, {});
}

lumora::SceneObject* KiroObjectPool::Spawn(lumora::Engine& engine, const TemplateRef& tmpl,
                                           lumora::SceneObject* parent, lumora::Vec3 position) {
  return Spawn(engine, tmpl, parent, position, {});
}

void KiroObjectPool::Unspawn(lumora::Engine& engine, lumora::SceneObject& obj) {
  KiroObjectPool& pool = instance(engine);
  auto it = pool.spawnedObjects.find(lumora::Ref<lumora::SceneObject>(obj));
  // An entry of a freed copy at the same address is not this object's.
  if (it != pool.spawnedObjects.end() && it->first.get() != &obj) {
    pool.spawnedObjects.erase(it);
    it = pool.spawnedObjects.end();
  }
  if (it == pool.spawnedObjects.end()) {
    obj.destroy();
    return;
  }
  // A copy, not a reference into the map: the call below erases this entry while its parameter is
  // still in scope.
  const TemplateRef tmpl = it->second;
  Unspawn(engine, obj, tmpl);
}

void KiroObjectPool::Unspawn(lumora::Engine& engine, lumora::SceneObject& obj,
                             const TemplateRef& tmpl) {
  KiroObjectPool& pool = instance(engine);
  // Creates the queue if the template had none, so from then on Spawn treats that template as
  // pooled.
  auto& idle = pool.pooledObjects[tmpl];
  const lumora::Ref<lumora::SceneObject> ref(obj);
  // Returning a copy twice would hand it out twice later.
  if (std::find(idle.begin(), idle.end(), ref) == idle.end()) idle.push_back(ref);
  pool.spawnedObjects.erase(lumora::Ref<lumora::SceneObject>(obj));
  obj.setParent(&pool.object());
  // Set after the parent changes, and in world space, so the parking place does not depend on
  // where the pool's object stands.
  obj.transform().setWorldPosition({10000, 10000, 10000});
  obj.setShown(false);
}

}  // namespace Kiro
