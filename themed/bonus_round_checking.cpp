/*
 * Counts the bonus symbols half a second after being shown and, when there are enough, announces a
 * round whose panel opens three seconds later. The static bonusonetime is shared by all instances
 * and is raised as soon as a round is announced, so it must be back at 0 before another can start.
 */
#include "themed/bonus_round_checking.h"

#include "engine/engine.h"
#include "engine/scene_object.h"

namespace lumora {

void BonusRoundChecking::onCreate() {
  expose("checkresult", &BonusRoundChecking::checkresult);
  expose("BonusActive", &BonusRoundChecking::BonusActive);
}

void BonusRoundChecking::onShow() {
  streak = 0;
  callLater("checkresult", 0.5f);
}

void BonusRoundChecking::onHide() {
  // The reels move while hidden; an announced round still opens.
  cancelCall("checkresult");
}

void BonusRoundChecking::checkresult() {
  streak = 0;
  for (const auto& d : Ds)
    if (d && d->BlockName == "bonus") ++streak;
  if (streak < 3 || bonusonetime != 0) return;
  log().info("Bonussssssss");
  if (Bonusimage) {
    Bonusimage->setShown(false);
    Bonusimage->setShown(true);
  }
  callLater("BonusActive", 3);
  ++bonusonetime;
}

void BonusRoundChecking::BonusActive() {
  if (bonusSound) bonusSound->play();
  if (Bonusimage) Bonusimage->setShown(false);
  streak = 0;
  if (BonusPanels.empty() || !BonusPanels[0]) {
    if (!panelMissingReported_) {
      panelMissingReported_ = true;
      log().error("BonusRoundChecking: no bonus panel is set; the machine goes on without one.");
    }
    // Returning before MainPanel is hidden keeps the machine on screen when there is no panel to
    // replace it.
    return;
  }
  BonusPanels[0]->setShown(true);
  if (MainPanel) MainPanel->setShown(false);
}

}  // namespace lumora
