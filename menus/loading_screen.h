#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

class SceneLoad;

// The start-up loading screen: shows its objects one by one, then goes on
// to the lobby.
class LoadingScreen : public Component {
 public:
  std::vector<Ref<SceneObject>> objectsToActivate;
  float activationDelay = 0.03f;
  std::string nextSceneName;

  void onFirstFrame() override;

 private:
  Sequence showOneByOne();
};

// A scene load in the background with its progress on a slider and a text.
class LevelLoader : public Component {
 public:
  static inline Ref<LevelLoader> instance;

  Ref<SceneObject> loadingScrn;
  Ref<SceneObject> Game3Panel;
  Ref<Slider> slider;
  Ref<TextLabel> progressTxt;

  void onFirstFrame() override;
  void LoadLevel(int sceneIndex);
  void EnableShopScrn();

 private:
  Sequence loadAsynchronously(int sceneIndex);
  Sequence waitTwoSeconds();
  bool loading_ = false;
};

}  // namespace lumora
