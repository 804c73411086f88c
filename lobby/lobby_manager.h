#pragma once

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"
#include "lobby/coin_holder.h"

namespace lumora {

// The lobby hub's component. This is its wallet side: the lobby's copies of
// the coin balance, the coin label with its count-up, and AddCoins, through
// which other screens pay coins.
class LobbyManager : public Component {
 public:
  class DataManager : public CoinHolder<DataManager> {};

  // The lobby of the loaded lobby scene; each new lobby replaces it.
  static inline Ref<LobbyManager> instance;
  // The balance as last loaded or credited by a lobby; outlives the scene.
  static inline int PlayerCoins = 0;

  int playerCoins = 0;
  // What the coin label counts towards.
  int totalCoins = 0;
  int displayedCoins = 0;
  float countDuration = 0.5f;
  Ref<SoundSource> coinsound;
  Ref<TextLabel> coinstxt;
  SequenceHandle coinCountUp;

  void onCreate() override;

  void AddCoins(int amount);
  int GetCoinsFromLobby();
  int GetPlayerCoins();
  void UpdateCoinDisplay(bool animate);

 private:
  void showCoins(int figure);
};

}  // namespace lumora
