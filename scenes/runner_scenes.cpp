/*
 * Builds the runner's menu and its run out of engine components and two kinds of template. A
 * template holds a build function that dresses an empty root object; buildRunnerGame hands one
 * background template to GenerateBG and four obstacle templates to GenerateObs, and runs the
 * background one itself for the first picture. The ground, the obstacles and the runner are all
 * placed from one ground line, and tags mark what the runner can meet.
 */
#include "scenes/runner_scenes.h"

#include <fmt/format.h>

#include <memory>

#include "engine/animation/animator.h"
#include "engine/camera2d.h"
#include "engine/engine.h"
#include "engine/physics/body2d.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "minigames/runner/runner_game.h"
#include "scenes/minigame_scene_parts.h"

namespace lumora {

namespace {

using namespace minigame_scenes;

const Color kSky = Color::rgba8(150, 205, 245);
// The ground's surface. The ground box, the obstacle roots and the runner's start are all derived
// from it, so a change here moves them together.
constexpr float kGroundTop = -3.5f;
// Puts a new obstacle 16 units ahead of the runner, which starts at x = -5.
constexpr float kObstacleStartX = 11;

BoxStyle pictureStyle(const char* picture, float fontSize = 0) {
  BoxStyle style;
  style.background = picture;
  style.fontSize = fontSize;
  return style;
}

// A deadly part of an obstacle: a picture with a trigger of its size.
void addPart(SceneObject& obstacle, const char* picture, Vec2 at, Vec2 size) {
  SceneObject& part = obstacle.engine().createObject("Part", &obstacle);
  // Parts and coins are both triggers, so the tag is what tells a deadly part from a coin.
  part.setTag("obs");
  part.transform().setLocalPosition({at.x, at.y, 0});
  Sprite& sprite = part.addComponent<Sprite>();
  sprite.sprite = picture;
  sprite.sortOrder = 3;
  BoxCollider& box = part.addComponent<BoxCollider>();
  box.size = size;
  box.isTrigger = true;
}

void addCoin(SceneObject& obstacle, Vec2 at) {
  SceneObject& coin = obstacle.engine().createObject("Coin", &obstacle);
  coin.setTag("coin");
  coin.transform().setLocalPosition({at.x, at.y, 0});
  coin.transform().setLocalScale(0.45f);
  Sprite& sprite = coin.addComponent<Sprite>();
  sprite.sprite = "sprites/coin.svg";
  sprite.sortOrder = 4;
  CircleCollider& round = coin.addComponent<CircleCollider>();
  round.radius = 0.64f;
  round.isTrigger = true;
}

// Obstacle kinds: a crate, spikes, two crates, and spikes under a row of
// coins. Positions are from the ground line.
std::shared_ptr<const Template> obstacleTemplate(int kind) {
  auto tmpl = std::make_shared<Template>();
  tmpl->name = fmt::format("Obstacle{}", kind);
  // The kind is captured by value because the function can run after this call has returned.
  tmpl->build = [kind](SceneObject& root) {
    root.setTag(fmt::format("obs{}", kind));
    root.transform().setLocalPosition({kObstacleStartX, kGroundTop, 0});
    Body2D& body = root.addComponent<Body2D>();
    // Kinematic, so gravity and collisions do not shift it. The body sits on the root, and the
    // parts and coins follow as its children.
    body.type = BodyType::Kinematic;
    body.gravityScale = 0;
    switch (kind) {
      case 0:
        // With its centre half a unit up, the 0.9 high crate spans 0.05 to 0.95 above the ground
        // line.
        addPart(root, "minigames/crate.svg", {0, 0.5f}, {0.9f, 0.9f});
        addCoin(root, {0, 2.2f});
        break;
      case 1:
        addPart(root, "minigames/spikes.svg", {0, 0.3f}, {0.9f, 0.5f});
        addCoin(root, {0, 1.7f});
        break;
      case 2:
        // Centres one unit apart leave a gap of 0.1 between the crates; the pair reaches from
        // -0.95 to 0.95.
        addPart(root, "minigames/crate.svg", {-0.5f, 0.5f}, {0.9f, 0.9f});
        addPart(root, "minigames/crate.svg", {0.5f, 0.5f}, {0.9f, 0.9f});
        addCoin(root, {0, 2.3f});
        break;
      // Kind 3, and any number without a case above. The loop puts the coins at x = -0.8, 0 and
      // 0.8.
      default:
        addPart(root, "minigames/spikes.svg", {0, 0.3f}, {0.9f, 0.5f});
        for (int i = 0; i < 3; ++i) addCoin(root, {-0.8f + 0.8f * static_cast<float>(i), 1.9f});
        break;
    }
    addObstacleMovers(root);
  };
  return tmpl;
}

std::shared_ptr<const Template> backgroundTemplate() {
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "BG";
  tmpl->build = [](SceneObject& root) {
    // 20 units wide: a copy every 5 s at speed 4 joins the last one.
    root.transform().setLocalPosition({20, -2.5f, 0});
    root.addComponent<Sprite>().sprite = "minigames/hills.svg";
    Body2D& body = root.addComponent<Body2D>();
    body.type = BodyType::Kinematic;
    body.gravityScale = 0;
    root.addComponent<MoveBG>();
  };
  return tmpl;
}

}  // namespace

void buildRunnerMenu(Scene& scene) {
  loadMinigameSounds(scene.engine());
  scene.createObject("Camera").addComponent<Camera2D>().background = kSky;
  SceneObject& menu = scene.createObject("RunnerMenu");
  MainMenu& title = menu.addComponent<MainMenu>();
  title.bgStyle = pictureStyle("minigames/menu_sky.svg");
  title.playStyle = pictureStyle("minigames/button_green.svg");
  title.soundUnmute = pictureStyle("minigames/sound_on.svg");
  title.soundMute = pictureStyle("minigames/sound_off.svg");
  title.homeStyle = pictureStyle("minigames/button_orange.svg");
  title.title = "Dash Run";
  title.titleStyle.textColor = Color::white();
  // The title is given the source itself; nothing in this function plays it.
  SoundSource& music = soundSource(scene, &menu, "MenuMusic", "runner_title");
  title.menuAS = &music;
}

void buildRunnerGame(Scene& scene) {
  Engine& engine = scene.engine();
  loadMinigameSounds(engine);
  scene.createObject("Camera").addComponent<Camera2D>().background = kSky;

  auto background = backgroundTemplate();
  // The screen until the first copies have scrolled in.
  SceneObject& first = scene.createObject("BG");
  // Running the template on an object made here gives it the same picture, body and MoveBG as the
  // later copies.
  background->build(first);
  // Has to come after build, which sets x to 20. At 0 the 20 wide picture covers -10 to 10, so a
  // copy placed at 20 begins exactly at its edge.
  first.transform().setLocalPosition({0, -2.5f, 0});
  SceneObject& backgrounds = scene.createObject("Backgrounds");
  backgrounds.addComponent<GenerateBG>().BG = background;

  SceneObject& ground = scene.createObject("Ground");
  ground.setTag("ground");
  // The box is 1.5 high, so its centre lies 0.75 under the surface: centre -4.25, top -3.5.
  ground.transform().setLocalPosition({0, kGroundTop - 0.75f, 0});
  ground.addComponent<BoxCollider>().size = {60, 1.5f};

  SceneObject& sound = scene.createObject("sound");
  // The four sources share one object and have no names of their own, so code that picks one has
  // only its clip or its place in this order to go by.
  for (const char* clipName : {"runner_coin", "runner_hit", "runner_jump", "runner_music"}) {
    SoundSource& s = sound.addComponent<SoundSource>();
    s.clip = clip(engine, clipName);
  }

  SceneObject& runner = scene.createObject("Runner");
  runner.setTag("Player");
  // The box is 1.3 high, so its lower edge starts 0.05 above the ground and does not overlap it.
  runner.transform().setLocalPosition({-5, kGroundTop + 0.7f, 0});
  Sprite& look = runner.addComponent<Sprite>();
  look.sprite = "minigames/runner.svg";
  look.sortOrder = 5;
  runner.addComponent<BoxCollider>().size = {0.6f, 1.3f};
  Body2D& body = runner.addComponent<Body2D>();
  // Keeps contacts from tipping the runner over.
  body.fixedRotation = true;
  // A light runner: the jump's force lifts it about 1.8 units.
  body.mass = 0.5f;
  Animator& anim = runner.addComponent<Animator>();
  anim.addState("Run", 0.4f, true)
      .clip.tracks.push_back(
          Track::scale("", {{0, {1, 1, 1}}, {0.5f, {1.04f, 0.96f, 1}}, {1, {1, 1, 1}}}));
  anim.addState("Jump", 0.3f)
      .clip.tracks.push_back(Track::scale("", {{0, {0.9f, 1.12f, 1}}, {1, {1, 1, 1}}}));
  anim.addBool("jump");
  // Setting "jump" enters the Jump state from whatever state is playing. The way back to Run is
  // reaching the end of Jump, not the bool turning false.
  anim.addAnyStateTransition("Jump").whenTrue("jump");
  anim.addTransition("Jump", "Run").atEnd();
  Player& player = runner.addComponent<Player>();
  player.animator = &anim;
  player.gameoverstyle = pictureStyle("minigames/panel.svg");
  player.gameoverstyle.textColor = Color::rgba8(255, 202, 40);
  player.gameoverstyle.fontSize = 72;
  player.gameoverstyle.alignment = TextAlign::Top;
  player.scorestyle.textColor = Color::white();
  player.homestyle = pictureStyle("minigames/button_orange.svg");
  player.restartstyle = pictureStyle("minigames/button_green.svg");

  SceneObject& generator = scene.createObject("Obstacles");
  GenerateObs& obstacles = generator.addComponent<GenerateObs>();
  // Pushed in order, so the index in obs equals the kind: obs[2] builds the root tagged "obs2".
  for (int kind = 0; kind < 4; ++kind) obstacles.obs.push_back(obstacleTemplate(kind));

  scene.createObject("BackKey").addComponent<BackKeyLoads>().sceneName = kRunnerMenuName;
}

}  // namespace lumora
