/*
 * Gives the mini-game scenes their shared sound loading and a back key component. Clips are looked
 * up under the "sounds/" prefix, so loadMinigameSounds has to run before clip or soundSource asks
 * for a mini-game recipe.
 */
#include "scenes/minigame_scene_parts.h"

#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace lumora::minigame_scenes {

namespace {

std::string assetDir() {
  // An empty variable counts as unset and falls through to the folder compiled in.
  if (const char* dir = std::getenv("LUMORA_ASSET_DIR"); dir && *dir) return dir;
  return LUMORA_ASSET_DIR;
}

}  // namespace

void loadMinigameSounds(Engine& engine) {
  AudioSystem* audio = engine.system<AudioSystem>();
  // One clip stands for the whole folder: once it is registered, later scene builds return here.
  if (!audio || engine.resources().has<const SoundClip>("sounds/balloon_pop")) return;
  const std::string folder = assetDir() + "/minigames/sounds";
  if (std::filesystem::is_directory(folder)) audio->loadRecipes(folder);
}

std::shared_ptr<const SoundClip> clip(Engine& engine, const std::string& name) {
  return engine.resources().load<const SoundClip>("sounds/" + name);
}

SoundSource& soundSource(Scene& scene, SceneObject* parent, const std::string& name,
                         const std::string& clipName) {
  SoundSource& source = scene.createObject(name, parent).addComponent<SoundSource>();
  source.clip = clip(scene.engine(), clipName);
  return source;
}

void BackKeyLoads::onFrame() {
  if (engine().input().backPressed()) engine().loadScene(sceneName);
}

}  // namespace lumora::minigame_scenes
