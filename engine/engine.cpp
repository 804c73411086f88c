/*
 * Drives the game one frame at a time: each frame updates the clocks, then runs systems, component
 * hooks and scheduled work in a fixed order, and frees objects and swaps scenes only at its end.
 * Showing an object creates its components and enters them in one shared list, which the hook
 * passes walk in creation order. Destroying happens in two steps: marking silences a subtree at
 * once, and freeing runs its last hooks later. Scenes are built while not live, so none of their
 * hooks run until they replace the active one.
 */
#include "engine/engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {
// Limits how much catching up one frame may do; otherwise slow physics would make longer frames,
// which would in turn ask for still more steps.
constexpr int kMaxPhysicsStepsPerFrame = 8;
constexpr const char* kPersistentSceneName = "Persistent";
// Far beyond any real stall, yet small enough that the time sums stay finite.
constexpr double kMaxRealFrame = 365.0 * 24 * 3600;
constexpr double kMaxTimeScale = 1000;
}  // namespace

Engine::Engine(EngineOptions options)
    : dataDir_(options.dataDir),
      random_(options.seed ? Random(*options.seed) : Random()),
      clock_(std::make_unique<SystemClock>()),
      scheduler_(time_, log_) {
  log_.setThreshold(options.logLevel);
  prefs_ = std::make_unique<PrefStore>(
      options.dataDir.empty() ? std::string() : options.dataDir + "/prefs.db", log_);
  // Both scenes exist and are live from the start, so objects can be created before any scene is
  // loaded and the scene pointers need no null checks.
  persistentScene_ = std::make_unique<Scene>(*this, kPersistentSceneName, -1);
  persistentScene_->live_ = true;
  activeScene_ = std::make_unique<Scene>(*this, "", -1);
  activeScene_->live_ = true;
}

Engine::~Engine() {
  // Components may use the services in onDestroy: tear the scenes down first.
  for (Scene* scene : {activeScene_.get(), persistentScene_.get()}) {
    // Tests the list afresh each time, since an onDestroy hook may add another root while the
    // scene is being torn down.
    while (!scene->roots_.empty()) {
      auto root = std::move(scene->roots_.back());
      scene->roots_.pop_back();
      root->destroyed_ = true;
      destroyTree(std::move(root));
    }
  }
  // Callers share ownership of these loads, so a staged scene is released here, while the engine
  // it was built with still exists, and not when the last holder lets go.
  for (auto& load : backgroundLoads_) load->staged_.reset();
  // Saved after the teardown so that preferences written in onHide or onDestroy are included.
  if (prefs_) prefs_->save();
}

// --- frames ------------------------------------------------------------------

void Engine::setTimeScale(double scale) {
  // A bad scale would poison game time for good: keep the last good one.
  if (!std::isfinite(scale) || scale > kMaxTimeScale) {
    log_.warning(fmt::format("Time scale {} refused; it stays {}", scale, time_.timeScale));
    return;
  }
  // A scale of -2 becomes 0, which stops game time while real and unscaled time keep moving.
  time_.timeScale = std::max(0.0, scale);
}

void Engine::frame(double realSeconds) {
  inFrame_ = true;
  if (!std::isfinite(realSeconds)) {
    log_.warning(fmt::format("A frame of {} s counts as none", realSeconds));
    realSeconds = 0;
  }
  realSeconds = std::clamp(realSeconds, 0.0, kMaxRealFrame);
  // The exchange clears the flag as it reads it, so just this one frame goes uncapped.
  double unscaled = std::exchange(uncappedFrame_, false)
                        ? realSeconds
                        : std::min(realSeconds, Time::kMaxFrameTime);
  ++time_.frameCount;
  time_.realTime += realSeconds;
  time_.unscaledFrameTime = unscaled;
  time_.unscaledTime += unscaled;
  // Capped again because unscaled may hold a whole stall. After a stall of 600 s, realTime and
  // unscaledTime grow by 600, but game time grows by at most kMaxFrameTime times the scale.
  time_.frameTime = std::min(unscaled, Time::kMaxFrameTime) * time_.timeScale;
  time_.gameTime += time_.frameTime;

  // 1 input, and answers that worker threads posted. What tests or the bot
  // put into input() between frames counts for this frame.
  mainThread_.drain();
  // By index: a hook may add a system (they register on first use).
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->input();
  // 2 physics steps
  runPhysicsSteps();
  // 3, 4
  runFirstFrames();
  // Comes after the first-frame pass, so a component gets onFirstFrame and its first onFrame in
  // the same frame.
  runFrameHooks();
  // 5
  scheduler_.runDueCalls();
  // Delayed calls have already run, so a sequence resumed here sees their effects from this frame.
  scheduler_.resumeSequences();
  // 6
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->animate();
  // 7
  runLateFrame();
  // 8
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->draw();
  // 9
  endOfFrame();
  // From here on a call to quit() takes effect at once, as no end of frame is coming to deliver
  // it.
  inFrame_ = false;
}

