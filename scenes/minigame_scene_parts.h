#pragma once

#include <memory>
#include <string>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/scene.h"

namespace lumora::minigame_scenes {

// The lobby the mini-games go home to.
inline constexpr int kLobbyIndex = 1;
inline constexpr const char* kLobbyName = "Game_Lobby";

// Registers the mini-games' own sound recipes (assets/minigames/sounds) the
// first time a mini-game scene is built where sound is installed.
void loadMinigameSounds(Engine& engine);

// A clip by its recipe name; empty where sound is not installed (tests).
std::shared_ptr<const SoundClip> clip(Engine& engine, const std::string& name);

// A sound source named `name` under parent playing the clip.
SoundSource& soundSource(Scene& scene, SceneObject* parent, const std::string& name,
                         const std::string& clipName);

// Loads a scene when the back key is pressed.
class BackKeyLoads : public Component {
 public:
  std::string sceneName;

  void onFrame() override;
};

}  // namespace lumora::minigame_scenes
