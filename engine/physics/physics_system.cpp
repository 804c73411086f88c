/*
 * Runs one Box2D world per scene and keeps it in step with the scene objects. Components register
 * themselves in a record per object; bodies and fixtures are built from those records only when a
 * step needs them. Each step copies objects into bodies, advances the worlds, copies moved bodies
 * back, gathers contacts and overlaps, and only then calls component hooks. That order matters:
 * hooks may destroy objects or colliders, which must not happen while a world is stepping or
 * records are being walked. Contacts wait as Ref handles, which are resolved again just before
 * each delivery.
 */
#include "engine/physics/physics_system.h"

#include <box2d/box2d.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "engine/camera2d.h"
#include "engine/physics/body2d.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"

namespace lumora {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Box2D rejects shapes with (almost) no area.
constexpr float kMinExtent = 0.0005f;

// Vectors cross without scaling, so one world unit is one Box2D metre.
b2Vec2 toB2(Vec2 v) {
  return {v.x, v.y};
}
Vec2 fromB2(b2Vec2 v) {
  return {v.x, v.y};
}

b2BodyType toB2(BodyType t) {
  switch (t) {
    case BodyType::Dynamic:
      return b2_dynamicBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Static:
      break;
  }
  return b2_staticBody;
}

// What a fixture was built from: a difference rebuilds it.
struct ShapeKey {
  // Decides whether the radius or the half extents describe the shape; the unused one keeps its
  // default, so comparing whole keys still works.
  bool circle = false;
  Vec2 halfExtent;
  float radius = 0;
  Vec2 offset;
  bool trigger = false;
  float friction = 0;
  float bounciness = 0;
  friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

// Lives on the heap at a fixed address, because its fixture's user data and byId both point to it.
// It must therefore outlive its fixture.
struct ColliderRec {
  Ref<Collider> ref;
  // Identifies the collider by address when it is removed, without going through the handle.
  const Collider* raw;
  std::uint64_t id;
  b2Fixture* fixture = nullptr;
  // Empty while there is no fixture, which makes "no shape wanted" and "nothing built" compare
  // equal in sync.
  std::optional<ShapeKey> built;
  bool warnedShape = false;
};

using PairKey = std::pair<std::uint64_t, std::uint64_t>;

// Holds handles rather than pointers, since an earlier hook of the same step may destroy either
// collider before this contact is delivered.
struct SolidContact {
  Ref<Collider> a, b;
  Vec2 point, normal;
  float closingSpeed;
};

ColliderRec* recOf(b2Fixture* f) {
  return reinterpret_cast<ColliderRec*>(f->GetUserData().pointer);
}

// Box2D calls back inside the step, when the world is locked: keep the
// contacts and hand them out afterwards. End-of-contact is not reported as
// a hook, so teardown (which ends contacts synchronously) needs nothing here.
class ContactBuffer : public b2ContactListener {
 public:
  std::vector<SolidContact> begun;

  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    if (fa->IsSensor() || fb->IsSensor()) return;
    b2WorldManifold m;
    contact->GetWorldManifold(&m);
    // A manifold without points has no contact position, so the position of the first body stands
    // in.
    b2Vec2 point =
        contact->GetManifold()->pointCount > 0 ? m.points[0] : fa->GetBody()->GetPosition();
    b2Vec2 va = fa->GetBody()->GetLinearVelocityFromWorldPoint(point);
    b2Vec2 vb = fb->GetBody()->GetLinearVelocityFromWorldPoint(point);
    // Box2D's normal points from A to B, so approaching bodies give a positive speed. If A moves
    // at (3, 0) towards a resting B with normal (1, 0), vb - va is (-3, 0), its dot product is -3
    // and the closing speed is 3.
    float closing = -b2Dot(vb - va, m.normal);
    begun.push_back({recOf(fa)->ref, recOf(fb)->ref, fromB2(point), fromB2(m.normal), closing});
  }
};

// Triggers are found by our own overlap pass, for every pair of body types;
// Box2D's sensor contacts would only duplicate part of it.
class NoSensorContacts : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    if (a->IsSensor() || b->IsSensor()) return false;
    // Solid pairs still go through Box2D's default category, mask and group rules.
    return b2ContactFilter::ShouldCollide(a, b);
  }
};

