/*
 * Runs the town from a few stored prefs: "Credit" for the balance, which c mirrors, "Panels" for
 * the number of buildings owned, and one collection time per building. On the first frame it loads
 * these, settles the time away into an offer, and starts an endless sequence for each owned
 * building. From then on, coins move through credit, whether earned, collected or spent. A
 * purchase stores the new count and the charge, then starts the building's sequence by name a
 * second later. The away sum has to be taken before production starts, since production overwrites
 * the collection times.
 */
#include "lobby/town_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/engine.h"
#include "monetization/ad_manager.h"

namespace lumora {

namespace {

constexpr const char* kCreditKey = "Credit";
constexpr const char* kPanelsKey = "Panels";

// Counts from 0, unlike the ShowShop names: the first building's time is under
// "LastCollectedTime0".
std::string lastCollectedKey(int index) {
  return fmt::format("LastCollectedTime{}", index);
}

void show(const Ref<SceneObject>& object, bool shown) {
  if (object) object->setShown(shown);
}

void play(const Ref<SoundSource>& sound) {
  if (sound) sound->play();
}

// Rounds down to match what produce pays: a rate of 2.5 shows "+2" and credits 2.
std::string rateText(float rate) {
  return fmt::format("+{}", static_cast<long long>(std::floor(rate)));
}

}  // namespace

// Purchase builds these names as text for callLater, so a renamed handler has to change in both
// places.
TownManager::TownManager() {
  expose("ShowShop1", &TownManager::ShowShop1);
  expose("ShowShop2", &TownManager::ShowShop2);
  expose("ShowShop3", &TownManager::ShowShop3);
  expose("ShowShop4", &TownManager::ShowShop4);
}

double TownManager::now() const {
  return engine().time().realTime;
}

// Cuts to whole millions rather than rounding: 999999 stays "999999", while 1500000 becomes "1M".
std::string TownManager::FormatCoins(float coins) {
  if (coins >= 1000000) return fmt::format("{}M", static_cast<long long>(std::floor(coins / 1e6)));
  return fmt::format("{}", static_cast<long long>(std::floor(coins)));
}

// The result is always a valid index into panels, which has one entry more than there are
// buildings. A stored 7 is used as 4, but the pref itself is left as it was.
int TownManager::ownedBuildings() {
  const int stored = engine().prefs().getInt(kPanelsKey, 0);
  const int owned = std::clamp(stored, 0, kBuildings);
  if (owned != stored)
    log().warning(fmt::format("Town: stored Panels {} is outside 0..{}; using {}", stored,
                              kBuildings, owned));
  return owned;
}

void TownManager::hideBanner() {
  AdManager* ads = AdManager::Instance.get();
  if (ads && !ads->object().isDestroyed()) ads->HideBannerAd();
}

// Coin sums stop at the top of the int range rather than wrap.
void TownManager::credit(long long amount) {
  // The sum is made in 64 bits before the clamp: 2147483000 plus 1000 ends at 2147483647.
  c = static_cast<int>(std::clamp<long long>(c + amount, INT_MIN, INT_MAX));
  engine().prefs().setInt(kCreditKey, c);
}

void TownManager::onFirstFrame() {
  hideBanner();
  c = engine().prefs().getInt(kCreditKey, 1000);
  UpdateCoinsText();
  whichpanel = ownedBuildings();
  for (int i = 0; i < kBuildings; ++i) {
    show(panels[i], false);
    show(Shops[i], false);
    // A building with no stored time counts as collected just now, so it adds nothing to the away
    // sum.
    lastCollectedTime[i] =
        engine().prefs().getFloat(lastCollectedKey(i), static_cast<float>(now()));
    if (coinsPerSecondTexts[i]) coinsPerSecondTexts[i]->object().setShown(false);
  }
  // The number owned is also the index of the next building's panel; with all four owned this is
  // the extra fifth one.
  show(panels[whichpanel], true);
  for (int i = 0; i < whichpanel; ++i) {
    show(Shops[i], true);
    UpdateCoinsPerSecond(i);
  }
  CalculateCoinsWhileAway();
  StartCoinGeneration();
  UpdateTotalCoinsPerSecond();
}

void TownManager::UpdateCoinsText() {
  if (coinstxt) coinstxt->setText(FormatCoins(static_cast<float>(c)));
}

void TownManager::UpdateCoinsPerSecond(int index) {
  if (index < 0 || index >= kBuildings || !coinsPerSecondTexts[index]) return;
  coinsPerSecondTexts[index]->setText(rateText(coinGenerationRates[index]));
}

void TownManager::UpdateTotalCoinsPerSecond() {
  // Counts only shops in view, so the shops have to be shown before this runs.
  for (int i = 0; i < whichpanel; ++i)
    if (Shops[i] && Shops[i]->shownInHierarchy()) totalCoinsPerSecond += coinGenerationRates[i];
  if (totalCoinsPerSecondText)
    totalCoinsPerSecondText->setText(
        engine().culture().format(static_cast<double>(totalCoinsPerSecond), "F0") + " / sec");
}

void TownManager::SaveLastCollectedTime(int index) {
  lastCollectedTime[index] = static_cast<float>(now());
  engine().prefs().setFloat(lastCollectedKey(index), lastCollectedTime[index]);
}

void TownManager::CalculateCoinsWhileAway() {
  coinGeneratedWhileAway = 0;
  if (whichpanel == 0) return;
  const double t = now();
  double sum = 0;
  for (int i = 0; i < whichpanel; ++i) {
    log().info(fmt::format("WHICHPANEL {}", whichpanel));
    // Each building has its own stretch: 600 seconds at a rate of 5 add 3000, and anything over a
    // day counts as 86400 seconds. A stored time ahead of the present clock adds nothing.
    const double away = t - lastCollectedTime[i];
    if (away > 0) sum += std::min(away, kMaxAwaySeconds) * coinGenerationRates[i];
    // Can hold only on the loop's first step, where the gift replaces the first building's sum;
    // later buildings still add their own time on top.
    if (newSession == 0) {
      newSession = 1;
      if (whichpanel == 1)
        sum = engine().random().range(1000, 1500);
      else if (whichpanel == 2)
        sum = engine().random().range(5000, 7000);
      else
        sum = engine().random().range(10000, 12000);
    }
    // Closes the stretch just counted, so the next visit does not count it again. Until collected,
    // the offer is held in coinGeneratedWhileAway alone.
    SaveLastCollectedTime(i);
  }
  coinGeneratedWhileAway = static_cast<float>(sum);
  if (coinGeneratedWhileAway > 0) {
    if (awayCoinsText) awayCoinsText->setText(FormatCoins(coinGeneratedWhileAway));
    show(awayPanel, true);
    if (collectButton) collectButton->onPress.add([this] { CollectAwayCoins(); });
  }
}

void TownManager::CollectAwayCoins() {
  hideBanner();
  // The offer is paid once, however often the button is pressed.
  credit(static_cast<long long>(coinGeneratedWhileAway));
  coinGeneratedWhileAway = 0;
  engine().prefs().save();
  UpdateCoinsText();
  show(awayPanel, false);
  play(collectcoinssound);
}

void TownManager::StartCoinGeneration() {
  for (int i = 0; i < whichpanel; ++i) StartShop(i);
}

void TownManager::StartShop(int index) {
  if (index < 0 || index >= kBuildings) return;
  show(Shops[index], true);
  UpdateCoinsPerSecond(index);
  // A second sequence for the same building would pay its rate twice a second.
  if (producing_[index]) return;
  producing_[index] = true;
  startSequence(produce(index));
}

// Waits before it pays, so nothing is credited at the moment a shop opens.
Sequence TownManager::produce(int index) {
  for (;;) {
    co_await seconds(1);
    credit(static_cast<long long>(coinGenerationRates[index]));
    UpdateCoinsText();
    // What the town paid while open is settled: it is not offered again
    // as away coins.
    SaveLastCollectedTime(index);
    UpdateCoinsPerSecond(index);
    // The blink runs beside the production, which keeps its one-second beat.
    startSequence(blink(index));
  }
}

Sequence TownManager::blink(int index) {
  Ref<TextLabel> label = coinsPerSecondTexts[index];
  if (!label) co_return;
  label->object().setShown(true);
  co_await seconds(0.5);
  if (label) label->object().setShown(false);
}

void TownManager::TogglePanels(int index) {
  show(panels[index], false);
  show(panels[std::min(index + 1, kBuildings)], true);
}

void TownManager::UpdateCredits(int price) {
  credit(-static_cast<long long>(price));
  engine().prefs().save();
}

void TownManager::ActivateVFX(int index) {
  show(VFX[index], true);
}

// Checks the stored count rather than whichpanel, which is set on the first frame and not moved by
// a purchase. The first building costs 0.
void TownManager::Purchase(int index) {
  if (index < 0 || index >= kBuildings) return;
  // Only the next building in order is for sale.
  if (index != ownedBuildings()) return;
  const int price = kPrices[index];
  // A short balance changes only panels: nothing is charged or stored.
  if (c < price) {
    play(bttnsound);
    show(panels[kBuildings], true);
    show(panels[index], false);
    return;
  }
  // Keeps the gift from being offered after a purchase in the same run.
  newSession = 1;
  play(bttnsound);
  TogglePanels(index);
  // Set before UpdateCredits, whose save then covers both the building and its charge.
  engine().prefs().setInt(kPanelsKey, index + 1);
  UpdateCredits(price);
  play(buildsound);
  ActivateVFX(index);
  UpdateCoinsText();
  SaveLastCollectedTime(index);
  engine().prefs().save();
  if (coinsPerSecondTexts[index])
    coinsPerSecondTexts[index]->setText(rateText(coinGenerationRates[index]));
  // The new shop is not in view until ShowShop runs, so the total is taken over the indexes up to
  // this one.
  float total = 0;
  for (int i = 0; i <= index; ++i) total += coinGenerationRates[i];
  totalCoinsPerSecond = total;
  if (totalCoinsPerSecondText)
    totalCoinsPerSecondText->setText(engine().culture().format(static_cast<double>(total), "F0") +
                                     " / sec");
  callLater(fmt::format("ShowShop{}", index + 1), 1);
}

}  // namespace lumora
