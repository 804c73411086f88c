/*
 * Moves the reels, each as a sequence that lowers its strip and wraps it to the top of its path.
 * SpriteMoving starts only when the balance covers the bet, hides the pay lines, and reports its
 * rest through istopped, which the controller polls. SpriteMovingMini takes its step count from a
 * shared value instead and makes no balance check.
 */
#include "themed/sprite_moving.h"

#include <algorithm>
#include <string>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "themed/model/stop_model.h"
#include "themed/slot_game_manager.h"
#include "themed/zombie_game_manager.h"

namespace lumora {

bool SpriteMoving::covered() const {
  // The balance is read at the moment of the start. With 100 coins and a bet of 100, a reel
  // started after Spin() has charged would see 0 and stay still, so the reels must start first.
  if (newSlot != 0) return SlotGameManager::amountN >= SlotGameManager::betamount;
  // The zombie machine's reels go by its own balance and bet; a free spin
  // costs nothing.
  const ZombieGameManager* zombie = GM.get();
  if (!zombie) return ZombieGameManager::amount >= 0;
  return zombie->freespins > 0 || ZombieGameManager::amount >= zombie->betamount;
}

SceneObject* SpriteMoving::lines() const {
  if (newSlot != 0) return GM_New ? GM_New->Lines.get() : nullptr;
  return GM ? GM->Lines.get() : nullptr;
}

void SpriteMoving::Rotating() {
  // A second start would move the strip twice over and lose the stop.
  if (turning_ || !covered()) return;
  if (SceneObject* l = lines()) l->setShown(false);
  turning_ = true;
  istopped = false;
  Vec3 p = transform().localPosition();
  transform().setLocalPosition({p.x, lastvalue, 0});
  startSequence(spin());
}

void SpriteMoving::step(float length) {
  Vec3 p = transform().localPosition();
  p.y = themed::stripStep(p.y, length, ylastpos, lastvalue);
  transform().setLocalPosition(p);
}

void SpriteMoving::stop() {
  onetime = 0;
  istopped = true;
  turning_ = false;
}

Sequence SpriteMoving::spin() {
  delaytimer = 0.001f;
  const int r = engine().random().range(Min, Max);
  lastSteps_ = r;
  for (int i = 0; i < r; ++i) {
    step(gap);
    // With r at 20 this holds at i = 18, after 19 long steps; 12 short steps of 0.25 then add 3,
    // two long steps' worth. With r at 1 it never holds and the reel stops without slowing.
    if (i == r - 2) {
      for (int s = 0; s < ReelsCount; ++s) {
        step(smallgap);
        co_await seconds(delaytimer);
        delaytimer = std::min(delaytimer + 0.002f, 0.03f);
      }
      break;
    }
    co_await nextFrame();
  }
  stop();
}

void SpriteMoving::onHide() {
  // Hiding ends the spin sequence; the reel may be started again.
  turning_ = false;
}

void SpriteMovingMini::moveDown(float length) {
  Vec3 p = transform().localPosition();
  p.y -= length;
  transform().setLocalPosition(p);
}

void SpriteMovingMini::Rotating() {
  IsStopped = false;
  engine().setTimeScale(0.95);
  startSequence(spin());
  Vec3 p = transform().localPosition();
  transform().setLocalPosition({p.x, lastpos, p.z});
}

Sequence SpriteMovingMini::spin() {
  r = RandomValue;
  for (int i = 0; i < r; ++i) {
    Vec3 p = transform().localPosition();
    if (p.y < endpos) transform().setLocalPosition({p.x, lastpos, p.z});
    moveDown(gap);
    if (i == r - 2) {
      for (int s = 0; s < 33; ++s) {
        log().info(std::to_string(s));
        moveDown(minigap);
        Vec3 q = transform().localPosition();
        // Checked after each short step, so a spin of two or more steps does not come to rest
        // below endpos. The jump goes exactly to lastpos, and any distance past endpos is dropped.
        if (q.y < endpos) transform().setLocalPosition({q.x, lastpos, q.z});
        co_await nextFrame();
      }
      break;
    }
    co_await nextFrame();
  }
  IsStopped = true;
}

}  // namespace lumora