class FixtureQuery : public b2QueryCallback {
 public:
  std::vector<b2Fixture*> found;
  bool ReportFixture(b2Fixture* fixture) override {
    found.push_back(fixture);
    // Returning true keeps the query going; false would end it at the first fixture.
    return true;
  }
};

template <class F>
void deliver(SceneObject* o, F&& hook) {
  if (!o || o->isDestroyed() || !o->shownInHierarchy()) return;
  const auto& components = o->components();
  // A hook may add components or hide or destroy the object.
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (o->isDestroyed() || !o->shownInHierarchy()) return;
    Component& c = *components[i];
    if (c.isActiveAndEnabled()) hook(c);
  }
}

}  // namespace

// Holds the Box2D side of the system. Objects own their collider records, while worlds own the
// Box2D bodies and fixtures, so raw body and fixture pointers here must be cleared whenever Box2D
// frees what they point to.
struct PhysicsSystem::Impl {
  struct World {
    World(Scene* s, Vec2 gravity) : scene(s), world(toB2(gravity)) {
      world.SetContactListener(&contacts);
      world.SetContactFilter(&filter);
    }
    Scene* scene;
    // The listener and filter are declared before the world, so they are destroyed after it; the
    // world keeps plain pointers to both.
    ContactBuffer contacts;
    NoSensorContacts filter;
    b2World world;
    std::vector<PairKey> overlaps;  // sorted, as of the last step
  };

  struct ObjectRec {
    Ref<SceneObject> ref;
    // The key in byObject, kept so that the entry can still be erased when the handle no longer
    // resolves.
    const SceneObject* raw;
    Ref<Body2D> bodyComponent;
    std::vector<std::unique_ptr<ColliderRec>> colliders;
    World* world = nullptr;
    b2Body* body = nullptr;
    // The transform as last written or seen, to tell a move through the
    // transform from our own write-back.
    Vec2 transformPos;
    float transformAngle = 0;
    // The body as last placed or seen, to tell whether the step moved it.
    b2Vec2 bodyPos;
    float bodyAngle = 0;
    // Set whenever the fixtures, the body type or the Body2D component change, because Box2D then
    // derives mass from the fixtures again and the component's mass must be put back.
    bool massDirty = true;
    // Negative until a first mass has been handled.
    float appliedMass = -1;
  };

  enum class TriggerKind { Exit, Enter, Stay };
  struct TriggerEvent {
    TriggerKind kind;
    Ref<Collider> a, b;
  };

  explicit Impl(Engine& e) : engine(e) {}

  Engine& engine;
  // Bodies are freed before their worlds.
  std::vector<std::unique_ptr<World>> worlds;
  std::vector<std::unique_ptr<ObjectRec>> objects;  // registration order
  // Both maps point into records owned elsewhere. The records sit behind unique_ptr, so growth of
  // the owning vectors does not move them; erasing a record must remove its map entries too.
  std::unordered_map<const SceneObject*, ObjectRec*> byObject;
  std::unordered_map<std::uint64_t, ColliderRec*> byId;
  std::uint64_t nextId = 1;

  ~Impl() {
    for (auto& o : objects) dropBody(*o);
  }

  // Finds or creates the record, so it makes no difference whether an object's body or its
  // colliders register first.
  ObjectRec& recordFor(SceneObject& o) {
    if (auto it = byObject.find(&o); it != byObject.end()) return *it->second;
    auto rec = std::make_unique<ObjectRec>();
    rec->ref = &o;
    rec->raw = &o;
    ObjectRec& r = *rec;
    objects.push_back(std::move(rec));
    byObject[&o] = &r;
    return r;
  }

  ObjectRec* find(const SceneObject& o) {
    auto it = byObject.find(&o);
    return it == byObject.end() ? nullptr : it->second;
  }

  // Worlds are made on demand, at the first sync of a shown object in the scene. The gravity
  // argument matters only then; existing worlds get changes through setGravity.
  World& worldFor(Scene& scene, Vec2 gravity) {
    for (auto& w : worlds)
      if (w->scene == &scene) return *w;
    worlds.push_back(std::make_unique<World>(&scene, gravity));
    return *worlds.back();
  }