void Engine::stall(double realSeconds) {
  uncappedFrame_ = true;
  frame(realSeconds);
}

void Engine::advance(double seconds, double frameTime) {
  // Written as a negated comparison so that NaN is caught along with zero and negative values; the
  // same holds for seconds below, where a bad value runs no frame at all.
  if (!(frameTime > 0) || !std::isfinite(frameTime)) frameTime = 1.0 / 60.0;
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  // Bounded so that the count fits an int.
  double count = std::min(std::ceil(seconds / frameTime - 1e-9), 1e9);
  int frames = static_cast<int>(count);
  // Ends early once the quit has been delivered, so components get no more frames after onAppQuit.
  for (int i = 0; i < frames && !quitDelivered_; ++i) frame(frameTime);
}

// Turns frames of varying length into steps of equal length and carries the remainder over. With a
// step of 0.02 s and a frame of 0.05 s, two steps run and 0.01 s waits in the accumulator for the
// next frame.
void Engine::runPhysicsSteps() {
  physicsAccumulator_ += time_.frameTime;
  const double step = time_.physicsStep;
  const double frameTime = time_.frameTime;
  int steps = 0;
  // The small tolerance keeps rounding in the running sum from pushing a step that is due into the
  // next frame.
  while (physicsAccumulator_ + 1e-9 >= step && steps < kMaxPhysicsStepsPerFrame) {
    time_.inPhysicsStep = true;
    // Hooks that read frameTime during a step must see the step's length; the frame's own value is
    // put back after the loop.
    time_.frameTime = step;
    forEachLive([](Component& c) {
      if (c.firstFrameDone_ && c.isActiveAndEnabled()) c.onPhysicsStep();
    });
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->physicsStep(step);
    physicsAccumulator_ -= step;
    ++steps;
  }
  time_.inPhysicsStep = false;
  time_.frameTime = frameTime;
  // Drops the backlog when the limit is hit. With a step of 0.02 s and 0.3 s to cover, eight steps
  // use 0.16 s and the remaining 0.14 s is cut to 0.02 s, so later frames don't have to catch up.
  if (steps == kMaxPhysicsStepsPerFrame) physicsAccumulator_ = std::min(physicsAccumulator_, step);
}

void Engine::runFirstFrames() {
  std::vector<Component*> waiting;
  // Swapped out first, so components created by an onFirstFrame hook join the emptied list and get
  // their turn in the next frame.
  waiting.swap(awaitingFirstFrame_);
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    Component* c = waiting[i];
    if (!c) continue;
    if (c->object().isDestroyed()) continue;
    if (!c->isActiveAndEnabled()) {
      // A component that is hidden or disabled keeps waiting, and gets its first frame in the
      // first pass that finds it active.
      awaitingFirstFrame_.push_back(c);
      continue;
    }
    c->firstFrameDone_ = true;
    c->onFirstFrame();
  }
}

void Engine::runFrameHooks() {
  forEachLive([](Component& c) {
    if (c.firstFrameDone_ && c.isActiveAndEnabled()) c.onFrame();
  });
}

void Engine::runLateFrame() {
  forEachLive([](Component& c) {
    if (c.firstFrameDone_ && c.isActiveAndEnabled()) c.onLateFrame();
  });
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->lateFrame();
}

// The order matters: destroyed objects are freed before a scene change, a new scene's components
// exist before the quit is announced, and preferences are saved after the quit hooks may have
// written to them.
void Engine::endOfFrame() {
  scheduler_.resumeEndOfFrame();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->endFrame();
  freeDestroyed();
  activatePendingLoads();
  if (quitRequested_ && !quitDelivered_) {
    quitDelivered_ = true;
    forEachLive([](Component& c) {
      if (c.created_) c.onAppQuit();
    });
    prefs_->save();
  }
  // Compacting shifts indices, so it waits until this frame's passes over the list are over.
  compactComponents();
  // Input is reset here and not at the start of a frame, which would wipe what was put in between
  // frames.
  input_.beginFrame();
}

