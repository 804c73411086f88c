/*
 * Spins the prize wheel and pays its section into the balance that SlotGameManager shares.
 * WheelSpin() starts one sequence that turns the wheel in half sections with growing waits, snaps
 * it to a section start, reads the prize, stores the balance and counts the spin. Three seconds
 * later Bonusfalse() returns to the machine. spinReady bars a new spin during all of this, while
 * spinning_ covers only the part up to the payment.
 */
#include "themed/spining_manager.h"

#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "missions/spin_data_manager.h"
#include "themed/model/wheel_model.h"
#include "themed/slot_game_manager.h"

namespace lumora {

void SpiningManager::onCreate() {
  expose("Bonusfalse", &SpiningManager::Bonusfalse);
}

void SpiningManager::onFirstFrame() {
  spinReady = true;
  totalAngle = static_cast<float>(themed::sectionAngle(section));
  spinCount = engine().prefs().getInt("TotalSpins", 0);
}

void SpiningManager::onHide() {
  // Hidden mid-spin the spin is dropped; the wheel must not stay busy.
  if (spinning_) {
    spinning_ = false;
    spinReady = true;
  }
}

void SpiningManager::WheelSpin() {
  // Repeated presses do nothing: spinReady stays false until Bonusfalse() runs, or until the wheel
  // is hidden in the middle of a spin.
  if (!spinReady) return;
  startSequence(spin());
}

void SpiningManager::turn(float degrees) {
  Vec3 r = transform().localRotation();
  r.z += degrees;
  transform().setLocalRotation(r);
}

Sequence SpiningManager::spin() {
  spinReady = false;
  spinning_ = true;
  randVal = engine().random().range(80, 100);
  timeInterval = static_cast<float>(engine().time().frameTime * 0.0001 * 2);
  for (int i = 0; i < randVal; ++i) {
    turn(totalAngle * 0.5f);
    timeInterval =
        static_cast<float>(engine().time().frameTime * themed::stepWaitFrames(i, randVal));
    co_await seconds(timeInterval);
  }
  const int angle = themed::restAngle(transform().localRotation().z);
  const int each = static_cast<int>(totalAngle);
  // An odd number of half sections ends between two starts. From 0 with 8 sections of 45 degrees,
  // 81 steps of 22.5 leave 22.5, read as 22; one more half step brings the wheel to 45, which is
  // section 1.
  if (each == 0 || angle % each != 0) turn(totalAngle * 0.5f);
  finalAngle = themed::restAngle(transform().localRotation().z);
  // The wheel rests at that angle, so that turns do not pile up over spins.
  Vec3 rest = transform().localRotation();
  rest.z = static_cast<float>(finalAngle);
  transform().setLocalRotation(rest);
  log().info(std::to_string(finalAngle));
  lastPrize_ = prize();
  SlotGameManager::amountN += static_cast<double>(lastPrize_);
  // The balance is saved before the three-second wait, so closing the game during it keeps the
  // prize.
  storeCredit(engine(), SlotGameManager::amountN);
  if (bonusWinsound) bonusWinsound->play();
  countSpin();
  spinning_ = false;
  callLater("Bonusfalse", 3);
}

// Needs finalAngle to be set already. An angle on no section, a section without a text and a text
// that is not a number are each logged and pay 0, so the spin still runs to its end.
std::int64_t SpiningManager::prize() {
  const int j = themed::sectionAt(finalAngle, section);
  if (j < 0) {
    log().warning("SpiningManager: the wheel rests at " + std::to_string(finalAngle) +
                  " degrees, on no section of " + std::to_string(section) + "; it pays 0.");
    return 0;
  }
  if (j >= static_cast<int>(PrizeName.size())) {
    log().warning("SpiningManager: section " + std::to_string(j) + " has no prize; it pays 0.");
    return 0;
  }
  if (winText) winText->setText(PrizeName[j]);
  const auto value = themed::prizeValue(PrizeName[j]);
  if (!value) {
    log().warning("SpiningManager: the prize \"" + PrizeName[j] + "\" is not a number; it pays 0.");
    return 0;
  }
  return *value;
}

void SpiningManager::countSpin() {
  // Through the shared counter, or the key read afresh: never from a copy
  // that other spins have since moved on.
  if (SpinDataManager* counter = SpinDataManager::Instance.get();
      counter && !counter->object().isDestroyed()) {
    counter->IncrementSpinCount();
    spinCount = counter->SpinCount;
    return;
  }
  PrefStore& prefs = engine().prefs();
  spinCount = prefs.getInt("TotalSpins", 0) + 1;
  prefs.setInt("TotalSpins", spinCount);
  prefs.save();
}

void SpiningManager::Bonusfalse() {
  if (winText) winText->setText("");
  if (MainPanel) MainPanel->setShown(true);
  // ActiveButtons() leaves the controls locked while a bonus round is announced, so they have to
  // be released here.
  if (SlotGameManager* m = SlotGameManager::Instance.get()) m->setControls(true);
  spinReady = true;
  if (Bonus1Panel) Bonus1Panel->setShown(false);
}

}  // namespace lumora