  // Destroying a body also frees its fixtures, so their pointers are cleared here. Resetting built
  // makes the next sync recreate every fixture that is still wanted. With no body this is
  // harmless, and the record itself stays registered.
  void dropBody(ObjectRec& r) {
    for (auto& c : r.colliders) {
      c->fixture = nullptr;
      c->built.reset();
    }
    if (r.body) r.world->world.DestroyBody(r.body);
    r.body = nullptr;
    r.world = nullptr;
  }

  // Frees the record last, after the body and both map entries are gone. The reference r dangles
  // once this returns.
  void erase(ObjectRec& r) {
    dropBody(r);
    for (auto& c : r.colliders) byId.erase(c->id);
    byObject.erase(r.raw);
    std::erase_if(objects, [&](const auto& p) { return p.get() == &r; });
  }

  // May free the record, so callers make this their last use of it.
  void eraseIfUnused(ObjectRec& r) {
    if (r.colliders.empty() && !r.bodyComponent) erase(r);
  }

  // Describes the fixture the collider should have now, in world scale but without rotation, which
  // the body carries. A box of size (2, 1) at scale (3, 1) gets half extents (3, 0.5). A circle
  // follows the larger scale: radius 0.5 at (2, 3) becomes 1.5. Returns nothing for an unusable or
  // unknown shape, which leaves the collider without a fixture.
  std::optional<ShapeKey> shapeOf(ColliderRec& cr, const Collider& c, Vec2 scale) {
    ShapeKey k;
    k.offset = {c.offset.x * scale.x, c.offset.y * scale.y};
    k.trigger = c.isTrigger;
    k.friction = c.friction;
    k.bounciness = c.bounciness;
    bool ok = false;
    if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
      k.halfExtent = {box->size.x * scale.x / 2, box->size.y * scale.y / 2};
      ok = k.halfExtent.x >= kMinExtent && k.halfExtent.y >= kMinExtent;
    } else if (auto* circle = dynamic_cast<const CircleCollider*>(&c)) {
      k.circle = true;
      k.radius = circle->radius * std::max(scale.x, scale.y);
      ok = k.radius >= kMinExtent;
    }
    // Written so that NaN sizes fail too.
    if (!ok || !std::isfinite(k.offset.x) || !std::isfinite(k.offset.y)) {
      // Since sync asks again on every step, the error is logged once and rearmed only when the
      // shape becomes usable.
      if (!cr.warnedShape)
        engine.log().error(fmt::format("{}: collider has no usable size", c.object().name()));
      cr.warnedShape = true;
      return std::nullopt;
    }
    cr.warnedShape = false;
    return k;
  }

  // Needs a live body and no current fixture for this collider. Box2D clones the shape in
  // CreateFixture, so the local shapes may go out of scope.
  void buildFixture(ObjectRec& r, ColliderRec& cr, const ShapeKey& k) {
    b2PolygonShape box;
    b2CircleShape circle;
    b2FixtureDef def;
    if (k.circle) {
      circle.m_p = toB2(k.offset);
      circle.m_radius = k.radius;
      def.shape = &circle;
    } else {
      box.SetAsBox(k.halfExtent.x, k.halfExtent.y, toB2(k.offset), 0);
      def.shape = &box;
    }
    // Only gives the fixtures mass in proportion to their area; sync rescales the total to the
    // component's mass.
    def.density = 1;
    def.friction = k.friction;
    def.restitution = k.bounciness;
    def.isSensor = k.trigger;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&cr);
    cr.fixture = r.body->CreateFixture(&def);
    cr.built = k;
  }

  // Brings the body in line with its object before the step.
  void sync(ObjectRec& r, Vec2 gravity) {
    SceneObject* o = r.ref.get();
    if (!o) return;
    Body2D* bc = r.bodyComponent.get();
    bool active = o->shownInHierarchy() && !o->isDestroyed();
    if (!active) {
      // Disabling keeps the body and its fixtures but takes them out of collision and simulation,
      // so showing the object again is cheap.
      if (r.body && r.body->IsEnabled()) r.body->SetEnabled(false);
      // Forces asked for while hidden are dropped rather than saved up for the moment the object
      // returns.
      if (bc) bc->force_ = bc->impulse_ = Vec2{};
      return;
    }
    World& w = worldFor(o->scene(), gravity);
    // A body cannot move between Box2D worlds, so it is dropped here and built again below in the
    // new scene's world.
    if (r.world && r.world != &w) dropBody(r);  // kept across scenes

    const Transform& t = o->transform();
    Vec2 pos = t.worldPosition().xy();
    float angle = t.worldRotationZ() * kDegToRad;
    // Without a Body2D the object is static, as it is again on the next step after its Body2D is
    // removed.
    b2BodyType type = bc ? toB2(bc->type) : b2_staticBody;
    if (!r.body) {
      b2BodyDef def;
      def.type = type;
      def.position = toB2(pos);
      def.angle = angle;
      r.body = w.world.CreateBody(&def);
      r.world = &w;
      r.transformPos = pos;
      r.transformAngle = angle;
      r.bodyPos = def.position;
      r.bodyAngle = angle;
      r.massDirty = true;
    } else if (pos != r.transformPos || angle != r.transformAngle) {
      r.body->SetTransform(toB2(pos), angle);
      // A body moved while asleep would otherwise report no new contacts.
      r.body->SetAwake(true);
      r.transformPos = pos;
      r.transformAngle = angle;
      r.bodyPos = r.body->GetPosition();
      r.bodyAngle = angle;
    }
    if (r.body->GetType() != type) {
      r.body->SetType(type);
      r.massDirty = true;
    }

    Vec3 ws = t.worldScale();
    Vec2 scale{std::abs(ws.x), std::abs(ws.y)};
    for (auto& cr : r.colliders) {
      const Collider* c = cr->ref.get();
      std::optional<ShapeKey> want;
      if (c && c->isActiveAndEnabled()) want = shapeOf(*cr, *c, scale);
      // Equal keys, or no shape both before and now, leave the fixture alone, which preserves its
      // running contacts. Any difference, even in friction alone, replaces it. A disabled collider
      // wants nothing and so loses its fixture.
      if (want == cr->built) continue;
      if (cr->fixture) r.body->DestroyFixture(cr->fixture);
      cr->fixture = nullptr;
      cr->built.reset();
      if (want) buildFixture(r, *cr, *want);
      r.massDirty = true;
    }
    // Comes after placement and fixtures, so a reappearing object collides where it is now, not
    // where it was hidden.
    if (!r.body->IsEnabled()) r.body->SetEnabled(true);

    if (!bc) return;
    r.body->SetGravityScale(bc->gravityScale);
    r.body->SetLinearDamping(bc->linearDamping);
    r.body->SetAngularDamping(bc->angularDamping);
    r.body->SetFixedRotation(bc->fixedRotation);
    // Starts from the mass the fixtures give at density 1 and scales the inertia by the same
    // factor as the mass. A 2 by 1 box weighs 2; with a component mass of 1 the factor is 0.5, so
    // its inertia is halved and it turns like a uniform box of mass 1. A mass that is zero,
    // negative or not finite leaves the mass Box2D computed.
    if (type == b2_dynamicBody && (r.massDirty || r.appliedMass != bc->mass)) {
      r.body->ResetMassData();
      if (bc->mass > 0 && std::isfinite(bc->mass)) {
        b2MassData md;
        r.body->GetMassData(&md);
        float factor = md.mass > 0 ? bc->mass / md.mass : 0;
        md.I *= factor;
        md.mass = bc->mass;
        r.body->SetMassData(&md);
      }
      r.appliedMass = bc->mass;
      r.massDirty = false;
    }
    // Follows the mass update, since changing mass data can adjust the velocity, and precedes the
    // impulse, so that an impulse adds to a velocity set in the same frame.
    if (bc->velocitySet_) {
      r.body->SetLinearVelocity(toB2(bc->velocity_));
      bc->velocitySet_ = false;
    }
    if (bc->angularVelocitySet_) {
      r.body->SetAngularVelocity(bc->angularVelocity_ * kDegToRad);
      bc->angularVelocitySet_ = false;
    }
    if (type == b2_dynamicBody) {
      // True wakes a sleeping body, which would otherwise ignore the force. Box2D clears forces
      // after the step, so each acts once.
      if (bc->force_ != Vec2{}) r.body->ApplyForceToCenter(toB2(bc->force_), true);
      if (bc->impulse_ != Vec2{}) r.body->ApplyLinearImpulseToCenter(toB2(bc->impulse_), true);
    }
    // Cleared for static and kinematic bodies too, so nothing piles up and fires if the type later
    // becomes dynamic.
    bc->force_ = bc->impulse_ = Vec2{};
    // Waking also restarts Box2D's sleep timer, which keeps a slowly moving body from being put to
    // sleep and losing its velocity.
    if (r.body->GetType() != b2_staticBody &&
        (r.body->GetLinearVelocity() != b2Vec2_zero || r.body->GetAngularVelocity() != 0))
      r.body->SetAwake(true);
  }

  // Moves the transforms of bodies that the step moved.
  void writeBack(ObjectRec& r) {
    SceneObject* o = r.ref.get();
    if (!o || !r.body || !r.body->IsEnabled()) return;
    if (Body2D* bc = r.bodyComponent.get()) {
      // A velocity set by the game but not yet applied wins over the simulated one.
      if (!bc->velocitySet_) bc->velocity_ = fromB2(r.body->GetLinearVelocity());
      if (!bc->angularVelocitySet_) bc->angularVelocity_ = r.body->GetAngularVelocity() * kRadToDeg;
    }
    if (r.body->GetType() == b2_staticBody) return;
    b2Vec2 p = r.body->GetPosition();
    float a = r.body->GetAngle();
    // Leaves a resting object's transform untouched, which spares it the rounding of a round trip
    // through its parent.
    if (p == r.bodyPos && a == r.bodyAngle) return;
    Transform& t = o->transform();
    // Physics knows only x and y, so the object's depth is carried over.
    t.setWorldPosition({p.x, p.y, t.worldPosition().z});
    if (a != r.bodyAngle) {
      // The body's angle is a world angle, while the transform stores one relative to its parent:
      // a body at 90 degrees under a parent at 30 gets a local 60. Tilts about x and y are kept.
      float parentZ = o->parent() ? o->parent()->transform().worldRotationZ() : 0;
      Vec3 local = t.localRotation();
      t.setLocalRotation({local.x, local.y, a * kRadToDeg - parentZ});
    }
    r.bodyPos = p;
    r.bodyAngle = a;
    // Reads the result back instead of storing p and a, because conversion through the parent can
    // round differently. The next sync would take that difference for a move by the game and
    // teleport the body.
    r.transformPos = t.worldPosition().xy();
    r.transformAngle = t.worldRotationZ() * kDegToRad;
  }

  // Lists the pairs in which at least one side is a trigger and the two shapes touch. The result
  // is sorted and free of duplicates, which the set operations in triggerEvents rely on.
  std::vector<PairKey> overlapsIn(World& w) {
    std::vector<PairKey> now;
    FixtureQuery query;
    for (auto& r : objects) {
      if (r->world != &w || !r->body || !r->body->IsEnabled()) continue;
      for (auto& cr : r->colliders) {
        b2Fixture* f = cr->fixture;
        if (!f || !f->IsSensor()) continue;
        query.found.clear();
        w.world.QueryAABB(&query, f->GetAABB(0));
        for (b2Fixture* g : query.found) {
          // Colliders of one object share a body and do not trigger each other.
          if (g->GetBody() == r->body) continue;
          // The box query only finds candidates whose bounds overlap, so the exact shapes are
          // tested here. Child index 0 suffices because boxes and circles have a single child.
          if (!b2TestOverlap(f->GetShape(), 0, g->GetShape(), 0, r->body->GetTransform(),
                             g->GetBody()->GetTransform()))
            continue;
          std::uint64_t other = recOf(g)->id;
          // With the smaller id first, two triggers that find each other yield the same pair: 5
          // meeting 3 and 3 meeting 5 both give (3, 5), and unique keeps one.
          now.emplace_back(std::min(cr->id, other), std::max(cr->id, other));
        }
      }
    }
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    return now;
  }

  // Gives an empty handle for a removed collider. A pair that ends through removal thus still
  // makes an exit event, but physicsStep skips its delivery.
  Ref<Collider> colliderById(std::uint64_t id) {
    auto it = byId.find(id);
    return it == byId.end() ? Ref<Collider>() : it->second->ref;
  }

  // Exits first, so that a receiver keeping the last report of a step ends
  // with something that still overlaps; then enters and stays in the order
  // their colliders were created.
  void triggerEvents(World& w, std::vector<TriggerEvent>& out) {
    // If the last step had (1, 2) and (3, 5) and this one has (3, 5) and (4, 6), the events are
    // exit (1, 2), stay (3, 5), enter (4, 6).
    std::vector<PairKey> now = overlapsIn(w);
    std::vector<PairKey> gone;
    std::set_difference(w.overlaps.begin(), w.overlaps.end(), now.begin(), now.end(),
                        std::back_inserter(gone));
    for (const PairKey& k : gone)
      out.push_back({TriggerKind::Exit, colliderById(k.first), colliderById(k.second)});
    for (const PairKey& k : now) {
      bool stays = std::binary_search(w.overlaps.begin(), w.overlaps.end(), k);
      out.push_back({stays ? TriggerKind::Stay : TriggerKind::Enter, colliderById(k.first),
                     colliderById(k.second)});
    }
    w.overlaps = std::move(now);
  }
};