// Within a frame this just sets a flag that endOfFrame() acts on; outside one, it delivers the
// quit immediately. Repeated calls have no further effect once it is delivered.
void Engine::quit() {
  quitRequested_ = true;
  if (!inFrame_ && !quitDelivered_) {
    quitDelivered_ = true;
    forEachLive([](Component& c) {
      if (c.created_) c.onAppQuit();
    });
    prefs_->save();
  }
}

void Engine::appPause(bool paused) {
  forEachLive([paused](Component& c) {
    if (c.created_) c.onAppPause(paused);
  });
}

void Engine::appFocus(bool focused) {
  forEachLive([focused](Component& c) {
    if (c.created_) c.onAppFocus(focused);
  });
}

void Engine::lowMemory() {
  forEachLive([](Component& c) {
    if (c.created_) c.onLowMemory();
  });
}

std::size_t Engine::liveComponentCount() const {
  // Counts hidden components too, and those of objects marked destroyed but not freed yet, because
  // an entry becomes null only in destroyTree().
  return static_cast<std::size_t>(
      std::count_if(components_.begin(), components_.end(), [](Component* c) { return c; }));
}

// --- lifecycle ---------------------------------------------------------------

void Engine::objectBecameShown(SceneObject& object) {
  if (object.isDestroyed()) return;
  if (!object.scene_->live_) return;  // woken when the scene goes live
  if (deferringCreation()) {
    deferredWake_.emplace_back(&object);
    return;
  }
  // Walked by index against the current size, because an onCreate or onShow hook may add
  // components to this same object.
  auto& list = object.components_;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // A hook may hide or destroy the object; the rest then wait.
    if (!object.shownInHierarchy_ || object.isDestroyed()) return;
    Component& c = *list[i];
    if (!c.created_) wakeComponent(c);
    if (!object.shownInHierarchy_ || object.isDestroyed()) return;
    // A component added from an onCreate must not show that onCreate's
    // owner early: the owner's own wake shows it once onCreate returns.
    if (c.enabled_ && !c.shownNotified_ && !c.creating_) {
      // Set before the hook runs, so that a nested call for the same object does not send a second
      // onShow. The flag also pairs each onHide with an earlier onShow.
      c.shownNotified_ = true;
      c.onShow();
    }
  }
}

void Engine::wakeComponent(Component& c) {
  // Marked first, so that a nested wake of the same object, started by onCreate, does not create
  // the component twice.
  c.created_ = true;
  components_.push_back(&c);
  awaitingFirstFrame_.push_back(&c);
  // While this is set, enabling or disabling the component sends nothing. A component that
  // disables itself in onCreate therefore gets no onShow.
  c.creating_ = true;
  c.onCreate();
  c.creating_ = false;
}

void Engine::objectBecameHidden(SceneObject& object) {
  auto& list = object.components_;
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component& c = *list[i];
    if (!c.created_) continue;
    // Hiding uses stopAll() but not cancelCalls(), which is left to destruction.
    scheduler_.stopAll(c);
    if (c.shownNotified_) {
      c.shownNotified_ = false;
      c.onHide();
    }
  }
}

void Engine::componentEnabledChanged(Component& c) {
  // Changes on a hidden object need no hook here: objectBecameShown() reads enabled_ when the
  // object is next shown.
  if (!c.created_ || c.creating_ || !c.object().shownInHierarchy() || c.object().isDestroyed())
    return;
  if (c.enabled_ && !c.shownNotified_) {
    c.shownNotified_ = true;
    c.onShow();
  } else if (!c.enabled_ && c.shownNotified_) {
    c.shownNotified_ = false;
    c.onHide();
  }
}

void Engine::wakeDeferred() {
  while (!deferredWake_.empty()) {
    // Hooks may queue more objects while a batch wakes, so each batch is moved out before it is
    // walked. Objects hidden or freed in the meantime are skipped; a hidden one wakes when it is
    // shown.
    std::vector<Ref<SceneObject>> batch;
    batch.swap(deferredWake_);
    for (auto& ref : batch)
      if (SceneObject* o = ref.get(); o && o->shownInHierarchy()) objectBecameShown(*o);
  }
}

