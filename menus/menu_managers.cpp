/*
 * Runs the main menu's intro, panels, machine unlocks and balance label, and the delayed scene
 * changes. The first frame reads the login and the spin count from the prefs, then sets up timed
 * steps by name through callLater. Screens share their state through prefs such as "NewAllGold",
 * "Login" and "Level" rather than by calling each other.
 */
#include "menus/menu_managers.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/engine.h"
#include "themed/zombie_game_manager.h"

namespace lumora {

namespace {
void play(const Ref<SoundSource>& s) {
  if (s) s->play();
}
void show(const Ref<SceneObject>& o, bool shown) {
  if (o) o->setShown(shown);
}
}  // namespace

// Stops at the first threshold not reached, so kUnlockAt has to be in ascending order.
int NewMenuManager::machinesOpen(int noofgames) {
  int open = 0;
  while (open < kMachines && noofgames >= kUnlockAt[open]) ++open;
  return open;
}

// callLater finds these by text, so the names have to match those used in onFirstFrame.
NewMenuManager::NewMenuManager() {
  expose("welcome", &NewMenuManager::welcome);
  expose("welcomeagain", &NewMenuManager::welcomeagain);
  expose("BackSoundActive", &NewMenuManager::BackSoundActive);
  expose("canvasactive", &NewMenuManager::canvasactive);
}

void NewMenuManager::onFirstFrame() {
  PrefStore& prefs = engine().prefs();
  const bool loggedIn = prefs.getInt("Login", 0) == 1;
  // Logged out, the greeting comes after 8 seconds in either case; logged in, welcomeagain plays
  // only along with the intro.
  if (loggedIn)
    show(LoginPanel, false);
  else
    callLater("welcome", 8);
  ZombieGameManager::miniloadvalue = 0;
  gold = prefs.getInt("NewAllGold", 10000000);
  // Writes the starting balance back, so that MenuManager reads the same figure instead of its own
  // default of 5000.
  prefs.setInt("NewAllGold", gold);
  startSequence(splashTimer());
  // The store screen comes back here.
  prefs.setInt("LastScene", engine().activeSceneIndex());
  show(Splash, false);
  if (firsttime != 0) {
    play(Backsound);
    show(VideoObj, false);
  } else {
    // The intro's timetable: the menu and splash at 5 seconds, the music at 7, and at 8 the splash
    // goes as the greeting plays.
    firsttime = 1;
    show(MainCanvas, false);
    callLater("canvasactive", 5);
    callLater("BackSoundActive", 7);
    if (loggedIn) callLater("welcomeagain", 8);
  }
  show(SlotMenu, fromslot != 0);
  applyUnlocks();
}

void NewMenuManager::applyUnlocks() {
  PrefStore& prefs = engine().prefs();
  const int spins = prefs.getInt("noofgames", 0);
  const int open = machinesOpen(spins);
  for (int i = 0; i < open; ++i) {
    // The lists may be shorter than the number of machines. Buttons are only switched on here,
    // never off, so a locked one has to start out not interactable.
    if (i < static_cast<int>(SlotButtons.size()) && SlotButtons[i])
      SlotButtons[i]->interactable = true;
    if (i < static_cast<int>(Locks.size())) show(Locks[i], false);
  }
  // The lobby opens machines by level too: a visit here never lowers it.
  prefs.setInt("Level", std::max(prefs.getInt("Level", 1), levelFor(spins)));
}

void NewMenuManager::onFrame() {
  if (engine().input().backPressed()) engine().quit();
}

Sequence NewMenuManager::splashTimer() {
  co_await seconds(3);
  show(Splash, false);
}

// Starts no timer of its own, so the splash stays until something else hides it.
Sequence NewMenuManager::splashLater() {
  co_await seconds(0.3);
  show(Splash, true);
}

// The splash covers the menu as it appears, and splashTimer takes it away three seconds later.
void NewMenuManager::canvasactive() {
  startSequence(splashTimer());
  show(Splash, true);
  show(MainCanvas, true);
  // The intro is over; it would show through the menu.
  show(VideoObj, false);
}

void NewMenuManager::SplashActive() {
  startSequence(splashLater());
}

void NewMenuManager::SlotActivve(bool value) {
  // onFirstFrame opens SlotMenu while this is not 0.
  fromslot = 0;
  play(bttnsound);
  show(SlotMenu, value);
}

void NewMenuManager::loading() {
  show(loadingscreen, true);
}

void NewMenuManager::Pirates_ComingSoon(bool value) {
  show(PiratesComingSoon, value);
}

// The press sounds even where the panel is not set.
void NewMenuManager::toggle(const Ref<SceneObject>& panel, bool value) {
  play(bttnsound);
  show(panel, value);
}

void NewMenuManager::SettingsONOFF(bool value) {
  toggle(SettingsPanel, value);
}
void NewMenuManager::HowToOnOFF(bool value) {
  toggle(HowToPanel, value);
}
void NewMenuManager::CoingameONOFF(bool value) {
  toggle(Coingame, value);
}
void NewMenuManager::DiceGameONOFF(bool value) {
  toggle(Dicegame, value);
}
void NewMenuManager::SlotgameONOFF(bool value) {
  toggle(Slotgame, value);
}
void NewMenuManager::WheelONOFF(bool value) {
  toggle(Wheelgame, value);
}
void NewMenuManager::AboutUsOnOff(bool value) {
  toggle(AboutUsPanel, value);
}
void NewMenuManager::ComingSoonOnOff(bool value) {
  toggle(ComingSoonPanel, value);
}

void NewMenuManager::loginfalse() {
  show(LoginPanel, false);
  // The next first frame reads this and keeps the login panel hidden.
  engine().prefs().setInt("Login", 1);
}

void NewMenuManager::welcome() {
  play(welcomesound);
}
void NewMenuManager::welcomeagain() {
  play(welcomeagainsound);
}
void NewMenuManager::BackSoundActive() {
  play(Backsound);
}

void MenuManager::readBalance() {
  // The default counts only while nothing has stored a balance yet.
  amount = engine().prefs().getInt("NewAllGold", 5000);
}

void MenuManager::onFirstFrame() {
  readBalance();
}

// Reads the pref every frame, so the label follows a balance changed elsewhere without being told.
void MenuManager::onFrame() {
  readBalance();
  if (amountext) amountext->setText(fmt::format("{}", static_cast<long long>(amount)));
}

void MenuManager::shopOnOff(bool value) {
  readBalance();
  play(bttnsound);
  show(ShopPanel, value);
}

void MenuManager::levelsactive() {
  show(HomePanel, false);
}

void SceneManagment::LoadScene(int sceneno) {
  play(bttnsound);
  startSequence(loadAfter(sceneno));
}

// The present scene goes on running for three seconds after the press before the load begins.
Sequence SceneManagment::loadAfter(int sceneno) {
  co_await seconds(3);
  engine().loadScene(sceneno);
}

}  // namespace lumora
