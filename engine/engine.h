#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clock.h"
#include "engine/culture.h"
#include "engine/input_state.h"
#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/pref_store.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/scheduler.h"
#include "engine/services.h"
#include "engine/settings.h"
#include "engine/time.h"

namespace lumora {

// A part of the engine with its own work in the frame (input, physics,
// animation, drawing, sound). Each stage is optional.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void input() {}
  virtual void physicsStep(double /*step*/) {}
  virtual void animate() {}
  virtual void lateFrame() {}
  virtual void draw() {}
  virtual void endFrame() {}
  // An object is about to be freed: drop anything that refers to it.
  virtual void objectFreed(SceneObject&) {}
  // The loaded scene is about to be replaced.
  virtual void sceneUnloading(Scene&) {}
};

struct EngineOptions {
  std::optional<std::uint32_t> seed;
  std::string dataDir;  // empty: no preference store file (kept in memory)
  LogLevel logLevel = LogLevel::Info;
};

// The game's engine: objects and their hooks in a fixed frame order, time,
// delayed calls and sequences, scenes, and the services components reach.
class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // --- services ------------------------------------------------------------
  Logger& log() { return log_; }
  const Time& time() const { return time_; }
  // A negative scale counts as 0; a non-finite or absurd one is refused
  // with a warning and the last good scale stays.
  void setTimeScale(double scale);
  void setTargetFrameRate(int fps) { time_.targetFrameRate = fps; }
  Random& random() { return random_; }
  Clock& clock() { return *clock_; }
  void setClock(std::unique_ptr<Clock> clock) { clock_ = std::move(clock); }
  const Culture& culture() const { return culture_; }
  Settings& settings() { return settings_; }
  PrefStore& prefs() { return *prefs_; }
  void setPrefs(std::unique_ptr<PrefStore> prefs) { prefs_ = std::move(prefs); }
  Resources& resources() { return resources_; }
  // Where the game keeps its files; empty for an engine kept in memory (tests).
  const std::string& dataDir() const { return dataDir_; }
  Scheduler& scheduler() { return scheduler_; }
  MainThreadQueue& mainThread() { return mainThread_; }
  InputState& input() { return input_; }
  // Platform services (web requests, links, secure storage …) by interface.
  Services& services() { return services_; }
  // The window's size in pixels (the headless frame's when there is none).
  Vec2 screenSize() const { return screenSize_; }
  void setScreenSize(Vec2 size) { screenSize_ = size; }

  template <class T>
  T& addSystem(std::unique_ptr<T> system) {
    T& ref = *system;
    systems_.push_back(std::move(system));
    return ref;
  }
  template <class T>
  T* system() const {
    for (const auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // --- frames ---------------------------------------------------------------
  // Runs one frame that lasted realSeconds of real time.
  void frame(double realSeconds);
  // One frame after a long absence (the app suspended, the machine asleep):
  // real and unscaled time move by all of it, game time by a capped frame.
  void stall(double realSeconds);
  // Runs frames of a fixed length until the game time has moved by seconds.
  void advance(double seconds, double frameTime = 1.0 / 60.0);
  bool quitRequested() const { return quitRequested_; }
  // Quits at the end of the frame: every component hears onAppQuit, the
  // preference store is saved.
  void quit();

  // --- application events -----------------------------------------------
  void appPause(bool paused);
  void appFocus(bool focused);
  void lowMemory();

  // --- scenes ---------------------------------------------------------------
  BuildTable& buildTable() { return buildTable_; }
  // Takes effect at the end of the frame. False (and an error) for a scene
  // that is not in the build table. Replacing the loaded scene drops the
  // background loads asked for before it (they report failed()).
  bool loadScene(int buildIndex);
  bool loadScene(std::string_view name);
  // One background load at a time: a newer request drops the older one.
  std::shared_ptr<SceneLoad> loadSceneInBackground(int buildIndex);
  std::shared_ptr<SceneLoad> loadSceneInBackground(std::string_view name);
  // Loads a scene right away, outside any frame (start-up and tests).
  bool loadSceneNow(int buildIndex);
  bool loadSceneNow(std::string_view name);
  Scene& activeScene() { return *activeScene_; }
  const std::string& activeSceneName() const { return activeScene_->name(); }
  int activeSceneIndex() const { return activeScene_->buildIndex(); }
  Scene& persistentScene() { return *persistentScene_; }
  // Moves a root object to the persistent scene, which survives loads.
  void keepAcrossScenes(SceneObject& object);

  // --- objects ---------------------------------------------------------------
  // Creates an object in the active scene (or under parent).
  SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
  // Clones a template under parent (or as a root of the active scene).
  SceneObject& instantiate(const Template& tmpl, SceneObject* parent = nullptr);
  SceneObject* findObject(std::string_view name) const;
  SceneObject* findWithTag(std::string_view tag) const;
  std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
  template <class T>
  T* findComponent() const;
  template <class T>
  std::vector<T*> findComponents() const;

  // Defers the creation hooks of objects built inside its lifetime until it
  // ends, so that a builder can set fields before onCreate runs.
  class Construction {
   public:
    explicit Construction(Engine& engine);
    ~Construction();
    Construction(const Construction&) = delete;
    Construction& operator=(const Construction&) = delete;

   private:
    Engine& engine_;
  };

  std::size_t liveComponentCount() const;

 private:
  friend class SceneObject;
  friend class Scene;
  friend class Component;

  // Called by SceneObject when its shown state in the hierarchy changes or
  // a component is attached.
  void objectBecameShown(SceneObject& object);
  void objectBecameHidden(SceneObject& object);
  void wakeComponent(Component& component);
  void componentEnabledChanged(Component& component);
  void markDestroyed(SceneObject& object);
  bool deferringCreation() const { return constructionDepth_ > 0; }
  void wakeDeferred();

  void runPhysicsSteps();
  void runFirstFrames();
  void runFrameHooks();
  void runLateFrame();
  void endOfFrame();
  void freeDestroyed();
  void activatePendingLoads();
  void replaceActiveScene(std::unique_ptr<Scene> next);
  std::unique_ptr<Scene> buildScene(const BuildTable::Entry& entry);
  // The scene's entry, or null with an error in the log.
  const BuildTable::Entry* sceneEntry(int buildIndex);
  const BuildTable::Entry* sceneEntry(std::string_view name);
  std::shared_ptr<SceneLoad> startBackgroundLoad(const BuildTable::Entry* entry);
  void dropLoad(SceneLoad& load);
  void makeLive(Scene& scene);
  // Queues the shown objects of a subtree for creation, in hierarchy order.
  void queueWake(SceneObject& root);
  void destroyTree(std::unique_ptr<SceneObject> object);
  void compactComponents();
  template <class F>
  void forEachLive(F&& f);

  Logger log_;
  std::string dataDir_;
  Time time_;
  Random random_;
  std::unique_ptr<Clock> clock_;
  Culture culture_;
  Settings settings_;
  std::unique_ptr<PrefStore> prefs_;
  Resources resources_;
  Scheduler scheduler_;
  MainThreadQueue mainThread_;
  InputState input_;
  Services services_;
  Vec2 screenSize_{1280, 720};
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  BuildTable buildTable_;

  std::unique_ptr<Scene> persistentScene_;
  std::unique_ptr<Scene> activeScene_;
  std::optional<int> pendingLoad_;
  std::vector<std::shared_ptr<SceneLoad>> backgroundLoads_;

  // Created components in creation order; freed ones become null until compacted.
  std::vector<Component*> components_;
  std::vector<Component*> awaitingFirstFrame_;
  std::vector<Ref<SceneObject>> destroyed_;  // freed ones test absent
  std::vector<Ref<SceneObject>> deferredWake_;
  int constructionDepth_ = 0;
  double physicsAccumulator_ = 0;
  bool quitRequested_ = false;
  bool quitDelivered_ = false;
  bool inFrame_ = false;
  bool uncappedFrame_ = false;
};

template <class F>
void Engine::forEachLive(F&& f) {
  std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && !c->object().isDestroyed()) f(*c);
  }
}

template <class T>
T* Engine::findComponent() const {
  for (Component* c : components_)
    if (c && c->object().shownInHierarchy() && !c->object().isDestroyed())
      if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Engine::findComponents() const {
  std::vector<T*> out;
  for (Component* c : components_)
    if (c && c->object().shownInHierarchy() && !c->object().isDestroyed())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  return out;
}

}  // namespace lumora
