/*
 * Runs the balloon game through components that pass points along in a pref and a static. Spawn
 * creates balloons, SpeedUp lifts its object, and a tap on a balloon adds a point to the pref
 * "Score". ScoreText moves those points into the static ScoreUpdate, from which Spawn takes its
 * sounds and SpeedUp its speed. Boundary ends the game on first contact, pays the score out and
 * clears it; spawning and popping both ask Boundary::ended() first.
 */
#include "minigames/balloon/balloon_game.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "minigames/payout.h"

namespace lumora {

namespace {

constexpr const char* kPointKey = "Score";
constexpr const char* kGoldKey = "NewAllGold";
constexpr int kGoldDefault = 5000;
constexpr float kBalloonLife = 6;
constexpr float kPopLife = 4;
// The interval goes from 2 s through 1.9 and 1.8 to about 1.7 in three spawns and then stays
// there.
constexpr float kFastestInterval = 1.7f;

struct LevelStep {
  int score;
  int level;
};
constexpr std::array<LevelStep, 10> kLevels{{{120, 1},
                                             {240, 2},
                                             {360, 3},
                                             {480, 4},
                                             {600, 5},
                                             {720, 6},
                                             {840, 7},
                                             {1000, 8},
                                             {1150, 9},
                                             {1300, 10}}};

struct SpeedStep {
  int score;
  float speed;
};
// Highest first: the first step the score reaches sets the speed.
constexpr std::array<SpeedStep, 8> kSpeeds{{{1200, 0.12f},
                                            {100, 0.10f},
                                            {88, 0.08f},
                                            {72, 0.065f},
                                            {60, 0.04f},
                                            {36, 0.03f},
                                            {24, 0.02f},
                                            {12, 0.01f}}};

}  // namespace

// --- ScoreText ------------------------------------------------------------

int ScoreText::levelAt(int score) {
  // An exact match, not a threshold: 240 gives level 2, while 241 gives 0.
  for (const LevelStep& step : kLevels)
    if (step.score == score) return step.level;
  return 0;
}

void ScoreText::onFirstFrame() {
  engine().setTargetFrameRate(60);
  PrefStore& prefs = engine().prefs();
  highscore = prefs.getInt(highScoreKey, 0);
  highlevel = prefs.getInt(highLevelKey, 0);
  // No balloon exists yet, so a point still in the key is a leftover of an
  // earlier run, not one of this game.
  prefs.setInt(kPointKey, 0);
  prefs.save();
}

void ScoreText::onFrame() {
  PrefStore& prefs = engine().prefs();
  // l is a latch. Without it the trigger would fire every frame while the score rests on a step;
  // Spawn clears it at a multiple of four.
  if (int reached = levelAt(ScoreUpdate); reached != 0 && l == 0) {
    if (levelanim) levelanim->setTrigger("level");
    level = reached;
    l = 1;
  }
  // Compared before this frame's points are added, so a new best is stored on the frame after it
  // is reached.
  if (highscore < ScoreUpdate) {
    prefs.setInt(highScoreKey, ScoreUpdate);
    highscore = prefs.getInt(highScoreKey, 0);
    prefs.save();
  }
  if (highlevel < level) {
    prefs.setInt(highLevelKey, level);
    highlevel = prefs.getInt(highLevelKey, 0);
    prefs.save();
  }
  // The points are added here and the key is set to 0 below, so each pop counts once. Any other
  // writer of the key must add to it, or points not yet collected are lost.
  ScoreUpdate = saturatingAdd(ScoreUpdate, prefs.getInt(kPointKey, 0));
  if (scoretext) scoretext->setText(std::to_string(ScoreUpdate));
  prefs.setInt(kPointKey, 0);
  if (levelcleared) levelcleared->setText(fmt::format("Level {} cleared", level));
}

// --- Spawn ------------------------------------------------------------------

void Spawn::onCreate() {
  expose("SpawnBasket", &Spawn::SpawnBasket);
}

void Spawn::onFirstFrame() {
  Temp = 0;
  SpawnTime = 2;
}

// Picks one template at random. An empty list or an unset entry gives null, and no balloon
// appears.
SceneObject* Spawn::spawnCopy(Vec3 at) {
  if (obj.empty()) return nullptr;
  const auto& tmpl = obj[static_cast<std::size_t>(engine().random().range(0, int(obj.size())))];
  if (!tmpl) return nullptr;
  SceneObject& copy = engine().instantiate(*tmpl);
  copy.transform().setWorldPosition(at);
  copy.transform().setLocalRotation({0, 0, 0});
  copy.addComponent<Expire>(kBalloonLife);
  return &copy;
}

void Spawn::SpawnBasket() {
  if (Boundary::ended()) return;
  spawnCopy(transform().worldPosition());
}

void Spawn::onFrame() {
  // GetScore is the last score seen, so a rise of several points in one frame gives one pop sound.
  if (ScoreText::ScoreUpdate > GetScore) {
    GetScore = ScoreText::ScoreUpdate;
    if (popsound) popsound->play();
    Temp = 1;
  }
  // Temp is set only by a rise, so the fanfare plays once at 8 and not on every frame spent there.
  // After a step from 7 to 9 it stays set, and the next fanfare waits for a multiple such as 12.
  if (Temp == 1 && GetScore % 4 == 0) {
    if (complete) complete->play();
    Temp = 0;
    ScoreText::l = 0;
  }

  t += static_cast<float>(engine().time().frameTime);
  if (t <= SpawnTime || Boundary::ended()) return;
  SceneObject* places = Spawnpoint.get();
  // Uses at most three places and copes with fewer: two children give a draw between 0 and 1.
  const int count = places ? static_cast<int>(std::min<std::size_t>(3, places->childCount())) : 0;
  if (count == 0) {
    log().error("Spawn: the spawn point has no spawn places");
    // Restarting the timer limits the error to one per interval instead of one per frame.
    t = 0;
    return;
  }
  SceneObject* place = places->child(static_cast<std::size_t>(engine().random().range(0, count)));
  spawnCopy(place->transform().worldPosition());
  t = 0;
  if (SpawnTime > kFastestInterval) SpawnTime -= 0.1f;
}

// --- BaloonController ---------------------------------------------------------

void BaloonController::onFirstFrame() {
  // A new balloon leaves the point key alone: a tap in the same frame must
  // still count.
  if (anim) anim->setBool("basket", false);
}

void BaloonController::onPointerDown() {
  // A balloon already destroyed can still be handed a tap; it must not give a second point.
  if (object().isDestroyed() || Boundary::ended()) return;
  if (obj) {
    SceneObject& pop = engine().instantiate(*obj);
    // The effect is an object of its own, because the balloon is destroyed below. Without a spawn
    // point it appears at the balloon.
    const SceneObject* at = Spawnpoint ? Spawnpoint.get() : &object();
    pop.transform().setWorldPosition(at->transform().worldPosition());
    pop.transform().setLocalRotation({0, 0, 0});
    pop.addComponent<Expire>(kPopLife);
  }
  if (anim) anim->setTrigger("Move");
  PrefStore& prefs = engine().prefs();
  // Added, not set: two balloons popped before the score collects both count.
  prefs.setInt(kPointKey, saturatingAdd(prefs.getInt(kPointKey, 0), 1));
  object().destroy();
}

// --- SpeedUp --------------------------------------------------------------------

float SpeedUp::speedFor(int score, float current) {
  // The table's order matters: a score of 65 passes over 72 and stops at 60, giving 0.04. A score
  // of 11 reaches no step and keeps the current speed.
  for (const SpeedStep& step : kSpeeds)
    if (score >= step.score) return step.speed;
  return current;
}

void SpeedUp::onFirstFrame() {
  speed = 0;
}

void SpeedUp::onPhysicsStep() {
  Transform& t = transform();
  // The difference of two transformed points is the object's up direction in the world, scale
  // included. Dividing by its length removes the scale from the speed, and a length of zero is
  // skipped to avoid dividing by it.
  Vec3 up = t.localToWorld({0, 1, 0}) - t.localToWorld({0, 0, 0});
  const float length = up.length();
  if (length > 0) t.setWorldPosition(t.worldPosition() + up * (speed / length));
  // Set after the move, so a new speed counts from the next step. Below 12 points it stays at the
  // 0 of onFirstFrame.
  speed = speedFor(ScoreText::ScoreUpdate, speed);
}

// --- Boundary -------------------------------------------------------------------

bool Boundary::ended() {
  // A destroyed boundary counts as not ended, so the one of a scene just left cannot block a new
  // game.
  const Boundary* b = current.get();
  return b && !b->object().isDestroyed() && b->g != 0;
}

void Boundary::onCreate() {
  current = this;
}

void Boundary::onContactEnter(Collider&) {
  // Later contacts stop here; otherwise a second balloon would pay out again and overwrite the
  // final score.
  if (g != 0) return;
  // Copied before ScoreUpdate is cleared below, since the label and the payout both need the final
  // score.
  s = ScoreText::ScoreUpdate;
  g = 1;
  log().info(fmt::format("ssss  {}", s));
  log().info(fmt::format("adadad  {}", s));
  if (finaltxt) finaltxt->setText(std::to_string(s));
  payInto(engine().prefs(), kGoldKey, kGoldDefault, s);
  ScoreText::ScoreUpdate = 0;
  if (panel) panel->setShown(true);
}

// The contact only sets g to 1; the sound starts here, and moving on to 2 keeps it from restarting
// each frame.
void Boundary::onFrame() {
  if (g != 1) return;
  if (Gameover) Gameover->play();
  g = 2;
}

void Boundary::sceneLoad(int l) {
  // The score is static and would otherwise be carried into the next scene.
  ScoreText::ScoreUpdate = 0;
  engine().loadScene(l);
}

// --- scoreanimation -----------------------------------------------------------

void scoreanimation::onFrame() {
  const InputState& in = engine().input();
  if (!in.pointerHeld() && !in.pointerPressedThisFrame()) return;
  // Runs on every touch, so a spawner that is already enabled is left alone.
  if (sp && !sp->enabled()) sp->setEnabled(true);
  if (infoText) infoText->setShown(false);
}

}  // namespace lumora
