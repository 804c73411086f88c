#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/ui/interface_pass.h"

namespace lumora {

// The runner's title: play button, music switch, and the back key to the
// scene that opened it.
class MainMenu : public Component {
 public:
  BoxStyle bgStyle;
  BoxStyle playStyle;
  BoxStyle soundUnmute;
  BoxStyle soundMute;
  BoxStyle homeStyle;
  Ref<SoundSource> menuAS;
  // The game's name over the background; empty draws none.
  std::string title;
  BoxStyle titleStyle;

  // Where the back key leads: "lastscene", or the lobby when that names
  // no other scene of the build table.
  int backTarget() const;

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onInterfacePass(InterfacePass& pass) override;
};

// The runner: jumps when grounded, collects coins, dies on an obstacle and
// then offers home and restart.
class Player : public Component {
 public:
  Ref<Animator> animator;
  bool isGrounded = true;
  bool isDead = false;
  int score = 0;
  // The sources of the object named "sound": coin, hit, jump, music.
  std::vector<Ref<SoundSource>> a;
  BoxStyle gameoverstyle;
  BoxStyle scorestyle;
  BoxStyle homestyle;
  BoxStyle restartstyle;

  void onCreate() override;
  void onFrame() override;
  void onCollision(const Collision& contact) override;
  void onContactEnter(Collider& other) override;
  void onInterfacePass(InterfacePass& pass) override;

 private:
  void touched(const std::string& tag);
  void die();
  bool jumping() const;
  SoundSource* source(std::size_t i) const;

  bool jump_ = false;
};

// Creates obstacles at a shrinking gap and speeds the live ones up as the run
// goes on.
class GenerateObs : public Component {
 public:
  std::vector<std::shared_ptr<const Template>> obs;
  float t = 0;
  float t1 = 0;

  // The gap an obstacle waits for, and the speed it brings, at run time t.
  static float gapAt(float runTime);
  static int speedAt(float runTime);

  void onFirstFrame() override;
  void onPhysicsStep() override;

 private:
  SceneObject* createObstacle();
};

// Creates a background copy shortly after the start and every 5 s.
class GenerateBG : public Component {
 public:
  std::shared_ptr<const Template> BG;

  void onCreate() override;
  void onFirstFrame() override;

 private:
  void CreateBG();
};

// Moves its object left at a fixed speed from its first enabled frame, and
// destroys it once it is well off the left of the screen.
class LeftMover : public Component {
 public:
  virtual float speed() const = 0;

  void onFirstFrame() override;
  void onFrame() override;
};

class MoveBG : public LeftMover {
 public:
  float speed() const override { return 4; }
};

// Obstacle movers, one per speed; the generator enables the one of the phase.
template <int Speed>
class MoveObs : public LeftMover {
 public:
  static constexpr int kSpeed = Speed;
  float speed() const override { return Speed; }
};
using MoveObs4 = MoveObs<4>;
using MoveObs5 = MoveObs<5>;
using MoveObs6 = MoveObs<6>;
using MoveObs7 = MoveObs<7>;
using MoveObs8 = MoveObs<8>;

// Adds the five obstacle movers to an obstacle, the speed-4 one enabled.
void addObstacleMovers(SceneObject& obstacle);

}  // namespace lumora
