#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene_object.h"

namespace lumora {

class Engine;

// The loaded objects of one scene (or of the persistent scene that holds
// objects kept across loads).
class Scene {
 public:
  Scene(Engine& engine, std::string name, int buildIndex);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }
  Engine& engine() const { return engine_; }

  // Creates an object under parent, or as a root of this scene.
  SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
  const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }

  // Components of a scene being built or loaded in the background are not
  // created until the scene becomes live.
  bool isLive() const { return live_; }

  // Depth-first search over shown objects.
  SceneObject* findShown(std::string_view name) const;

 private:
  friend class Engine;
  friend class SceneObject;

  std::unique_ptr<SceneObject> takeRoot(SceneObject& object);
  void addRoot(std::unique_ptr<SceneObject> object, std::size_t index = SIZE_MAX);

  Engine& engine_;
  std::string name_;
  int buildIndex_;
  std::vector<std::unique_ptr<SceneObject>> roots_;
  bool live_ = false;
  // Roots its builder moved to the persistent scene; they wake with this scene.
  std::vector<Ref<SceneObject>> keptWhileBuilding_;
};

using SceneBuilder = std::function<void(Scene&)>;

// Every scene of the game with its build index and name.
class BuildTable {
 public:
  struct Entry {
    int index;
    std::string name;
    SceneBuilder build;
  };

  // Indices are given explicitly because some are fixed by the game.
  void add(int index, std::string name, SceneBuilder build);
  const Entry* find(int index) const;
  const Entry* find(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// A scene loading in the background. While activation is held back the
// progress stops at 0.9; done once the scene has replaced the loaded one.
class SceneLoad {
 public:
  float progress() const { return progress_; }
  bool done() const { return done_; }
  // The load could not start or was dropped; it will never become live.
  bool failed() const { return failed_; }
  bool allowActivation = true;
  int buildIndex() const { return buildIndex_; }

 private:
  friend class Engine;
  explicit SceneLoad(int index) : buildIndex_(index) {}
  int buildIndex_;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
  std::unique_ptr<Scene> staged_;
};

// A template object: a named factory that builds a fresh object tree under
// the root it is given. Cloning it calls the factory.
struct Template {
  std::string name;
  std::function<void(SceneObject& root)> build;
  // Clones start hidden while this is false (a pool prepares hidden copies).
  bool shown = true;
};

}  // namespace lumora
