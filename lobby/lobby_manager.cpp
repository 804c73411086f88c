/*
 * Runs the lobby screen: the coin wallet, the machine locks, the loading of machine scenes, and
 * timed panels and adverts. The stored "Credit" value is the balance that counts; the coin fields
 * are copies, and payments start from the store because other screens write it too. Delayed steps
 * are called by the names exposed in the constructor. A machine scene loads in the background and
 * is held back until ShowSceneAfterWait releases it.
 */
#include "lobby/lobby_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>

#include "engine/engine.h"
#include "lobby/count_up.h"
#include "monetization/ad_manager.h"
#include "platform/services/social_service.h"

namespace lumora {

namespace {

// CoinHolder reads and writes the same key, so the two must keep the same spelling.
constexpr const char* kCreditKey = "Credit";

// Gives null when there is no live manager; callers then skip their advert steps and carry on.
AdManager* ads() {
  AdManager* manager = AdManager::Instance.get();
  return manager && !manager->object().isDestroyed() ? manager : nullptr;
}

void show(const Ref<SceneObject>& object, bool shown) {
  if (object) object->setShown(shown);
}

}  // namespace

LobbyManager::LobbyManager() {
  // callLater and cancelCall find methods by these strings, so a renamed string must be changed at
  // its calls as well.
  expose("welcomepanelon", &LobbyManager::welcomepanelon);
  expose("videoBtnactive", &LobbyManager::videoBtnactive);
  expose("plusoneActive", &LobbyManager::plusoneActive);
  expose("ShowSceneAfterWait", &LobbyManager::ShowSceneAfterWait);
  expose("showAdafterdelay", &LobbyManager::showAdafterdelay);
  expose("LoadingOff", &LobbyManager::LoadingOff);
  expose("UpdateLeaderboard", &LobbyManager::UpdateLeaderboard);
  expose("hideComingSoon", &LobbyManager::hideComingSoon);
}

void LobbyManager::onCreate() {
  instance = this;
  playerCoins = engine().prefs().getInt(kCreditKey, 0);
  // The copies start equal, so the first animated change counts up from the stored balance.
  displayedCoins = totalCoins = PlayerCoins = playerCoins;
  log().info(fmt::format("LobbyManager initialized. Player coins: {}", playerCoins));
  if (coinstxt) showCoins(totalCoins);
}

void LobbyManager::onFirstFrame() {
  engine().setTimeScale(1);
  engine().setTargetFrameRate(60);
  PrefStore& prefs = engine().prefs();
  const int level = prefs.getInt("Level", 1);
  // Progress is kept per level: at level 3 the bar is read from "LevelBar3".
  levelbarvalue = prefs.getFloat(fmt::format("LevelBar{}", level), 0);
  if (LevelBar) LevelBar->fillAmount = levelbarvalue;
  if (leveltext) leveltext->setText(fmt::format("LEVEL {}", level));

  show(lock1, false);
  if (machineOpen(2)) show(lock2, false);
  if (machineOpen(3)) show(lock3, false);
  if (prefs.getInt("welcome", 0) == 0) {
    // Saved before the panel appears, so the welcome is scheduled once per preference store, even
    // if the player leaves before seeing it.
    prefs.setInt("welcome", 1);
    prefs.save();
    callLater("welcomepanelon", 1);
  }
  if (prefs.getInt("lock1", 0) == 1) show(lock1, false);
  callLater("videoBtnactive", 5);
  undefinedVariable1 = undefinedVariable2 = undefinedVariable3 = 0;
  callLater("plusoneActive", 5);
}

// --- wallet -----------------------------------------------------------------

void LobbyManager::showCoins(int figure) {
  // Kept even without a label, because the next count-up starts from this figure.
  displayedCoins = figure;
  if (coinstxt) coinstxt->setText(engine().culture().format(figure, "N0"));
}

bool LobbyManager::canPay(int amount) const {
  // The positive test comes first, so the subtraction cannot overflow, and the sum itself is never
  // formed. For 1000 coins with a 32-bit int, a balance up to 2147482647 passes.
  return amount > 0 && engine().prefs().getInt(kCreditKey, 0) <= INT_MAX - amount;
}

void LobbyManager::AddCoins(int amount) {
  if (amount <= 0) return;
  // Other screens may have written the key since the lobby read it; their
  // coins must not be lost, so the sum starts from the stored balance. A
  // balance at the top of the int range stays there instead of wrapping.
  const int stored = engine().prefs().getInt(kCreditKey, 0);
  const int sum = stored > INT_MAX - amount ? INT_MAX : stored + amount;
  // Set before the display is updated, since the count-up reads totalCoins as its target at every
  // step.
  totalCoins = playerCoins = PlayerCoins = sum;
  engine().prefs().setInt(kCreditKey, sum);
  engine().prefs().save();
  UpdateCoinDisplay(true);
  if (coinsound) coinsound->play();
  log().info(fmt::format("Added {} coins. Total: {}", amount, sum));
}

int LobbyManager::GetCoinsFromLobby() {
  int coins = engine().prefs().getInt(kCreditKey, 0);
  log().info(fmt::format("Coins read from the store: {}", coins));
  return coins;
}

// Returns the lobby's copy, which can lag behind the store after another screen has paid in;
// GetCoinsFromLobby reads the store itself.
int LobbyManager::GetPlayerCoins() {
  log().info(fmt::format("GetPlayerCoins called. Current coins: {}", playerCoins));
  return playerCoins;
}

void LobbyManager::UpdateCoinDisplay(bool animate) {
  if (!coinstxt) {
    log().warning("Coin text reference is missing!");
    return;
  }
  if (!animate) {
    showCoins(totalCoins);
    return;
  }
  // Two running counts would both write the label. The new one takes over from the figure on show:
  // a count stopped at 700 goes on from 700.
  if (coinCountUp) stopSequence(coinCountUp);
  coinCountUp = startSequence(countUp(
      engine(), displayedCoins, countDuration, [this] { return totalCoins; },
      [this](int figure) { showCoins(figure); }));
}

// --- machines ---------------------------------------------------------------

bool LobbyManager::machineOpen(int machine) const {
  PrefStore& prefs = engine().prefs();
  const int level = prefs.getInt("Level", 1);
  switch (machine) {
    case 1:
      return true;
    case 2:
      return level > 4 || prefs.getInt("lock2", 0) == 1;
    case 3:
      return level > 9 || prefs.getInt("lock3", 0) == 1;
    default:
      return false;
  }
}

void LobbyManager::Slot1Unlock() {
  show(lock1, false);
  engine().prefs().setInt("lock1", 1);
  engine().prefs().save();
  if (purchasedsound) purchasedsound->play();
}

void LobbyManager::Slot2Unlock(int price) {
  slotUnlock(2, price);
}

void LobbyManager::Slot3Unlock(int price) {
  slotUnlock(3, price);
}

void LobbyManager::slotUnlock(int machine, int price) {
  const Ref<SceneObject>& lock = machine == 2 ? lock2 : lock3;
  // Checked before the price, so a machine already opened by level or purchase costs nothing.
  if (machineOpen(machine)) {
    show(lock, false);
    return;
  }
  // The wheel and the daily reward pay into the stored balance while the
  // lobby is open: the price is taken from that, not from the lobby's copy.
  PrefStore& prefs = engine().prefs();
  const int credit = prefs.getInt(kCreditKey, 0);
  // A negative price would add coins, so it counts as zero.
  price = std::max(price, 0);
  // With 800 coins and a price of 1000, the shop opens and neither the balance nor the lock flag
  // is written.
  if (credit < price) {
    openShop();
    return;
  }
  totalCoins = playerCoins = PlayerCoins = credit - price;
  show(lock, false);
  prefs.setInt(machine == 2 ? "lock2" : "lock3", 1);
  if (purchasedsound) purchasedsound->play();
  prefs.setInt(kCreditKey, totalCoins);
  // One save covers both the lock flag and the reduced balance, so both must be set before it.
  prefs.save();
  UpdateCoinDisplay(true);
}

void LobbyManager::openShop() {
  // The shop goes back to "lastscene" when it closes: the lobby.
  engine().prefs().setInt("lastscene", kLobbySceneIndex);
  // A scene absent from the build table brings up the coming-soon notice instead of a load.
  if (sceneBuilt(kShopSceneIndex))
    engine().loadScene(kShopSceneIndex);
  else
    showComingSoon();
  if (ButtonSound) ButtonSound->play();
}

void LobbyManager::LoadScenes(int sceneNo) {
  loadMachine(LoadingScreen2, sceneNo);
}

void LobbyManager::LoadScenesWater(int sceneNo) {
  loadMachine(Loadingscreen, sceneNo);
}

void LobbyManager::LoadScenesGame3(int sceneNo) {
  loadMachine(Loadingscreen3, sceneNo);
}

void LobbyManager::LoadScenesGame4(int sceneNo) {
  loadMachine(Loadingscreen4, sceneNo);
}

// A load that has failed or finished no longer blocks, so the player can try again after a
// failure.
bool LobbyManager::loadPending() const {
  return sceneLoadOperation && !sceneLoadOperation->failed() && !sceneLoadOperation->done();
}

void LobbyManager::loadMachine(const Ref<SceneObject>& screen, int sceneNo) {
  // A second press during a load is dropped here, before it can change the screens or whichscene.
  if (loadPending()) return;
  show(MainUIScreen, false);
  show(screen, true);
  whichscene = sceneNo;
  if (AdManager* manager = ads()) manager->HideBannerAd();
  auto load = engine().loadSceneInBackground(sceneNo);
  if (load->failed()) {
    // The engine has logged why; the player gets the lobby back.
    show(screen, false);
    show(MainUIScreen, true);
    return;
  }
  // Must be cleared before the wait begins, or the scene could go live as soon as it is ready,
  // ahead of the banner steps in ShowSceneAfterWait.
  load->allowActivation = false;
  // Stored after the failure test, so a load that failed at once does not replace the earlier
  // operation.
  sceneLoadOperation = load;
  if (loadingBar) loadingBar->fillAmount = 0;
  startSequence(followLoad(load));
  callLater("ShowSceneAfterWait", kMachineLoadSeconds);
}

// The shared pointer is taken by value, which keeps the load alive while the sequence is suspended
// between frames.
Sequence LobbyManager::followLoad(std::shared_ptr<SceneLoad> load) {
  while (!load->done() && !load->failed()) {
    // Progress is stretched so that 0.9 fills the bar: 0.45 shows as half. The bar is set before
    // the exit test below, so it reaches full.
    if (loadingBar) loadingBar->fillAmount = std::clamp(load->progress() / 0.9f, 0.0f, 1.0f);
    // A held-back load stops at 0.9 until it is allowed to go live.
    if (load->progress() >= 0.9f) co_return;
    co_await nextFrame();
  }
}

// The banner is made anew at the top before the scene is released. Without an advert manager the
// release still happens.
void LobbyManager::ShowSceneAfterWait() {
  if (AdManager* manager = ads()) {
    manager->HideBannerAd();
    manager->CreateBannerView(AdPosition::Top);
    manager->LoadBannerAd();
    manager->ShowBannerAd();
  }
  ActivateScene();
}

void LobbyManager::ActivateScene() {
  if (!sceneLoadOperation) {
    log().error("SceneLoadOperation is null. Ensure LoadSceneInBackground was called.");
    return;
  }
  sceneLoadOperation->allowActivation = true;
}

// --- scenes not built yet ---------------------------------------------------

bool LobbyManager::sceneBuilt(int buildIndex) const {
  return engine().buildTable().find(buildIndex) != nullptr;
}

// The same test by scene name, for callers that have no build index.
bool LobbyManager::sceneBuilt(const std::string& name) const {
  return engine().buildTable().find(name) != nullptr;
}

void LobbyManager::showComingSoon() {
  show(comingSoon, true);
  // Drops a hide still waiting from an earlier press, so the notice stays for its full time after
  // the latest one.
  cancelCall("hideComingSoon");
  callLater("hideComingSoon", comingSoonSeconds);
}

void LobbyManager::hideComingSoon() {
  show(comingSoon, false);
}

// --- panels, buttons and adverts --------------------------------------------

void LobbyManager::Ad_Unlock() {
  if (AdManager* manager = ads()) {
    // Raised before the advert is requested, so the flag already stands while the advert runs.
    manager->slot1Unlock = true;
    manager->ShowRewardedAd();
  }
}

void LobbyManager::videoBttnPress() {
  if (AdManager* manager = ads()) manager->ShowRewardedAd();
}

void LobbyManager::bttnfalse() {
  show(VidepAdbttn, false);
}

void LobbyManager::welcomepanelon() {
  show(MainUIScreen, false);
  show(welcomeScreen, true);
}

void LobbyManager::plusoneActive() {
  show(plusOne, true);
}

void LobbyManager::videoBtnactive() {
  show(rewardBttn, true);
}

void LobbyManager::LoadingOff() {
  show(Loadingscreen, false);
  show(WheelObj, true);
  show(MainUIScreen, true);
}

void LobbyManager::showAdafterdelay() {
  Adtimer = 0;
  show(LoadingAdPanel, false);
  if (AdManager* manager = ads()) {
    manager->timer = 100;
    manager->ShowInterstitialAd();
  }
}

void LobbyManager::UpdateLeaderboard() {
  auto* social = engine().services().find<SocialService>();
  if (!social) {
    // A build without the platform's social service plays on; say so once.
    static bool warned = false;
    if (!warned) log().warning("No social service: the coins leaderboard is not updated");
    warned = true;
    return;
  }
  if (!social->signedIn()) return;
  // Reports the stored balance, which includes coins paid in by other screens. Of the lobby's
  // copies, playerCoins alone is refreshed here.
  playerCoins = engine().prefs().getInt(kCreditKey, 0);
  // The callback captures the logger instead of the lobby, so a late answer does not touch a lobby
  // that may be gone.
  Logger* logger = &log();
  social->reportScore("CoinsRanking", playerCoins, [logger](bool ok, const std::string&) {
    if (ok)
      logger->info("Leaderboard updated successfully");
    else
      logger->error("Failed to update leaderboard");
  });
}

}  // namespace lumora
