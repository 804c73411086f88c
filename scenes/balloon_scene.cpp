/*
 * Builds the whole balloon game scene in code: it creates the objects and wires the game
 * components to each other through pointers. Templates are recipes; the spawner gets one per
 * colour, and each carries the template of its own burst. Spawning starts disabled and the
 * game-over panel starts hidden, so the scene opens on the hint text. The boundary is created
 * early but gets its sound, panel and final score label later, once those exist.
 */
#include "scenes/balloon_scene.h"

#include <fmt/format.h>

#include <memory>

#include "engine/animation/animator.h"
#include "engine/camera2d.h"
#include "engine/effects/particles.h"
#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "minigames/balloon/balloon_game.h"
#include "scenes/minigame_scene_parts.h"

namespace lumora {

namespace {

using namespace minigame_scenes;

const Color kSky = Color::rgba8(120, 190, 240);
const Color kGold = Color::rgba8(255, 209, 102);
constexpr float kSpawnY = -3.6f;

// The burst of a popped balloon: its sparks fly out once, then fade.
class PopBurst : public Component {
 public:
  Color color = Color::white();

  // The colour is read on the first frame because the template assigns it only after adding the
  // component; read any earlier it would still be white.
  void onFirstFrame() override {
    // An object without an emitter still grows, only without sparks.
    if (auto* sparks = getComponent<ParticleEmitter>()) {
      sparks->startColor = color;
      sparks->burst(26);
    }
    scaleTo(object(), {1.6f, 1.6f, 1}, 0.25, Ease::QuadOut);
  }
};

std::shared_ptr<const Template> popTemplate(Color color) {
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "Pop";
  // The colour is captured by value, since build can run long after popTemplate has returned.
  tmpl->build = [color](SceneObject& root) {
    ParticleEmitter& sparks = root.addComponent<ParticleEmitter>();
    sparks.space = ParticleSpace::World;
    sparks.sprite = "minigames/spark.svg";
    sparks.size = 0.24f;
    sparks.speedMin = 2;
    sparks.speedMax = 5;
    sparks.gravity = {0, -6};
    sparks.lifetime = 0.7f;
    sparks.spinMax = 360;
    sparks.endScale = 0.3f;
    // The same colour with alpha 0, so the sparks fade out without changing hue.
    sparks.endColor = {color.r, color.g, color.b, 0};
    sparks.sortOrder = 5;
    root.addComponent<PopBurst>().color = color;
  };
  return tmpl;
}

std::shared_ptr<const Template> balloonTemplate(const char* name, Color popColor) {
  // One burst template is made here and shared by the balloons built from this template.
  auto pop = popTemplate(popColor);
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "Balloon";
  // name is kept as a bare pointer, so its text must outlive the template; a string literal does.
  tmpl->build = [name, pop](SceneObject& root) {
    root.setTag("balloon");
    root.transform().setLocalScale(1.2f);
    Sprite& sprite = root.addComponent<Sprite>();
    sprite.sprite = fmt::format("minigames/balloon_{}.svg", name);
    sprite.sortOrder = 2;
    CircleCollider& body = root.addComponent<CircleCollider>();
    body.radius = 0.45f;
    // The circle sits 0.2 above the origin, and PopPoint below stands at the same height, which
    // puts it at the circle's centre. Change both together.
    body.offset = {0, 0.2f};
    body.isTrigger = true;
    SceneObject& at = root.engine().createObject("PopPoint", &root);
    at.transform().setLocalPosition({0, 0.2f, 0});

    Animator& anim = root.addComponent<Animator>();
    AnimatorState& sway = anim.addState("Float", 2.4f, true);
    // The first and last keys are equal, so the looping sway has no jump where it starts over.
    sway.clip.tracks.push_back(
        Track::rotation("", {{0, {0, 0, -6}}, {0.5f, {0, 0, 6}}, {1, {0, 0, -6}}}));
    AnimatorState& burst = anim.addState("Pop", 0.2f);
    // Starts at 1.2, the scale set on the root above, so the pop grows from the balloon's resting
    // size; a new resting size needs a new first key.
    burst.clip.tracks.push_back(Track::scale("", {{0, {1.2f, 1.2f, 1}}, {1, {1.6f, 1.6f, 1}}}));
    anim.addBool("basket");
    anim.addTrigger("Move");
    // The trigger works from whichever state is current, so a balloon can pop at any point of its
    // sway.
    anim.addAnyStateTransition("Pop").onTrigger("Move");

    BaloonController& balloon = root.addComponent<BaloonController>();
    balloon.anim = &anim;
    balloon.Spawnpoint = &at;
    balloon.obj = pop;
    root.addComponent<SpeedUp>();
  };
  return tmpl;
}

void addClouds(Scene& scene) {
  const Vec3 places[] = {{-6.5f, 3.2f, 0}, {2.5f, 3.9f, 0}, {6.8f, 1.0f, 0}, {-2.8f, 0.2f, 0}};
  int i = 0;
  for (Vec3 at : places) {
    SceneObject& cloud = scene.createObject(fmt::format("Cloud{}", i++));
    cloud.addComponent<Sprite>().sprite = "minigames/cloud.svg";
    cloud.transform().setLocalPosition(at);
    // i was already raised for the name, so Cloud0 uses 1 and gets 1.05, Cloud1 uses 2 and gets
    // 0.9, and the sizes go on alternating.
    cloud.transform().setLocalScale(0.9f + 0.15f * static_cast<float>(i % 2));
  }
}

}  // namespace

void buildBalloonScene(Scene& scene) {
  Engine& engine = scene.engine();
  loadMinigameSounds(engine);

  SceneObject& cam = scene.createObject("Camera");
  cam.addComponent<Camera2D>().background = kSky;
  addClouds(scene);

  // Rising balloons touch this just as they leave the top of the screen.
  SceneObject& top = scene.createObject("Boundary");
  top.transform().setLocalPosition({0, 5.9f, 0});
  BoxCollider& line = top.addComponent<BoxCollider>();
  // Far wider than the spawn places at x = -5, 0 and 5, so a balloon that drifts sideways still
  // meets it.
  line.size = {40, 1};
  line.isTrigger = true;
  Boundary& boundary = top.addComponent<Boundary>();

  SceneObject& places = scene.createObject("Spawnpoint");
  for (int i = 0; i < 3; ++i)
    scene.createObject(fmt::format("Place{}", i), &places)
        .transform()
        .setLocalPosition({-5.0f + 5.0f * static_cast<float>(i), kSpawnY, 0});

  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  // The score and the Home button keep clear of the top banner.
  root.addComponent<SafeArea>();
  SceneObject& sounds = scene.createObject("Sounds", &root);
  SoundSource& popsound = soundSource(scene, &sounds, "PopSound", "balloon_pop");
  SoundSource& complete = soundSource(scene, &sounds, "CompleteSound", "balloon_complete");
  boundary.Gameover = &soundSource(scene, &sounds, "GameoverSound", "balloon_gameover");

  SceneObject& spawner = scene.createObject("Spawner");
  spawner.transform().setLocalPosition({0, kSpawnY, 0});
  Spawn& spawn = spawner.addComponent<Spawn>();
  spawn.Spawnpoint = &places;
  // The name picks the sprite file and the colour is that of the burst: "red" gives
  // minigames/balloon_red.svg.
  spawn.obj = {balloonTemplate("red", Color::rgba8(255, 110, 110)),
               balloonTemplate("blue", Color::rgba8(120, 190, 255)),
               balloonTemplate("green", Color::rgba8(130, 235, 140)),
               balloonTemplate("gold", Color::rgba8(255, 220, 90))};
  spawn.popsound = &popsound;
  spawn.complete = &complete;
  // Started by the first touch.
  spawn.setEnabled(false);

  TextLabel& caption =
      ui::label(scene, &root, "ScoreCaption", {-760, 470}, {300, 60}, "Score", 40, kGold);
  caption.bold = true;
  TextLabel& score = ui::label(scene, &root, "ScoreValue", {-760, 400}, {300, 90}, "0", 72);
  score.bold = true;

  TextLabel& cleared =
      ui::label(scene, &root, "LevelCleared", {0, 220}, {1200, 120}, "Level 0 cleared", 84, kGold);
  cleared.bold = true;
  // The label lies over the play area even while it is invisible; without this it could take
  // presses meant for balloons.
  cleared.raycastTarget = false;
  // Invisible from the start, before the animator has applied its first frame.
  cleared.color.a = 0;
  Animator& levelAnim = cleared.object().addComponent<Animator>();
  levelAnim.addState("Hidden", 0.1f, true)
      .clip.tracks.push_back(Track::alpha("", {{0, 0}, {1, 0}}));
  AnimatorState& show = levelAnim.addState("Announce", 2.0f);
  // Alpha is back at 0 on the last key, so the change to Hidden at the end is not seen.
  show.clip.tracks.push_back(Track::alpha("", {{0, 0}, {0.1f, 1}, {0.8f, 1}, {1, 0}}));
  show.clip.tracks.push_back(Track::scale(
      "", {{0, {0.6f, 0.6f, 1}}, {0.15f, {1.15f, 1.15f, 1}}, {0.3f, {1, 1, 1}}, {1, {1, 1, 1}}}));
  levelAnim.addTrigger("level");
  levelAnim.addAnyStateTransition("Announce").onTrigger("level");
  levelAnim.addTransition("Announce", "Hidden").atEnd();

  SceneObject& scoring = scene.createObject("ScoreText", &root);
  ScoreText& text = scoring.addComponent<ScoreText>();
  text.scoretext = &score;
  text.levelcleared = &cleared;
  text.levelanim = &levelAnim;

  TextLabel& info = ui::label(scene, &root, "InfoText", {0, -80}, {1400, 200},
                              "Tap to start!\nPop the balloons before they fly away.", 60);
  info.bold = true;
  info.raycastTarget = false;
  TweenSpec pulse;
  pulse.property = TweenProperty::Scale;
  pulse.to = {1.06f, 1.06f, 1};
  pulse.seconds = 0.7;
  pulse.ease = Ease::QuadInOut;
  // PingPong runs the scale up to 1.06 and back again, so the hint pulses without a jump.
  pulse.loop = TweenLoop::PingPong;
  Tweens::of(info.object()).start(pulse);
  SceneObject& starter = scene.createObject("Starter", &root);
  scoreanimation& waiting = starter.addComponent<scoreanimation>();
  waiting.infoText = &info.object();
  waiting.sp = &spawn;

  Button& home = ui::button(scene, &root, "BalloonHome", {840, 470}, {180, 80}, "Home",
                            Color::white(), "minigames/button_orange.svg");
  // The handlers keep a Ref and test it, so a press after the boundary is gone does nothing; a
  // plain pointer would dangle.
  Ref<Boundary> game = &boundary;
  home.onPress.add([game] {
    if (game) game->sceneLoad(kLobbyIndex);
  });
  scene.createObject("BackKey", &root).addComponent<BackKeyLoads>().sceneName = kLobbyName;

  // The game-over panel, shown by the boundary.
  Image& panel = ui::panel(scene, &root, "GameOverPanel", {0, 0}, {900, 640}, Color::white(),
                           "minigames/panel.svg");
  TextLabel& title = ui::label(scene, &panel.object(), "GameOverTitle", {0, 220}, {800, 110},
                               "Game over", 84, kGold);
  title.bold = true;
  ui::label(scene, &panel.object(), "FinalCaption", {0, 110}, {800, 60}, "Coins won", 44);
  TextLabel& final_ =
      ui::label(scene, &panel.object(), "FinalScore", {0, 20}, {800, 120}, "0", 100);
  final_.bold = true;
  Button& again = ui::button(scene, &panel.object(), "PlayAgain", {-200, -200}, {340, 120},
                             "Play again", Color::white(), "minigames/button_green.svg");
  // Loads this same scene again, so a new round starts from freshly built objects.
  again.onPress.add([game] {
    if (game) game->sceneLoad(kBalloonIndex);
  });
  Button& leave = ui::button(scene, &panel.object(), "GameOverHome", {200, -200}, {340, 120},
                             "Home", Color::white(), "minigames/button_orange.svg");
  leave.onPress.add([game] {
    if (game) game->sceneLoad(kLobbyIndex);
  });
  panel.object().setShown(false);
  boundary.panel = &panel.object();
  boundary.finaltxt = &final_;
}

}  // namespace lumora
