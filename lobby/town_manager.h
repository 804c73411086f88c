#pragma once

#include <array>
#include <string>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

// The town: up to four buildings bought in a fixed order with coins. Each
// owned building pays its rate into "Credit" every second while the town
// is open, and entering the town offers what the buildings made meanwhile
// (at most a day's worth each; the first offer of a run is a gift).
class TownManager : public Component {
 public:
  static constexpr int kBuildings = 4;
  static constexpr std::array<int, kBuildings> kPrices = {0, 1000000, 2000000, 5000000};
  static constexpr double kMaxAwaySeconds = 86400;

  std::array<Ref<SceneObject>, kBuildings + 1> panels;
  std::array<Ref<SceneObject>, kBuildings> Shops;
  std::array<Ref<SceneObject>, kBuildings> VFX;
  Ref<TextLabel> coinstxt;
  Ref<TextLabel> awayCoinsText;
  Ref<TextLabel> totalCoinsPerSecondText;
  Ref<SceneObject> awayPanel;
  std::array<float, kBuildings> coinGenerationRates{};
  int whichpanel = 0;
  int c = 0;
  Ref<SoundSource> buildsound, bttnsound, collectcoinssound;
  std::array<float, kBuildings> lastCollectedTime{};
  float coinGeneratedWhileAway = 0;
  std::array<Ref<TextLabel>, kBuildings> coinsPerSecondTexts;
  Ref<Button> collectButton;
  float totalCoinsPerSecond = 0;
  // Set once this run has made its first away offer or paid its first purchase.
  static inline int newSession = 0;

  TownManager();

  void onFirstFrame() override;

  void Purchase(int index);
  void CollectAwayCoins();
  void ShowShop1() { StartShop(0); }
  void ShowShop2() { StartShop(1); }
  void ShowShop3() { StartShop(2); }
  void ShowShop4() { StartShop(3); }

  static std::string FormatCoins(float coins);
  void TogglePanels(int index);
  void UpdateCredits(int price);
  void ActivateVFX(int index);
  void UpdateCoinsText();
  void UpdateCoinsPerSecond(int index);
  void UpdateTotalCoinsPerSecond();
  void SaveLastCollectedTime(int index);
  void StartCoinGeneration();
  void CalculateCoinsWhileAway();
  void StartShop(int index);

  // The engine time the town settles by: real seconds since the run started.
  double now() const;
  // Buildings owned as stored, kept to 0..4.
  int ownedBuildings();

 private:
  void hideBanner();
  void credit(long long amount);
  Sequence produce(int index);
  Sequence blink(int index);
  std::array<bool, kBuildings> producing_{};
};

}  // namespace lumora