PhysicsSystem::PhysicsSystem(Engine& engine)
    : engine_(engine), impl_(std::make_unique<Impl>(engine)) {}

PhysicsSystem::~PhysicsSystem() = default;

// Adds the system the first time a body or collider asks for it, so a game without physics never
// creates one.
PhysicsSystem& PhysicsSystem::of(Engine& engine) {
  if (auto* s = engine.system<PhysicsSystem>()) return *s;
  return engine.addSystem(std::make_unique<PhysicsSystem>(engine));
}

// The value is also stored, because worlds created later take their gravity from it.
void PhysicsSystem::setGravity(Vec2 gravity) {
  gravity_ = gravity;
  for (auto& w : impl_->worlds) w->world.SetGravity(toB2(gravity));
}

std::size_t PhysicsSystem::worldCount() const {
  return impl_->worlds.size();
}

// Tests current transforms rather than Box2D fixtures, so it also finds colliders created or moved
// since the last step. The newest collider comes first.
std::vector<Collider*> PhysicsSystem::collidersAt(Vec2 worldPoint) const {
  std::vector<std::pair<std::uint64_t, Collider*>> hits;
  for (auto& r : impl_->objects)
    for (auto& cr : r->colliders)
      if (Collider* c = cr->ref.get(); c && c->isActiveAndEnabled() && c->containsPoint(worldPoint))
        hits.emplace_back(cr->id, c);
  std::sort(hits.begin(), hits.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Collider*> out;
  for (auto& h : hits) out.push_back(h.second);
  return out;
}

void PhysicsSystem::input() {
  const InputState& in = engine_.input();
  if (!in.pointerPressedThisFrame()) return;
  Camera2D* camera = engine_.findComponent<Camera2D>();
  if (!camera) return;
  Vec2 p = camera->screenToWorld(in.pointer(), engine_.screenSize()).xy();
  std::vector<Collider*> hits = collidersAt(p);
  // Below, the components of the top object alone are called, even if none of them reacts; objects
  // underneath hear nothing.
  if (hits.empty()) return;
  // One object hears the tap: the collider made last lies on top.
  deliver(&hits.front()->object(), [](Component& c) { c.onPointerDown(); });
}

void PhysicsSystem::physicsStep(double step) {
  Impl& m = *impl_;
  // Hooks below may add colliders; iterate by index over a stable count.
  for (std::size_t i = 0; i < m.objects.size(); ++i) m.sync(*m.objects[i], gravity_);
  for (auto& w : m.worlds) {
    w->contacts.begun.clear();
    w->world.Step(static_cast<float>(step), kVelocityIterations, kPositionIterations);
  }
  // All worlds have finished stepping and all transforms are up to date before a hook runs, so
  // hooks see one consistent state.
  for (auto& r : m.objects) m.writeBack(*r);

  // Events are gathered into local lists first, because hooks may change the objects and worlds
  // being walked here.
  std::vector<SolidContact> solids;
  std::vector<Impl::TriggerEvent> triggers;
  for (auto& w : m.worlds) {
    for (auto& c : w->contacts.begun) solids.push_back(std::move(c));
    w->contacts.begun.clear();
    m.triggerEvents(*w, triggers);
  }

  for (const SolidContact& s : solids) {
    Collider* a = s.a.get();
    Collider* b = s.b.get();
    if (!a || !b) continue;
    Collision toA{b, a, b->object().tag(), s.point, s.normal, s.closingSpeed};
    deliver(&a->object(), [&](Component& c) { c.onCollision(toA); });
    // Both handles are resolved again, as the hooks just run may have destroyed either collider.
    // The second object then gets no call.
    if (!(a = s.a.get()) || !(b = s.b.get())) continue;
    // The normal is reversed so that for each receiver it points from its own collider to the
    // other.
    Collision toB{a, b, a->object().tag(), s.point, s.normal * -1.0f, s.closingSpeed};
    deliver(&b->object(), [&](Component& c) { c.onCollision(toB); });
  }
  for (const auto& e : triggers) {
    // Tells one side about the other. It is called once for each side and resolves both handles
    // each time, so a collider destroyed by the first call cancels the second.
    auto send = [&](const Ref<Collider>& self, const Ref<Collider>& other) {
      Collider* own = self.get();
      Collider* o = other.get();
      if (!own || !o) return;
      deliver(&own->object(), [&](Component& c) {
        switch (e.kind) {
          case Impl::TriggerKind::Exit:
            c.onContactExit(*o);
            break;
          case Impl::TriggerKind::Enter:
            c.onContactEnter(*o);
            break;
          case Impl::TriggerKind::Stay:
            c.onContactStay(*o);
            break;
        }
      });
    };
    send(e.a, e.b);
    send(e.b, e.a);
  }
}

// Records are keyed by address, so one left behind could be mistaken for that of a later object
// allocated at the same place.
void PhysicsSystem::objectFreed(SceneObject& object) {
  if (auto* r = impl_->find(object)) impl_->erase(*r);
}

void PhysicsSystem::sceneUnloading(Scene& scene) {
  Impl& m = *impl_;
  // Walks backwards because erase removes the current entry and shifts the later ones, which have
  // already been visited.
  for (std::size_t i = m.objects.size(); i-- > 0;) {
    Impl::ObjectRec& r = *m.objects[i];
    SceneObject* o = r.ref.get();
    if ((r.world && r.world->scene == &scene) || (o && &o->scene() == &scene)) m.erase(r);
  }
  // Comes after the records, since dropping a body needs its world to exist.
  std::erase_if(m.worlds, [&](const auto& w) { return w->scene == &scene; });
}

void PhysicsSystem::addCollider(Collider& collider) {
  auto& r = impl_->recordFor(collider.object());
  auto rec = std::make_unique<ColliderRec>();
  rec->ref = &collider;
  rec->raw = &collider;
  // Ids rise and are not reused, so they double as creation order for event sorting and for which
  // collider lies on top, and an old overlap pair cannot match a new collider.
  rec->id = impl_->nextId++;
  impl_->byId[rec->id] = rec.get();
  r.colliders.push_back(std::move(rec));
}

void PhysicsSystem::removeCollider(Collider& collider) {
  Impl::ObjectRec* r = impl_->find(collider.object());
  if (!r) return;
  auto it = std::find_if(r->colliders.begin(), r->colliders.end(),
                         [&](const auto& c) { return c->raw == &collider; });
  if (it == r->colliders.end()) return;
  // The fixture goes before the record, because its user data points there.
  if ((*it)->fixture && r->body) r->body->DestroyFixture((*it)->fixture);
  impl_->byId.erase((*it)->id);
  r->colliders.erase(it);
  r->massDirty = true;
  impl_->eraseIfUnused(*r);
}

void PhysicsSystem::addBody(Body2D& body) {
  auto& r = impl_->recordFor(body.object());
  // A second Body2D on the same object takes over from the first.
  r.bodyComponent = &body;
  r.massDirty = true;
}

void PhysicsSystem::removeBody(Body2D& body) {
  Impl::ObjectRec* r = impl_->find(body.object());
  // Ignores a Body2D that another has replaced, so destroying the older one does not detach the
  // current one.
  if (!r || r->bodyComponent.identity() != &body) return;
  r->bodyComponent.reset();
  r->massDirty = true;
  impl_->eraseIfUnused(*r);
}

}  // namespace lumora
