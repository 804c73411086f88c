#pragma once

#include <memory>
#include <string>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"
#include "lobby/coin_holder.h"

namespace lumora {

class SceneLoad;

// The lobby hub's component: the lobby's copies of the coin balance and the
// coin label, AddCoins through which other screens pay coins, the level and
// its bar, the machine locks and their unlocks, the welcome panel, the
// delayed reward buttons, and the machine loads behind a loading screen.
class LobbyManager : public Component {
 public:
  class DataManager : public CoinHolder<DataManager> {};

  static constexpr int kLobbySceneIndex = 1;
  // The build index of the shop, which a short balance opens.
  static constexpr int kShopSceneIndex = 5;
  // A machine goes live this long after it was asked for, however fast it loads.
  static constexpr float kMachineLoadSeconds = 5;

  int undefinedVariable1 = 0, undefinedVariable2 = 0, undefinedVariable3 = 0;
  Ref<SoundSource> coinsound;

  // The lobby of the loaded lobby scene; each new lobby replaces it.
  static inline Ref<LobbyManager> instance;
  // The balance as last loaded or credited by a lobby; outlives the scene.
  static inline int PlayerCoins = 0;

  int playerCoins = 0;
  int displayedCoins = 0;
  SequenceHandle coinCountUp;
  float countDuration = 0.5f;

  Ref<SceneObject> Loadingscreen, LoadingScreen2, Loadingscreen3, Loadingscreen4;
  Ref<SceneObject> MainUIScreen;
  Ref<SceneObject> WheelObj;
  Ref<SceneObject> welcomeScreen;
  Ref<SceneObject> VidepAdbttn;
  Ref<SceneObject> PartyText;
  Ref<SceneObject> SetiingsPanel;
  Ref<SceneObject> plusOne;
  Ref<SceneObject> LoadingAdPanel;
  Ref<SceneObject> rewardBttn;
  Ref<TextLabel> coinstxt, leveltext;
  // What the coin label counts towards.
  int totalCoins = 0;
  Ref<SoundSource> ButtonSound, BGsound, keysound, purchasedsound;
  Ref<Image> loadingBar;
  Ref<SceneObject> lock1, lock2, lock3;
  int unlockSlot = 0;
  float levelbarvalue = 0;
  Ref<Image> LevelBar;
  int whichscene = 0;
  float Adtimer = 0;
  std::shared_ptr<SceneLoad> sceneLoadOperation;

  // Shown for a while when a card or button leads to a scene not built yet.
  Ref<SceneObject> comingSoon;
  float comingSoonSeconds = 2;

  LobbyManager();

  void onCreate() override;
  void onFirstFrame() override;

  // --- wallet ---------------------------------------------------------------
  void AddCoins(int amount);
  int GetCoinsFromLobby();
  int GetPlayerCoins();
  void UpdateCoinDisplay(bool animate);
  // Whether AddCoins(amount) would pay all of it.
  bool canPay(int amount) const;

  // --- machines --------------------------------------------------------------
  void Slot1Unlock();
  void Slot2Unlock(int price);
  void Slot3Unlock(int price);
  // Machines 1 to 3: open by level, by an unlock, or always (machine 1).
  bool machineOpen(int machine) const;
  void LoadScenes(int sceneNo);
  void LoadScenesWater(int sceneNo);
  void LoadScenesGame3(int sceneNo);
  void LoadScenesGame4(int sceneNo);
  void ShowSceneAfterWait();
  void ActivateScene();
  bool loadPending() const;

  // --- scenes not built yet ---------------------------------------------------
  bool sceneBuilt(int buildIndex) const;
  bool sceneBuilt(const std::string& name) const;
  void showComingSoon();
  void hideComingSoon();

  // --- panels, buttons and adverts ----------------------------------------------
  void Ad_Unlock();
  void videoBttnPress();
  void bttnfalse();
  void welcomepanelon();
  void plusoneActive();
  void videoBtnactive();
  void LoadingOff();
  void showAdafterdelay();
  void UpdateLeaderboard();

 private:
  void showCoins(int figure);
  void slotUnlock(int machine, int price);
  void openShop();
  void loadMachine(const Ref<SceneObject>& screen, int sceneNo);
  Sequence followLoad(std::shared_ptr<SceneLoad> load);
};

}  // namespace lumora