Engine::Construction::Construction(Engine& engine) : engine_(engine) {
  ++engine_.constructionDepth_;
}

Engine::Construction::~Construction() {
  // Constructions nest, and only the end of the outermost one wakes what was queued.
  if (--engine_.constructionDepth_ == 0) engine_.wakeDeferred();
}

// Silences a whole subtree without freeing it. Its memory stays valid until freeDestroyed() or a
// scene change, and onDestroy runs only then.
void Engine::markDestroyed(SceneObject& object) {
  std::vector<SceneObject*> stack{&object};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->destroyed_ = true;
    // Nothing of a destroyed object runs again, even before it is freed.
    for (auto& c : o->components_) {
      scheduler_.cancelCalls(*c);
      scheduler_.stopAll(*c);
    }
    for (auto& child : o->children_) stack.push_back(child.get());
  }
  // Only the top object is queued, as its descendants are freed along with it.
  destroyed_.emplace_back(&object);
}

void Engine::freeDestroyed() {
  // Freeing may destroy more (onDestroy hooks); keep going until none is left.
  while (!destroyed_.empty()) {
    std::vector<Ref<SceneObject>> batch;
    batch.swap(destroyed_);
    for (auto& ref : batch) {
      SceneObject* o = ref.get();
      if (!o) continue;  // freed with an ancestor
      if (auto owned = o->detach()) destroyTree(std::move(owned));
    }
  }
}

// Takes ownership, so the object is freed on return, after its hooks have run and the systems have
// been told.
void Engine::destroyTree(std::unique_ptr<SceneObject> object) {
  // Children first, as their components may still refer to the parent's.
  while (!object->children_.empty()) {
    auto child = std::move(object->children_.back());
    object->children_.pop_back();
    child->destroyed_ = true;
    destroyTree(std::move(child));
  }
  for (auto& c : object->components_) {
    scheduler_.cancelCalls(*c);
    scheduler_.stopAll(*c);
    // A component that was never created, such as one on an object never shown, gets no onDestroy
    // either.
    if (!c->created_) continue;
    if (c->shownNotified_) {
      c->shownNotified_ = false;
      c->onHide();
    }
    c->onDestroy();
    // Done a second time because onHide and onDestroy may themselves have scheduled new work for
    // this component.
    scheduler_.cancelCalls(*c);
    scheduler_.stopAll(*c);
    auto it = std::find(components_.begin(), components_.end(), c.get());
    // Nulled, not erased: forEachLive() walks by index up to a count taken at its start, and
    // erasing would shift the entries under it.
    if (it != components_.end()) *it = nullptr;
    std::erase(awaitingFirstFrame_, c.get());
  }
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->objectFreed(*object);
}

void Engine::compactComponents() {
  std::size_t nulls =
      static_cast<std::size_t>(std::count(components_.begin(), components_.end(), nullptr));
  // Compacts only when it pays: more than 64 nulls that also make up over a quarter of the list.
  // 65 nulls among 259 entries qualify, among 260 they do not.
  if (nulls > 64 && nulls * 4 > components_.size()) std::erase(components_, nullptr);
}

// --- scenes ------------------------------------------------------------------

const BuildTable::Entry* Engine::sceneEntry(int buildIndex) {
  const auto* entry = buildTable_.find(buildIndex);
  if (!entry) log_.error(fmt::format("Scene {} is not in the build table", buildIndex));
  return entry;
}

const BuildTable::Entry* Engine::sceneEntry(std::string_view name) {
  const auto* entry = buildTable_.find(name);
  if (!entry) log_.error(fmt::format("Scene '{}' is not in the build table", name));
  return entry;
}

bool Engine::loadScene(int buildIndex) {
  const auto* entry = sceneEntry(buildIndex);
  // Only the index is recorded, so the last valid request in a frame wins, and an unknown scene
  // leaves an earlier request standing.
  if (entry) pendingLoad_ = entry->index;
  return entry != nullptr;
}

bool Engine::loadScene(std::string_view name) {
  const auto* entry = sceneEntry(name);
  if (entry) pendingLoad_ = entry->index;
  return entry != nullptr;
}

std::shared_ptr<SceneLoad> Engine::startBackgroundLoad(const BuildTable::Entry* entry) {
  auto load = std::shared_ptr<SceneLoad>(new SceneLoad(entry ? entry->index : -1));
  if (!entry) {
    // An unknown scene still yields a load object, already failed, so callers need no null check.
    load->failed_ = true;
    return load;
  }
  // The newest request wins, so an older staged scene can never go live over it.
  for (auto& older : std::exchange(backgroundLoads_, {})) dropLoad(*older);
  backgroundLoads_.push_back(load);
  return load;
}

