/*
 * Runs the title screen and the run of a one-button runner. The title seeds and flips the "sound"
 * preference, which the player reads on creation to decide whether its music starts. During a run
 * the player turns contacts into ground, obstacle and coin events, while the generator copies
 * obstacles and picks their spacing and speed by the elapsed physics time. Death sets the time
 * scale to 0, and the onCreate methods of the title and the player bring it back to 1 in the next
 * scene.
 */
#include "minigames/runner/runner_game.h"

#include <array>

#include "engine/engine.h"
#include "engine/physics/body2d.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"

namespace lumora {

namespace {

constexpr const char* kSoundKey = "sound";
constexpr int kLobbyIndex = 1;
constexpr double kMenuMusicLoop = 8;
constexpr double kRunMusicLoop = 4;
constexpr float kJumpForce = 150;
constexpr float kOffScreenX = -20;
constexpr int kCoinPoints = 100;
// Indices into Player::a, so the order must match the order in which the "sound" object returns
// its sources.
enum Sound : std::size_t { kCoin, kHit, kJump, kMusic };

struct Phase {
  float from;
  float gap;
  int speed;  // 0: new obstacles keep their own speed
};
// Latest first.
constexpr std::array<Phase, 5> kPhases{
    {{120, 1.35f, 8}, {90, 1.4f, 7}, {60, 1.45f, 6}, {30, 1.5f, 5}, {0, 1.6f, 0}}};

// The first phase whose start has passed wins, which is why the table runs from the latest back:
// at 45 s the entries for 120, 90 and 60 fail and {30, 1.5, 5} is returned.
const Phase& phaseAt(float runTime) {
  for (const Phase& p : kPhases)
    if (runTime >= p.from) return p;
  return kPhases.back();
}

// The null pointers passed below carry only a type, from which the lambda deduces S. A speed other
// than 4 to 8 leaves all five movers off.
void enableMover(SceneObject& obstacle, int speed) {
  // Off first, so that the new mover's first frame sets the velocity last.
  auto set = [&obstacle, speed]<int S>(MoveObs<S>*) {
    if (auto* m = obstacle.getComponent<MoveObs<S>>()) m->setEnabled(S == speed);
  };
  set(static_cast<MoveObs4*>(nullptr));
  set(static_cast<MoveObs5*>(nullptr));
  set(static_cast<MoveObs6*>(nullptr));
  set(static_cast<MoveObs7*>(nullptr));
  set(static_cast<MoveObs8*>(nullptr));
}

}  // namespace

// --- MainMenu -------------------------------------------------------------------

int MainMenu::backTarget() const {
  const int last = engine().prefs().getInt("lastscene", kLobbyIndex);
  // Going back to itself, or to a scene that is not built, would strand the player.
  if (last == engine().activeSceneIndex() || !engine().buildTable().find(last)) return kLobbyIndex;
  return last;
}

void MainMenu::onCreate() {
  // A run that ended in a death left the game frozen.
  engine().setTimeScale(1);
}

void MainMenu::onFirstFrame() {
  PrefStore& prefs = engine().prefs();
  // The reads elsewhere fall back to 0, which means muted, so sound is on by default only because
  // the key is written here.
  if (!prefs.hasKey(kSoundKey)) {
    prefs.setInt(kSoundKey, 1);
    prefs.save();
  }
  if (!menuAS) return;
  if (prefs.getInt(kSoundKey, 0) == 1)
    menuAS->play();
  else
    menuAS->stop();
}

void MainMenu::onFrame() {
  if (menuAS) {
    if (engine().prefs().getInt(kSoundKey, 0) == 0)
      menuAS->stop();
    else if (menuAS->time() >= kMenuMusicLoop)
      menuAS->play();
  }
  if (engine().input().backPressed()) engine().loadScene(backTarget());
}

void MainMenu::onInterfacePass(InterfacePass& pass) {
  pass.box(pass.fraction(0, 0, 1, 1), bgStyle);
  if (!title.empty()) pass.box(pass.fraction(0.1f, 0.15f, 0.8f, 0.2f), title, titleStyle);
  if (pass.button(pass.fraction(0.39f, 0.6f, 0.3f, 0.15f), "Play", playStyle))
    engine().loadScene("Game");
  // The way back the back key also takes, for a player who does not know it.
  if (pass.button(pass.fraction(0.03f, 0.05f, 0.12f, 0.1f), "Home", homeStyle))
    engine().loadScene(backTarget());
  // Taken from the source rather than the preference. With no source it is false, so a press then
  // stores 1.
  const bool playing = menuAS && menuAS->isPlaying();
  if (pass.button(pass.fraction(0.85f, 0.05f, 0.1f, 0.1f), "", playing ? soundUnmute : soundMute)) {
    PrefStore& prefs = engine().prefs();
    if (playing) {
      menuAS->stop();
      prefs.setInt(kSoundKey, 0);
    } else {
      if (menuAS) menuAS->play();
      prefs.setInt(kSoundKey, 1);
    }
    prefs.save();
  }
}

// --- Player -----------------------------------------------------------------------

SoundSource* Player::source(std::size_t i) const {
  return i < a.size() ? a[i].get() : nullptr;
}

void Player::onCreate() {
  a.clear();
  if (SceneObject* sound = engine().findObject("sound"))
    for (SoundSource* s : sound->getComponents<SoundSource>()) a.push_back(s);
  if (engine().prefs().getInt(kSoundKey, 0) == 1)
    if (SoundSource* music = source(kMusic)) music->play();
  engine().setTimeScale(1);
  isDead = false;
}

bool Player::jumping() const {
  return animator ? animator->getBool("jump") : jump_;
}

void Player::onFrame() {
  if (SoundSource* music = source(kMusic); music && music->time() >= kRunMusicLoop) music->play();
  const InputState& in = engine().input();
  const bool asked = in.keyPressed(Key::Space) || in.pointerPressedThisFrame();
  // Worked out anew each frame. Clearing isGrounded below makes further presses do nothing until
  // the ground is touched again.
  jump_ = asked && isGrounded && !isDead;
  if (jump_) {
    if (SoundSource* s = source(kJump)) s->play();
    isGrounded = false;
    if (Body2D* body = getComponent<Body2D>()) body->addForce({0, kJumpForce});
  }
  if (animator) animator->setBool("jump", jump_);
}

void Player::touched(const std::string& tag) {
  // Ground contact reported while the jump flag is still set does not count; it would allow a
  // second jump in the air.
  if (tag == "ground" && !jumping()) isGrounded = true;
  if (tag == "obs") die();
}

void Player::die() {
  // Further obstacle contacts return here, so the hit sounds once.
  if (isDead) return;
  if (SoundSource* s = source(kHit)) s->play();
  isDead = true;
  engine().setTimeScale(0);
}

void Player::onCollision(const Collision& contact) {
  touched(contact.tag);
}

void Player::onContactEnter(Collider& other) {
  if (other.tag() != "coin") {
    touched(other.tag());
    return;
  }
  // Each of the runner's colliders reports the coin: it counts once.
  if (other.object().isDestroyed() || isDead) return;
  if (SoundSource* s = source(kCoin)) s->play();
  score += kCoinPoints;
  other.object().destroy();
}

void Player::onInterfacePass(InterfacePass& pass) {
  if (!isDead) return;
  scorestyle.fontSize = pass.screenSize().y / 10;
  pass.box(pass.fraction(0.2f, 0.1f, 0.6f, 0.45f), "Game Over", gameoverstyle);
  pass.box(pass.fraction(0.2f, 0.4f, 0.6f, 0.1f), " " + std::to_string(score), scorestyle);
  if (pass.button(pass.fraction(0.25f, 0.6f, 0.23f, 0.15f), "Home", homestyle))
    engine().loadScene("MainMenu");
  if (pass.button(pass.fraction(0.52f, 0.6f, 0.23f, 0.15f), "Restart", restartstyle))
    engine().loadScene(engine().activeSceneIndex());
}

// --- GenerateObs -------------------------------------------------------------------

float GenerateObs::gapAt(float runTime) {
  return phaseAt(runTime).gap;
}

int GenerateObs::speedAt(float runTime) {
  return phaseAt(runTime).speed;
}

// Returns null when there is no template to copy or the drawn entry is empty; the run then goes on
// without an obstacle until the next gap has passed.
SceneObject* GenerateObs::createObstacle() {
  if (obs.empty()) return nullptr;
  const auto& tmpl = obs[static_cast<std::size_t>(engine().random().range(0, int(obs.size())))];
  if (!tmpl) return nullptr;
  SceneObject& copy = engine().instantiate(*tmpl);
  // Every copy starts at speed 4, whatever its template enabled.
  enableMover(copy, MoveObs4::kSpeed);
  return &copy;
}

void GenerateObs::onFirstFrame() {
  createObstacle();
}

// t is the whole run time and picks the phase; t1 is the time since the last obstacle. At t = 31 s
// the gap is 1.5 s, so an obstacle is due on the first step that takes t1 above 1.5.
void GenerateObs::onPhysicsStep() {
  const auto step = static_cast<float>(engine().time().physicsStep);
  t += step;
  t1 += step;
  const Phase& phase = phaseAt(t);
  if (t1 <= phase.gap) return;
  createObstacle();
  // Live obstacles change speed only when a new one is due, not at the moment a phase begins. In
  // the first 30 s the phase speed is 0 and they keep the 4 set by createObstacle; after that the
  // new copy is raised along with the others, provided it has one of these tags.
  if (phase.speed != 0)
    for (const char* tag : {"obs0", "obs1", "obs2", "obs3"})
      for (SceneObject* o : engine().findAllWithTag(tag)) enableMover(*o, phase.speed);
  t1 = 0;
}

// --- GenerateBG ----------------------------------------------------------------------

void GenerateBG::onCreate() {
  expose("CreateBG", &GenerateBG::CreateBG);
}

void GenerateBG::onFirstFrame() {
  callRepeating("CreateBG", 0.03f, 5);
}

void GenerateBG::CreateBG() {
  if (BG) engine().instantiate(*BG);
}

// --- movers ----------------------------------------------------------------------------

void LeftMover::onFirstFrame() {
  if (Body2D* body = getComponent<Body2D>()) body->setVelocity({-speed(), 0});
}

void LeftMover::onFrame() {
  if (transform().worldPosition().x < kOffScreenX) object().destroy();
}

// The faster movers are switched off as soon as they are added, before a first frame could set
// their velocity over that of the speed-4 one.
void addObstacleMovers(SceneObject& obstacle) {
  obstacle.addComponent<MoveObs4>();
  obstacle.addComponent<MoveObs5>().setEnabled(false);
  obstacle.addComponent<MoveObs6>().setEnabled(false);
  obstacle.addComponent<MoveObs7>().setEnabled(false);
  obstacle.addComponent<MoveObs8>().setEnabled(false);
}

}  // namespace lumora
