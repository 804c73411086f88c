#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace lumora {

class SlotGameManager;
class ZombieGameManager;

// A reel: the strip of symbol sprites it sits on moves down a drawn number
// of long steps, one a frame, then slows through short steps, wrapping from
// ylastpos back to lastvalue.
class SpriteMoving : public Component {
 public:
  int RandomValue = 0;
  int Min = 20;
  int Max = 40;
  float gap = 1.5f;
  float smallgap = 0.25f;
  Vec2 Pos;
  Ref<ZombieGameManager> GM;
  Ref<SlotGameManager> GM_New;
  bool istopped = false;
  float lastvalue = 0;
  float ylastpos = -10;
  int onetime = 0;
  int ReelsCount = 12;
  int newSlot = 1;
  float delaytimer = 0.01f;

  void Rotating();
  // From Rotating() until the strip comes to rest.
  bool isTurning() const { return turning_; }
  // The step count of the last spin.
  int lastSteps() const { return lastSteps_; }

  void onHide() override;

 private:
  Sequence spin();
  void step(float length);
  void stop();
  bool covered() const;
  SceneObject* lines() const;

  bool turning_ = false;
  int lastSteps_ = -1;
};

// The simpler reel of the zombie mini-game, whose step count the mini-game
// chooses.
class SpriteMovingMini : public Component {
 public:
  // Set by the mini-game before it starts its reels.
  static inline int RandomValue = 0;

  int r = 0;
  bool IsStopped = true;
  float lastpos = 0;
  float endpos = -10;
  float gap = 1.5f;
  float minigap = 0.25f;

  void Rotating();

 private:
  Sequence spin();
  void moveDown(float length);
};

}  // namespace lumora