void Engine::dropLoad(SceneLoad& load) {
  load.failed_ = true;
  const auto* entry = buildTable_.find(load.buildIndex_);
  log_.info(fmt::format("Background load of scene {} \"{}\" dropped", load.buildIndex_,
                        entry ? entry->name : std::string()));
  if (!load.staged_) return;
  // What its builder kept across scenes lives on without the scene.
  {
    // This scope ends before the staged scene is released, so the kept objects are woken first,
    // unless an outer Construction is still open.
    Construction construction(*this);
    for (auto& kept : load.staged_->keptWhileBuilding_)
      if (SceneObject* o = kept.get()) queueWake(*o);
  }
  load.staged_.reset();
}

std::shared_ptr<SceneLoad> Engine::loadSceneInBackground(int buildIndex) {
  return startBackgroundLoad(sceneEntry(buildIndex));
}

std::shared_ptr<SceneLoad> Engine::loadSceneInBackground(std::string_view name) {
  return startBackgroundLoad(sceneEntry(name));
}

bool Engine::loadSceneNow(int buildIndex) {
  const auto* entry = sceneEntry(buildIndex);
  if (entry) replaceActiveScene(buildScene(*entry));
  return entry != nullptr;
}

bool Engine::loadSceneNow(std::string_view name) {
  const auto* entry = sceneEntry(name);
  if (entry) replaceActiveScene(buildScene(*entry));
  return entry != nullptr;
}

std::unique_ptr<Scene> Engine::buildScene(const BuildTable::Entry& entry) {
  // The scene is not live yet, so objects the builder shows in it run no hooks until makeLive().
  // An entry without a builder gives an empty scene.
  auto scene = std::make_unique<Scene>(*this, entry.name, entry.index);
  if (entry.build) entry.build(*scene);
  return scene;
}

void Engine::activatePendingLoads() {
  if (pendingLoad_) {
    // Cleared before the scene is built, so a loadScene() call from the new scene's hooks survives
    // and is handled at the end of the next frame.
    int index = *std::exchange(pendingLoad_, std::nullopt);
    if (const auto* entry = buildTable_.find(index)) replaceActiveScene(buildScene(*entry));
  }
  for (std::size_t i = 0; i < backgroundLoads_.size();) {
    std::shared_ptr<SceneLoad> load = backgroundLoads_[i];
    if (!load->staged_) {
      // Built now, shown at the earliest at the end of the next frame.
      load->staged_ = buildScene(*buildTable_.find(load->buildIndex_));
      load->progress_ = 0.9f;
      ++i;
      continue;
    }
    if (!load->allowActivation) {
      ++i;
      continue;
    }
    // Removed from the list before the swap, since replaceActiveScene() drops every load still in
    // it and would mark this one failed.
    backgroundLoads_.erase(backgroundLoads_.begin() + static_cast<std::ptrdiff_t>(i));
    load->progress_ = 1.0f;
    load->done_ = true;
    replaceActiveScene(std::move(load->staged_));
    // Left now: only loads that the new scene asked for while waking.
    i = 0;
  }
}

void Engine::replaceActiveScene(std::unique_ptr<Scene> next) {
  // Loads asked for by the scene that leaves go with it.
  for (auto& load : std::exchange(backgroundLoads_, {})) dropLoad(*load);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->sceneUnloading(*activeScene_);
  Scene& old = *activeScene_;
  // The old scene is still the active one here, so objects that its onDestroy hooks create land in
  // it and are removed by this same loop.
  while (!old.roots_.empty()) {
    auto root = std::move(old.roots_.back());
    old.roots_.pop_back();
    // Marks the whole subtree before any of its hooks run, so a hook sees all of the tree as
    // destroyed.
    if (!root->destroyed_) markDestroyed(*root);
    destroyTree(std::move(root));
  }
  activeScene_ = std::move(next);
  // Before the new scene's own hooks, so that its lines follow this one.
  log_.info(fmt::format("Scene {} \"{}\" live at {:.2f} s", activeScene_->buildIndex(),
                        activeScene_->name(), time_.gameTime));
  makeLive(*activeScene_);
}

