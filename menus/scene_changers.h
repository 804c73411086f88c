#pragma once

#include <string>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"

namespace lumora {

// A scene change that shows the top banner at once and remembers where the
// player came from; entering the lobby again shows an interstitial.
class LoadScene : public Component {
 public:
  void LoadNewScene(int l);
};

// A scene change that can be undone: loadScene remembers the scene left,
// whichSceneLoad goes back to it (the lobby when none is remembered).
class LoadSceneScript : public Component {
 public:
  Ref<SoundSource> btnsound;
  int sceneToGo = 0;

  void loadScene(int SceneNo);
  void whichSceneLoad();
};

class BackToLobby : public Component {
 public:
  std::string lobbySceneName = "Game_Lobby";
  int lobbySceneIndex = 1;
  Ref<SoundSource> buttonSound;

  void GoToLobby();
};

// Loads the lobby 2 s after its first frame.
class Load : public Component {
 public:
  Load();
  void onFirstFrame() override;
  void load();
};

// Loads the lobby k seconds after its first frame, with time running.
class loaad : public Component {
 public:
  int k = 3;
  loaad();
  void onFirstFrame() override;
  void zzz();
};

// Keeps its object across scene loads.
class DDOL : public Component {
 public:
  void onFirstFrame() override;
};

// The back key quits the game.
class Quit : public Component {
 public:
  void onFrame() override;
};

}  // namespace lumora
