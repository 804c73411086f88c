/*
 * Plays a card-matching game limited by a daily count, a cooldown and a price in diamonds.
 * StartGame asks CanPlayGame, takes the price and calls beginPlay, which deals the cards and
 * records the play. OnCardClick turns cards up until two are chosen; the CheckMatch sequence then
 * judges them and goes on to endTry for another pick or to EndGame. gameActive and
 * selectedCardCount hold back input meanwhile, and RefreshStatus renews the labels and the button
 * twice a second.
 */
#include "minigames/memory/memory_match_game.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "lobby/diamond_counter.h"
#include "lobby/lobby_manager.h"
#include "minigames/payout.h"

namespace lumora {

namespace {

constexpr const char* kPlaysKey = "MM_PlaysToday";
constexpr const char* kLastPlayKey = "MM_LastPlay";
constexpr const char* kCreditKey = "Credit";
constexpr int kDiamondPairs = 3;
enum RewardType { kDiamondPair = 1, kCoinPair = 2, kBonus = 3 };

// Rounds down to the calendar day, so 23:59 and 00:01 two minutes later give different dates.
std::chrono::sys_days dateOf(LocalTime t) {
  return std::chrono::sys_days{std::chrono::floor<std::chrono::days>(t.time_since_epoch())};
}

Image* cardImage(const Ref<Button>& card) {
  return card ? card->object().getComponent<Image>() : nullptr;
}

}  // namespace

// --- set-up ----------------------------------------------------------------------

void MemoryMatchGame::onCreate() {
  // The first live panel keeps the place and a later one destroys itself. A destroyed holder does
  // not block a new one.
  if (Instance && Instance.identity() != this && !Instance->object().isDestroyed()) {
    object().destroy();
    return;
  }
  Instance = this;
  expose("RefreshStatus", &MemoryMatchGame::RefreshStatus);
}

void MemoryMatchGame::onFirstFrame() {
  // Keeps a duplicate turned away in onCreate from hooking up the buttons or starting the timer.
  if (Instance.identity() != this) return;
  // The order matters: begin() + kCards is a valid iterator only once the size has been checked,
  // and && stops before it when there are too few buttons.
  dataValid_ = cardButtons.size() >= static_cast<std::size_t>(kCards) &&
               cardSymbols.size() >= static_cast<std::size_t>(totalPairs) &&
               std::all_of(cardButtons.begin(), cardButtons.begin() + kCards,
                           [](const Ref<Button>& b) { return cardImage(b) != nullptr; });
  if (!dataValid_)
    log().error(fmt::format(
        "MemoryMatchGame: the panel needs {} card buttons with images and {} card symbols "
        "(it has {} and {}); play stays off",
        kCards, totalPairs, cardButtons.size(), cardSymbols.size()));
  for (std::size_t i = 0; i < cardButtons.size(); ++i) {
    Ref<Button> card = cardButtons[i];
    if (!card) continue;
    // The handler holds a reference it can test instead of a bare this, so a press after the panel
    // is gone does nothing.
    Ref<MemoryMatchGame> self = this;
    const int index = static_cast<int>(i);
    card->onPress.add([self, index] {
      if (self) self->OnCardClick(index);
    });
    if (Image* image = cardImage(card)) image->color = Color::white();
    card->interactable = false;
  }
  if (rewardImage) rewardImage->object().setShown(false);
  // Must come before UpdateUI, which shows the plays left and the cooldown read here.
  LoadGameData();
  if (playButton) {
    Ref<MemoryMatchGame> self = this;
    playButton->onPress.add([self] {
      if (self) self->StartGame();
    });
  }
  lastKnownDiamonds = diamonds();
  UpdateUI();
  UpdateAvailabilityIndicator();
  callRepeating("RefreshStatus", 0.5f, 0.5f);
}

void MemoryMatchGame::RefreshStatus() {
  if (int now = diamonds(); now != lastKnownDiamonds) lastKnownDiamonds = now;
  UpdateUI();
  UpdateAvailabilityIndicator();
}

int MemoryMatchGame::diamonds() const {
  return DiamondCounter::Instance(engine()).Diamonds();
}

// --- stored data -------------------------------------------------------------------

void MemoryMatchGame::LoadGameData() {
  // Testing mode neither loads nor saves the counts, so trial plays do not use up the real ones.
  if (testingMode) {
    playsRemainingToday = 999;
    lastPlayTime = LocalTime::min();
    return;
  }
  PrefStore& prefs = engine().prefs();
  const LocalTime now = engine().clock().localNow();
  // The key holds plays used, not plays left: with a limit of 5 and 2 used, 3 remain. Lowering the
  // limit can make this negative, which is why the label clamps it and the tests use <= 0.
  playsRemainingToday = maxPlaysPerDay - prefs.getInt(kPlaysKey, 0);
  const std::string stored = prefs.getString(kLastPlayKey, "");
  // LocalTime::min() stands for "never played" throughout; it is stored as an empty string.
  lastPlayTime = LocalTime::min();
  if (!stored.empty()) {
    if (auto parsed = engine().culture().parseDateTime(stored)) {
      lastPlayTime = *parsed;
      if (lastPlayTime > now) {
        // A clock set back must not lengthen the wait beyond the cooldown.
        log().warning(
            fmt::format("MemoryMatchGame: last play {} lies in the future; taken as now", stored));
        lastPlayTime = now;
      }
    } else {
      log().warning(fmt::format(
          "MemoryMatchGame: cannot read the last play time '{}'; taken as now", stored));
      // Taking it as now keeps the plays already used and starts the cooldown afresh, rather than
      // granting a new day.
      lastPlayTime = now;
    }
  }
  // Compares dates, not elapsed hours: after a play at 23:50, loading at 00:10 gives the full
  // count again. The old time may stay in lastPlayTime, but with no plays used cooldownRemaining
  // gives 0.
  if (lastPlayTime == LocalTime::min() || dateOf(now) > dateOf(lastPlayTime)) {
    playsRemainingToday = maxPlaysPerDay;
    prefs.setInt(kPlaysKey, 0);
    prefs.setString(kLastPlayKey, "");
    wasSuccessful = false;
  }
}

void MemoryMatchGame::SaveGameData() {
  if (testingMode) return;
  PrefStore& prefs = engine().prefs();
  // Converted back to plays used, the form LoadGameData expects.
  prefs.setInt(kPlaysKey, maxPlaysPerDay - playsRemainingToday);
  prefs.setString(kLastPlayKey, lastPlayTime == LocalTime::min()
                                    ? std::string()
                                    : engine().culture().generalDateTime(lastPlayTime));
  prefs.save();
}

void MemoryMatchGame::ResetDailyPlays() {
  playsRemainingToday = maxPlaysPerDay;
  wasSuccessful = false;
  lastPlayTime = LocalTime::min();
  // Writes the keys directly because SaveGameData does nothing in testing mode.
  PrefStore& prefs = engine().prefs();
  prefs.setInt(kPlaysKey, 0);
  prefs.setString(kLastPlayKey, "");
  prefs.save();
  UpdateUI();
}

// --- starting ----------------------------------------------------------------------

double MemoryMatchGame::cooldownRemaining() const {
  // There is no wait after a won play, nor while none of today's plays has been used.
  if (testingMode || wasSuccessful || maxPlaysPerDay - playsRemainingToday <= 0) return 0;
  if (lastPlayTime == LocalTime::min()) return 0;
  // Negative hours count as no cooldown. This also keeps the upper bound of the clamp below from
  // falling under its lower bound, which std::clamp does not allow.
  const double cooldown = std::max(0.0, static_cast<double>(cooldownHours) * 3600.0);
  const double elapsed =
      std::chrono::duration<double>(engine().clock().localNow() - lastPlayTime).count();
  // With a one-hour cooldown and 20 minutes gone, 3600 - 1200 leaves 2400 s. If the clock is set
  // back, elapsed turns negative and the clamp holds the wait at one full cooldown.
  return std::clamp(cooldown - elapsed, 0.0, cooldown);
}

// Only tests the price and takes nothing, so the button and the indicator can call it freely.
// StartGame does the paying.
bool MemoryMatchGame::CanPlayGame() {
  if (!usable() || gameActive || playsRemainingToday <= 0) return false;
  if (cooldownRemaining() > 0) return false;
  if (testingMode || playCost <= 0) return true;
  return diamonds() >= playCost;
}

void MemoryMatchGame::StartGame() {
  if (gameActive || !usable()) return;
  if (CanPlayGame()) {
    // A play that costs nothing needs no payment, which the counter refuses.
    if (testingMode || playCost <= 0 || DiamondCounter::Instance(engine()).SpendDiamonds(playCost))
      beginPlay();
    else if (resultText)
      resultText->setText("Failed to spend diamonds!");
    return;
  }
  if (!resultText) return;
  // Explains the refusal, most final reason first: the daily limit, then the cooldown. A player
  // who is both waiting and short of diamonds is told about the gems.
  const double wait = cooldownRemaining();
  if (playsRemainingToday <= 0)
    resultText->setText("No games left today!");
  else if ((playCost <= 0 || diamonds() >= playCost) && wait > 0)
    resultText->setText("Come back in " + minutesAndSeconds(wait));
  else
    resultText->setText("Need more gems!");
}

// Rounds up, so 00:00 is not shown while part of a second is left: 89.2 s becomes 90 and reads
// 01:30.
std::string MemoryMatchGame::minutesAndSeconds(double seconds) const {
  // Whole minutes in all, so a full hour reads 60:00.
  const auto total = static_cast<long long>(std::ceil(seconds));
  return fmt::format("{:02}:{:02}", total / 60, total % 60);
}

// Expects the price to be paid already. It resets all that the last play left behind before the
// panel is shown.
void MemoryMatchGame::beginPlay() {
  if (playButton) playButton->interactable = false;
  matchesFound = 0;
  gameActive = true;
  wasSuccessful = false;
  selectedCardCount = 0;
  firstCardIndex = secondCardIndex = -1;
  attemptsRemaining = attemptsPerPlay;
  if (resultText) resultText->setText("Find matching pairs!");
  InitializeCards();
  if (gamePanel) gamePanel->setShown(true);
  SetAllCardsInteractable(true, false);
  if (!testingMode) {
    // The play is counted at the start, so leaving halfway still uses it up. Both values must be
    // set before SaveGameData, which writes them together.
    --playsRemainingToday;
    lastPlayTime = engine().clock().localNow();
    SaveGameData();
  }
  UpdateUI();
}

// Lays the pairs out in order and then shuffles them. Pair 2 fills slots 4 and 5 as a diamond
// pair, pair 3 fills 6 and 7 as a coin pair. Both arrays have kCards slots, so 2 * totalPairs must
// not exceed that.
void MemoryMatchGame::InitializeCards() {
  std::array<int, kCards> values{};
  std::array<int, kCards> types{};
  for (int pair = 0; pair < totalPairs; ++pair) {
    const int type = pair < kDiamondPairs ? kDiamondPair : kCoinPair;
    values[2 * pair] = values[2 * pair + 1] = pair;
    types[2 * pair] = types[2 * pair + 1] = type;
  }
  // A Fisher-Yates shuffle: slot i swaps with a random slot from i on, so every order is possible.
  // Both arrays use the same j, or a card would lose the reward type of its pair.
  for (int i = 0; i < kCards; ++i) {
    const int j = engine().random().range(i, kCards);
    std::swap(values[i], values[j]);
    std::swap(types[i], types[j]);
  }
  cardValues = values;
  cardRewardTypes = types;
  // Cards of the last play may still be face up, and faceUp would then refuse clicks on them.
  for (int i = 0; i < kCards; ++i) turnDown(i);
  SetAllCardsInteractable(true, false);
}

// --- turning cards -----------------------------------------------------------------

bool MemoryMatchGame::faceUp(int cardIndex) const {
  if (cardIndex < 0 || cardIndex >= static_cast<int>(cardButtons.size())) return false;
  const Image* image = cardImage(cardButtons[static_cast<std::size_t>(cardIndex)]);
  // The sprite is the only record of a turned card, so no symbol may be the same as cardBack.
  return image && image->sprite != cardBack;
}

// Also takes off the pair's tint. The index is not checked here, so callers must pass one within
// cardButtons.
void MemoryMatchGame::turnDown(int cardIndex) {
  if (Image* image = cardImage(cardButtons[static_cast<std::size_t>(cardIndex)])) {
    image->sprite = cardBack;
    image->color = Color::white();
  }
}

void MemoryMatchGame::OnCardClick(int cardIndex) {
  // A count of 2 means CheckMatch is running; a third card would change the indices it reads after
  // its wait.
  if (!gameActive || selectedCardCount >= 2) return;
  // The faceUp test also stops a second click on the first card, which would otherwise match
  // itself. Buttons past kCards have handlers too and are turned away here.
  if (cardIndex < 0 || cardIndex >= kCards || faceUp(cardIndex)) return;
  Image* image = cardImage(cardButtons[static_cast<std::size_t>(cardIndex)]);
  if (!image) return;
  // Both cards of a pair hold the same number, which picks their common symbol.
  const int pair = cardValues[static_cast<std::size_t>(cardIndex)];
  image->sprite = cardSymbols[static_cast<std::size_t>(pair)];
  image->color = cardRewardTypes[static_cast<std::size_t>(cardIndex)] == kDiamondPair
                     ? diamondPairColor
                     : coinPairColor;
  if (selectedCardCount == 0) {
    firstCardIndex = cardIndex;
    selectedCardCount = 1;
    return;
  }
  secondCardIndex = cardIndex;
  selectedCardCount = 2;
  startSequence(CheckMatch());
}

Sequence MemoryMatchGame::CheckMatch() {
  SetAllCardsInteractable(false, false);
  // Gives the player time to see the second card before it is judged.
  co_await seconds(1);
  const auto first = static_cast<std::size_t>(firstCardIndex);
  const auto second = static_cast<std::size_t>(secondCardIndex);
  if (cardValues[first] == cardValues[second]) {
    if (audioSource && matchSound) audioSource->playOnce(matchSound);
    ++matchesFound;
    // Waits until the reward picture has gone, so the next pick does not start under it.
    co_await ShowReward(cardRewardTypes[first]);
    cardButtons[first]->interactable = false;
    cardButtons[second]->interactable = false;
    // Two pairs win the play, however many were dealt; the rest stay unturned.
    if (matchesFound < 2) {
      endTry();
      co_return;
    }
    // Set before EndGame, whose button update then finds no cooldown. The bonus comes on top of
    // the second pair's own reward.
    wasSuccessful = true;
    co_await ShowReward(kBonus);
    co_await seconds(3);
    EndGame();
    co_return;
  }
  if (!testingMode) {
    // Only a miss costs an attempt; a match leaves the count as it is.
    attemptsRemaining = std::max(0, attemptsRemaining - 1);
    UpdateAttemptsText();
  }
  if (testingMode || attemptsRemaining > 0) {
    turnDown(firstCardIndex);
    turnDown(secondCardIndex);
    endTry();
    co_return;
  }
  if (resultText) resultText->setText("Out of attempts!");
  // Replaces the time set by beginPlay, so after a loss the cooldown runs from the end of the
  // play.
  lastPlayTime = engine().clock().localNow();
  SaveGameData();
  co_await seconds(2);
  EndGame();
}

void MemoryMatchGame::endTry() {
  selectedCardCount = 0;
  firstCardIndex = secondCardIndex = -1;
  // Matched cards are still face up, so they are passed over and stay locked.
  SetAllCardsInteractable(true, true);
}

// --- rewards ----------------------------------------------------------------------

void MemoryMatchGame::creditDiamonds(int amount) {
  DiamondCounter& counter = DiamondCounter::Instance(engine());
  // Pays only what still fits in an int: with 10 below the limit, a reward of 50 pays 10. The max
  // keeps a negative balance from overflowing the subtraction.
  const int room = INT_MAX - std::max(0, counter.Diamonds());
  if (int paid = std::min(amount, room); paid > 0) counter.AddDiamonds(paid);
}

void MemoryMatchGame::creditCoins(int amount) {
  if (amount <= 0) return;
  LobbyManager* lobby = LobbyManager::instance.get();
  if (lobby && !lobby->object().isDestroyed()) {
    // The lobby adds to the stored balance; it must not pass the int limit.
    const int stored = engine().prefs().getInt(kCreditKey, 0);
    const int room = INT_MAX - std::max(0, stored);
    if (int paid = std::min(amount, room); paid > 0) lobby->AddCoins(paid);
    return;
  }
  // Without a live lobby the coins go straight into the stored balance, so the reward is not lost.
  payInto(engine().prefs(), kCreditKey, 0, amount);
}

// Credits the reward before its first wait, so a sequence cut off during the picture has already
// paid. Any type other than the two pair kinds counts as the bonus.
Sequence MemoryMatchGame::ShowReward(int type) {
  std::string picture;
  std::shared_ptr<const Template> effect;
  std::shared_ptr<const SoundClip> sound;
  switch (type) {
    case kDiamondPair:
      picture = diamondSprite;
      if (resultText) resultText->setText(fmt::format("+{} Diamonds!", diamondReward));
      creditDiamonds(diamondReward);
      effect = diamondParticles;
      sound = diamondSound;
      break;
    case kCoinPair:
      picture = coinSprite;
      if (resultText) resultText->setText(fmt::format("+{} Coins!", coinReward));
      creditCoins(coinReward);
      effect = coinParticles;
      sound = coinSound;
      break;
    default:
      picture = bonusSprite;
      if (resultText)
        resultText->setText(
            fmt::format("Bonus! +{} Diamonds & +{} Coins", diamondBonus, coinBonus));
      creditDiamonds(diamondBonus);
      creditCoins(coinBonus);
      effect = bonusParticles;
      sound = bonusSound;
      break;
  }
  if (audioSource && sound) audioSource->playOnce(sound);
  if (effect) {
    SceneObject& burst = engine().instantiate(*effect, &object());
    burst.transform().setLocalPosition(defaultParticlePosition);
    burst.transform().setLocalRotation({0, 0, 0});
    burst.setShown(true);
    burst.addComponent<Expire>(particleDuration);
  }
  // With no image there is nothing to wait for, and the caller goes on at once.
  if (!rewardImage) co_return;
  rewardImage->sprite = picture;
  SceneObject& shown = rewardImage->object();
  shown.setShown(true);
  TweenSpec pop;
  pop.property = TweenProperty::Scale;
  pop.from = Vec3{0.4f, 0.4f, 1};
  pop.to = {1, 1, 1};
  pop.seconds = 0.35;
  // Overshoots full size a little and then settles, which gives the picture its pop.
  pop.ease = Ease::BackOut;
  Tweens::of(shown).start(pop);
  co_await seconds(rewardDisplayTime);
  // Tested again because the image may have gone during the wait.
  if (rewardImage) rewardImage->object().setShown(false);
}

// --- ending and status -----------------------------------------------------------

void MemoryMatchGame::EndGame() {
  // Must be cleared first: UpdateUI and CanPlayGame both treat an active game as a reason to keep
  // the button off.
  gameActive = false;
  selectedCardCount = 0;
  if (gamePanel) gamePanel->setShown(false);
  SetAllCardsInteractable(false, false);
  UpdateUI();
  if (playButton) playButton->interactable = CanPlayGame();
}

void MemoryMatchGame::SetAllCardsInteractable(bool state, bool onlyFaceDown) {
  for (int i = 0; i < static_cast<int>(cardButtons.size()); ++i) {
    const Ref<Button>& card = cardButtons[static_cast<std::size_t>(i)];
    if (!card) continue;
    // Skips face-up cards without changing them, so their earlier state stands whichever way state
    // goes.
    if (onlyFaceDown && faceUp(i)) continue;
    card->interactable = state;
  }
}

void MemoryMatchGame::UpdateAttemptsText() {
  if (!attemptsText) return;
  attemptsText->setText(testingMode ? std::string("UNLIMITED ATTEMPTS")
                                    : fmt::format("Attempts: {}/{}", std::max(0, attemptsRemaining),
                                                  attemptsPerPlay));
}

void MemoryMatchGame::UpdateUI() {
  if (testingMode) {
    if (triesRemainingText) triesRemainingText->setText("TESTING MODE");
    if (cooldownText) cooldownText->setText("");
    UpdateAttemptsText();
    if (playButtonText) playButtonText->setText("Play (FREE)");
    // Needs neither plays, price nor cooldown, unlike the normal path below.
    if (playButton) playButton->interactable = !gameActive && usable();
    return;
  }
  if (triesRemainingText)
    triesRemainingText->setText(
        fmt::format("Games left today: {}/{}", std::max(0, playsRemainingToday), maxPlaysPerDay));
  if (cooldownText) {
    const double wait = cooldownRemaining();
    // The daily limit goes before the cooldown, since waiting that out would not give another
    // play.
    if (playsRemainingToday <= 0)
      cooldownText->setText("Daily limit");
    else if (wait > 0)
      cooldownText->setText("Cooldown: " + minutesAndSeconds(wait));
    else
      cooldownText->setText("");
  }
  UpdateAttemptsText();
  if (playButton) playButton->interactable = !gameActive && CanPlayGame();
  if (playButtonText) playButtonText->setText(fmt::format("Play ({} Gem)", playCost));
}

void MemoryMatchGame::UpdateAvailabilityIndicator() {
  // CanPlayGame is false during a play, so the indicator also disappears while one is running.
  if (gameAvailableIndicator) gameAvailableIndicator->object().setShown(CanPlayGame());
}

}  // namespace lumora