void Engine::queueWake(SceneObject& root) {
  std::vector<SceneObject*> stack{&root};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    if (o->shownInHierarchy_) deferredWake_.emplace_back(o);
    // Children are pushed last to first because the stack reverses them: a root A with children B
    // and C is queued as A, B, C.
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it)
      stack.push_back(it->get());
  }
}

void Engine::makeLive(Scene& scene) {
  // Must come before the wake, as objectBecameShown() ignores objects of a scene that is not live.
  // The Construction below collects the whole scene first and wakes it when this function ends.
  scene.live_ = true;
  Construction construction(*this);
  // Objects its builder kept across scenes were made first; they wake first.
  for (auto& kept : std::exchange(scene.keptWhileBuilding_, {}))
    if (SceneObject* o = kept.get()) queueWake(*o);
  for (const auto& root : scene.roots_) queueWake(*root);
}

void Engine::keepAcrossScenes(SceneObject& object) {
  // Climbs to the top, so asking to keep a child moves its entire tree.
  SceneObject* root = &object;
  while (root->parent_) root = root->parent_;
  Scene* from = root->scene_;
  if (from == persistentScene_.get()) return;
  auto owned = from->takeRoot(*root);
  if (!owned) return;
  persistentScene_->addRoot(std::move(owned));
  // Moved out of a scene still being built: nothing of it has been created
  // yet, and it wakes when that scene goes live.
  if (!from->live_) from->keptWhileBuilding_.emplace_back(root);
}

// --- objects -----------------------------------------------------------------

SceneObject& Engine::createObject(std::string name, SceneObject* parent) {
  // Without a parent the object goes into the active scene, even while another scene is being
  // built.
  Scene& scene = parent ? parent->scene() : *activeScene_;
  return scene.createObject(std::move(name), parent);
}

SceneObject& Engine::instantiate(const Template& tmpl, SceneObject* parent) {
  // Holds back onCreate until the template's builder has finished. The hooks then run as this
  // function returns, so the caller normally gets an object that is already awake; inside an outer
  // Construction they wait for that one.
  Construction construction(*this);
  Scene& scene = parent ? parent->scene() : *activeScene_;
  auto object = std::unique_ptr<SceneObject>(new SceneObject(scene, tmpl.name));
  SceneObject& root = *object;
  root.shownSelf_ = tmpl.shown;
  if (parent) {
    root.parent_ = parent;
    parent->children_.push_back(std::move(object));
  } else {
    scene.roots_.push_back(std::move(object));
  }
  root.refreshShown();
  if (tmpl.build) tmpl.build(root);
  return root;
}

namespace {
// Searches depth first, parents before children, and skips everything below a hidden or destroyed
// object. With firstOnly, out must start empty, since any entry in it ends the search.
template <class Pred>
void collectShown(const SceneObject& o, Pred& pred, std::vector<SceneObject*>& out,
                  bool firstOnly) {
  if (!o.shownInHierarchy() || o.isDestroyed()) return;
  if (pred(o)) {
    out.push_back(const_cast<SceneObject*>(&o));
    if (firstOnly) return;
  }
  for (const auto& c : o.children()) {
    collectShown(*c, pred, out, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}
}  // namespace

SceneObject* Engine::findObject(std::string_view name) const {
  // The active scene is searched first, so its object wins over a persistent one of the same name.
  if (SceneObject* o = activeScene_->findShown(name)) return o;
  return persistentScene_->findShown(name);
}

SceneObject* Engine::findWithTag(std::string_view tag) const {
  auto pred = [&](const SceneObject& o) { return o.tag() == tag; };
  std::vector<SceneObject*> out;
  for (const Scene* s : {activeScene_.get(), persistentScene_.get()})
    for (const auto& r : s->roots_) {
      collectShown(*r, pred, out, true);
      if (!out.empty()) return out.front();
    }
  return nullptr;
}

// Lists matches of the active scene before persistent ones, each in hierarchy order; hidden
// objects are left out, and no match gives an empty list.
std::vector<SceneObject*> Engine::findAllWithTag(std::string_view tag) const {
  auto pred = [&](const SceneObject& o) { return o.tag() == tag; };
  std::vector<SceneObject*> out;
  for (const Scene* s : {activeScene_.get(), persistentScene_.get()})
    for (const auto& r : s->roots_) collectShown(*r, pred, out, false);
  return out;
}

}  // namespace lumora
