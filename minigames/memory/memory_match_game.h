#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/culture.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

// The lobby's card-pair game, paid for with diamonds: 18 cards, nine pairs;
// the first pair found pays its reward, the second ends the play with a
// bonus, and two misses lose it. Plays are limited per calendar day, and a
// lost play is followed by a cooldown.
class MemoryMatchGame : public Component {
 public:
  static inline Ref<MemoryMatchGame> Instance;
  static constexpr int totalPairs = 9;
  static constexpr int kCards = 2 * totalPairs;

  // --- tuning ------------------------------------------------------------
  int playCost = 1;
  int maxPlaysPerDay = 3;
  float cooldownHours = 1.0f;
  int attemptsPerPlay = 2;
  bool testingMode = false;
  int diamondReward = 5;
  int coinReward = 1000;
  int diamondBonus = 15;
  int coinBonus = 5000;
  float rewardDisplayTime = 3.0f;
  float particleDuration = 1.5f;
  Color diamondPairColor{0, 1, 1, 1};
  Color coinPairColor{1, 0.92156863f, 0.015686275f, 1};

  // --- scene data ----------------------------------------------------------
  Ref<SceneObject> gamePanel;
  std::vector<Ref<Button>> cardButtons;
  Ref<TextLabel> triesRemainingText;
  Ref<TextLabel> cooldownText;
  Ref<TextLabel> resultText;
  Ref<TextLabel> attemptsText;
  Ref<Button> playButton;
  Ref<TextLabel> playButtonText;
  Ref<Image> gameAvailableIndicator;
  std::vector<std::string> cardSymbols;  // pictures by pair number
  std::string cardBack;
  Ref<Image> rewardImage;
  std::string coinSprite;
  std::string diamondSprite;
  std::string bonusSprite;
  Ref<SoundSource> audioSource;
  std::shared_ptr<const SoundClip> matchSound;
  std::shared_ptr<const SoundClip> diamondSound;
  std::shared_ptr<const SoundClip> coinSound;
  std::shared_ptr<const SoundClip> bonusSound;
  // Where reward effects appear, in the component's own object.
  Vec3 defaultParticlePosition;
  std::shared_ptr<const Template> diamondParticles;
  std::shared_ptr<const Template> coinParticles;
  std::shared_ptr<const Template> bonusParticles;

  // --- state ---------------------------------------------------------------
  std::array<int, kCards> cardValues{};
  std::array<int, kCards> cardRewardTypes{};
  int selectedCardCount = 0;
  int firstCardIndex = -1;
  int secondCardIndex = -1;
  int matchesFound = 0;
  int playsRemainingToday = 0;
  int attemptsRemaining = 0;
  LocalTime lastPlayTime = LocalTime::min();
  bool gameActive = false;
  bool wasSuccessful = false;
  int lastKnownDiamonds = 0;

  void StartGame();
  void OnCardClick(int cardIndex);
  bool CanPlayGame();
  void ResetDailyPlays();

  void UpdateUI();
  void UpdateAttemptsText();
  void UpdateAvailabilityIndicator();
  void EndGame();
  void SetAllCardsInteractable(bool state, bool onlyFaceDown);
  void LoadGameData();
  void SaveGameData();
  void InitializeCards();

  // Seconds of cooldown left now (0 when none applies).
  double cooldownRemaining() const;
  bool faceUp(int cardIndex) const;

  void onCreate() override;
  void onFirstFrame() override;

 private:
  void RefreshStatus();
  void beginPlay();
  void endTry();
  void turnDown(int cardIndex);
  Sequence CheckMatch();
  Sequence ShowReward(int type);
  void creditCoins(int amount);
  void creditDiamonds(int amount);
  int diamonds() const;
  std::string minutesAndSeconds(double seconds) const;
  bool usable() const { return dataValid_; }

  bool dataValid_ = false;
};

}  // namespace lumora
