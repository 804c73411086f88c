/*
 * Runs a picking round in which the boxes open several times and the player then names the one
 * that held the gold. Showing the component closes picking and starts the reveal sequence. Each
 * pass draws r afresh, and the last draw is the one guess compares against. A guess closes picking
 * again, pays on a match and schedules the return to the machine.
 */
#include "themed/bonus2_manager.h"

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "themed/slot_game_manager.h"
#include "themed/zombie_game_manager.h"

namespace lumora {

void Bonus2Manager::onCreate() {
  expose("Bonusfalse", &Bonus2Manager::Bonusfalse);
}

void Bonus2Manager::show(const Ref<SceneObject>& o, bool shown) {
  if (o) o->setShown(shown);
}

void Bonus2Manager::onShow() {
  count = 0;
  buttonsInActive();
  startSequence(reveal());
}

Sequence Bonus2Manager::reveal() {
  while (count < 5) {
    co_await seconds(0.8);
    r = engine().random().range(0, kBoxes);
    for (int i = 0; i < kBoxes; ++i) {
      show(BoxClose[i], false);
      show(i == r ? BoxGold[i] : BoxOpen[i], true);
    }
    co_await seconds(0.5);
    for (int i = 0; i < kBoxes; ++i) {
      show(BoxClose[i], true);
      show(BoxOpen[i], false);
      show(BoxGold[i], false);
    }
    // Five passes of 0.8 s and 0.5 s keep the buttons off for about 6.5 s. Each pass overwrites r,
    // so the box to pick is the one shown in the fifth.
    ++count;
  }
  buttonsactive();
}

void Bonus2Manager::buttonsactive() {
  picking_ = true;
  for (auto& b : buttons)
    if (b) b->interactable = true;
}

void Bonus2Manager::buttonsInActive() {
  picking_ = false;
  for (auto& b : buttons)
    if (b) b->interactable = false;
}

void Bonus2Manager::pay() {
  // Into the machine's live copy when one runs, so that its next store
  // cannot overwrite the prize.
  if (SlotGameManager::Instance) {
    SlotGameManager::amountN += kPrize;
    storeCredit(engine(), SlotGameManager::amountN);
  } else if (ZombieGameManager::Instance) {
    ZombieGameManager::amount += kPrize;
    storeCredit(engine(), ZombieGameManager::amount);
  } else {
    PrefStore& prefs = engine().prefs();
    // With no machine running, the stored balance is the base and a missing one counts as 0: 250
    // becomes 10250.
    storeCredit(engine(), static_cast<double>(prefs.getInt("Credit", 0)) + kPrize);
  }
  engine().prefs().save();
}

void Bonus2Manager::guess(int n) {
  // One pick, and only once the reveals are over.
  if (!picking_ || n < 0 || n >= kBoxes) return;
  // Closing picking before the result is handled makes a second tap fail the test above, so one
  // round pays at most once.
  buttonsInActive();
  if (n == r) {
    if (infotext) infotext->setText("Well Done!");
    show(BoxGold[r], true);
    show(BoxClose[r], false);
    show(wintext, true);
    pay();
    log().info("winnnnnnnnn");
  } else {
    if (infotext) infotext->setText("Wrong Box");
    // A miss opens two boxes: with r at 4 and a pick of 2, box 2 shows open and box 4 shows the
    // gold.
    show(BoxOpen[n], true);
    show(BoxGold[r], true);
    show(BoxClose[n], false);
    show(BoxClose[r], false);
    log().info("loseeee");
  }
  callLater("Bonusfalse", 3);
}

void Bonus2Manager::Bonusfalse() {
  if (!engine().loadScene(engine().prefs().getInt("lastscene", 1))) {
    // No scene to return to: the machine plays on from here.
    if (SlotGameManager* m = SlotGameManager::Instance.get()) m->setControls(true);
    if (ZombieGameManager* z = ZombieGameManager::Instance.get()) z->setControls(true);
  }
  if (infotext) infotext->setText("Tap the Box with the Gold In");
  show(BoxGold[r], false);
  show(wintext, false);
  show(MainPanel, true);
  show(BonusPanel, false);
}

}  // namespace lumora
