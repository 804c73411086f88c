#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/ui/widgets.h"

namespace lumora {

// The score, the level announcements and the best results of the balloon
// game. The score is process-wide so that it survives a reload unless the
// game over or a scene change cleared it.
class ScoreText : public Component {
 public:
  static inline int ScoreUpdate = 0;
  // 1 after a level announcement, until the spawner re-arms it.
  static inline int l = 0;

  Ref<TextLabel> scoretext;
  int highscore = 0;
  int highlevel = 0;
  std::string highScoreKey = "HighScore";
  std::string highLevelKey = "HighLevel";
  Ref<TextLabel> levelcleared;
  int level = 0;
  Ref<Animator> levelanim;

  // The level announced at exactly this score, or 0.
  static int levelAt(int score);

  void onFirstFrame() override;
  void onFrame() override;
};

// Creates balloons at a shrinking interval once enabled (by the first touch)
// and sounds each point, with a fanfare every fourth one.
class Spawn : public Component {
 public:
  // Its first three children are the spawn places.
  Ref<SceneObject> Spawnpoint;
  std::vector<std::shared_ptr<const Template>> obj;
  float t = 0;
  float SpawnTime = 2;
  int GetScore = 0;
  int Temp = 0;
  Ref<SoundSource> complete;
  Ref<SoundSource> popsound;

  void SpawnBasket();

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

 private:
  SceneObject* spawnCopy(Vec3 at);
};

// One balloon: a tap pops it for a point.
class BaloonController : public Component {
 public:
  Ref<Animator> anim;
  // Where the pop effect appears.
  Ref<SceneObject> Spawnpoint;
  std::shared_ptr<const Template> obj;

  void onFirstFrame() override;
  void onPointerDown() override;
};

// Moves its object up each physics step, faster as the score grows.
class SpeedUp : public Component {
 public:
  // World units per physics step.
  float speed = 0;

  // The speed for a score; below the first step the current one stays.
  static float speedFor(int score, float current);

  void onFirstFrame() override;
  void onPhysicsStep() override;
};

// The line a balloon must not reach: the first touch ends the game and pays
// the score into the older menu's balance.
class Boundary : public Component {
 public:
  // The boundary of the loaded balloon scene.
  static inline Ref<Boundary> current;

  Ref<SoundSource> Gameover;
  Ref<SceneObject> panel;
  // 0 playing, 1 just ended, 2 ended.
  int g = 0;
  Ref<TextLabel> finaltxt;
  int s = 0;

  // True once the loaded scene's game is over: nothing spawns or pops then.
  static bool ended();

  void sceneLoad(int l);

  void onCreate() override;
  void onContactEnter(Collider& other) override;
  void onFrame() override;
};

// Waits for the first touch, then starts the spawner and hides the hint.
class scoreanimation : public Component {
 public:
  Ref<SceneObject> infoText;
  Ref<Spawn> sp;

  void onFrame() override;
};

}  // namespace lumora
