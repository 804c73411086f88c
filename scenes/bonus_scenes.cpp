#include "scenes/bonus_scenes.h"

#include <string>

#include "engine/camera2d.h"
#include "engine/effects/particles.h"
#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "minigames/zombie/zombie_mini_manager.h"
#include "scenes/minigame_scene_parts.h"
#include "themed/detector.h"
#include "themed/sprite_moving.h"

namespace lumora {

namespace {

using namespace minigame_scenes;

const Color kGold = Color::rgba8(255, 209, 102);
const Color kCover = Color::rgba8(10, 22, 12);
const Color kGreen = Color::rgba8(156, 255, 87);

// Mini reels: the strip moves one pitch per long step and half a pitch over
// its short steps, so the strip starts half a pitch up to come to rest on a
// symbol over the pay row at y 0.
constexpr float kPitch = 1.5f;
constexpr int kStripSymbols = 10;
constexpr float kReelX[3] = {-1.8f, 0, 1.8f};
const char* const kStrips[3][kStripSymbols] = {{"1", "3", "2", "5", "4", "1", "2", "3", "4", "5"},
                                               {"2", "5", "1", "4", "3", "3", "1", "5", "2", "4"},
                                               {"3", "1", "4", "2", "5", "2", "4", "1", "5", "3"}};

// Emits sparks while its object is shown.
ParticleEmitter& sparks(Scene& scene, SceneObject* parent, const std::string& name, Vec2 at,
                        const std::string& picture, float rate) {
  SceneObject& o = ui::rect(scene, parent, name, at, {10, 10});
  ParticleEmitter& e = o.addComponent<ParticleEmitter>();
  e.space = ParticleSpace::Canvas;
  e.sprite = picture;
  e.size = 56;
  e.rate = rate;
  e.speedMin = 250;
  e.speedMax = 650;
  e.gravity = {0, -900};
  e.spinMax = 200;
  e.endScale = 0.5f;
  o.setShown(false);
  return e;
}

SceneObject& bigLabelPanel(Scene& scene, SceneObject* parent, const std::string& name, Vec2 at,
                           Vec2 size) {
  Image& p = ui::panel(scene, parent, name, at, size, Color::white(), "minigames/panel.svg");
  p.raycastTarget = false;
  p.object().setShown(false);
  return p.object();
}

void buildZombieVariant(Scene& scene, int variant, int backscene) {
  Engine& engine = scene.engine();
  loadMinigameSounds(engine);
  SceneObject& cam = scene.createObject("Camera");
  cam.addComponent<Camera2D>().background = Color::rgba8(5, 12, 5);

  SceneObject& world = scene.createObject("World");
  SceneObject& backdrop = scene.createObject("Backdrop", &world);
  Sprite& back = backdrop.addComponent<Sprite>();
  back.sprite = "themed/zombie/background.svg";
  back.sortOrder = -20;

  SceneObject& manager = scene.createObject("ZombieMiniManager");
  ZombieMiniManager& m = manager.addComponent<ZombieMiniManager>();
  m.scenename = variant;
  m.backscene = backscene;

  SceneObject& reels = scene.createObject("MiniReels", &world);
  SceneObject& lines = scene.createObject("Lines", &world);
  lines.setShown(false);
  Sprite& payRow = scene.createObject("PayRow", &lines).addComponent<Sprite>();
  payRow.sprite = "themed/lines/line1.svg";
  payRow.sortOrder = 3;
  for (int r = 0; r < 3; ++r) {
    SceneObject& strip = scene.createObject("MiniReel" + std::to_string(r + 1), &reels);
    const float start = kPitch / 2;
    strip.transform().setLocalPosition({kReelX[r], start, 0});
    SpriteMovingMini& reel = strip.addComponent<SpriteMovingMini>();
    reel.lastpos = start;
    // Just above one strip length down, so that every jump is exactly one
    // strip and the symbols stay on their places.
    reel.endpos = start - kStripSymbols * kPitch + 0.1f;
    reel.gap = kPitch;
    reel.minigap = 0.25f;
    m.sp[r] = &reel;
    for (int k = 0; k < kStripSymbols + 3; ++k) {
      const std::string tag = kStrips[r][k % kStripSymbols];
      SceneObject& symbol = scene.createObject("Symbol" + std::to_string(k), &strip);
      symbol.setTag(tag);
      symbol.transform().setLocalPosition({0, static_cast<float>(k) * kPitch, 0});
      symbol.addComponent<BoxCollider>().size = {1.2f, 1.2f};
      Sprite& s = symbol.addComponent<Sprite>();
      s.sprite = "themed/zombie/" + tag + ".svg";
      s.sortOrder = 1;
    }
    SceneObject& d = scene.createObject("MiniDetector" + std::to_string(r + 1), &lines);
    d.transform().setLocalPosition({kReelX[r], 0, 0});
    BoxCollider& area = d.addComponent<BoxCollider>();
    area.size = {0.3f, 0.3f};
    area.isTrigger = true;
    m.detector[r] = &d.addComponent<Detector>();
  }
  m.D = m.detector[1];

  SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
  // Covers above and below the window hide the rest of the strips.
  ui::panel(scene, &canvas, "CoverTop", {0, 395}, {1920, 310}, kCover).raycastTarget = false;
  ui::panel(scene, &canvas, "CoverBottom", {0, -395}, {1920, 310}, kCover).raycastTarget = false;
  TextLabel& title = ui::label(scene, &canvas, "Title", {0, 470}, {1000, 90},
                               variant == 10 ? "NEON BONUS" : "ZOMBIE BONUS", 72, kGreen);
  title.bold = true;
  m.leveltext = &ui::label(scene, &canvas, "LevelText", {-760, 470}, {300, 60}, "LEVEL 1", 40);
  ui::label(scene, &canvas, "SpinsCaption", {-700, 360}, {320, 50}, "FREE SPINS", 36, kGold);
  m.spinstext = &ui::label(scene, &canvas, "SpinsText", {-700, 300}, {320, 70}, "0", 60);
  ui::label(scene, &canvas, "GemsCaption", {700, 360}, {320, 50}, "DIAMONDS", 36, kGold);
  m.GemsText = &ui::label(scene, &canvas, "GemsText", {700, 300}, {320, 70}, "0", 60);
  ui::label(scene, &canvas, "CoinsCaption", {-700, -300}, {320, 50}, "COINS", 36, kGold);
  m.coinstext = &ui::label(scene, &canvas, "CoinsText", {-700, -360}, {420, 70}, "", 60);

  // The neon lights round the window; one lit at a time.
  const Vec2 neon[5] = {{-420, 250}, {420, 250}, {520, 0}, {0, -250}, {-520, 0}};
  for (int k = 0; k < 5; ++k) {
    Image& bulb = ui::panel(scene, &canvas, "Neon" + std::to_string(k), neon[k], {80, 80},
                            Color::white(), "minigames/neon.svg");
    bulb.raycastTarget = false;
    bulb.object().setShown(k == 0);
    m.NeonImages[static_cast<std::size_t>(k)] = &bulb.object();
  }

  Image& barBack =
      ui::panel(scene, &canvas, "BarBack", {0, -290}, {600, 26}, Color::rgba8(40, 40, 40));
  barBack.raycastTarget = false;
  Image& bar = ui::panel(scene, &canvas, "Bar", {0, -290}, {600, 26}, kGreen);
  bar.type = ImageType::Filled;
  bar.fillAmount = 0;
  bar.raycastTarget = false;
  m.bar = &bar;

  SceneObject& barEffect = bigLabelPanel(scene, &canvas, "BarEffect", {0, 120}, {520, 220});
  m.bareffect = &barEffect;
  m.Winamounttext =
      &ui::label(scene, &barEffect, "WinAmountText", {0, 0}, {500, 200}, "", 64, kGold);
  m.Winamounttext->raycastTarget = false;
  SceneObject& effects = ui::rect(scene, &canvas, "Effects", {0, 0}, {10, 10});
  sparks(scene, &effects, "CoinRain", {0, 200}, "themed/coin.svg", 30).object().setShown(true);
  effects.setShown(false);
  m.Effects = &effects;
  m.PopUp = &barEffect;
  m.MoreCoinseffect =
      &sparks(scene, &canvas, "MoreCoins", {-300, 0}, "themed/coin.svg", 40).object();
  m.MoreCoinseffect2 =
      &sparks(scene, &canvas, "MoreCoins2", {300, 0}, "themed/coin.svg", 40).object();
  m.GemsEffect =
      &sparks(scene, &canvas, "GemsEffect", {700, 200}, "minigames/gem.svg", 20).object();

  SceneObject& buttons = ui::rect(scene, &canvas, "Buttons", {0, -440}, {400, 130});
  Button& spin = ui::button(scene, &buttons, "SpinButton", {0, 0}, {360, 120}, "SPIN",
                            Color::white(), "minigames/button_green.svg");
  m.bttns = &buttons;
  m.lines = &lines;
  Ref<ZombieMiniManager> ref(&m);
  spin.onPress.add([ref] {
    if (!ref || ref->freespins <= 0) return;
    for (const auto& reel : ref->sp)
      if (reel) reel->Rotating();
    ref->spin();
  });

  SceneObject& sounds = scene.createObject("Sounds", &canvas);
  m.spinsound = &soundSource(scene, &sounds, "SpinSound", "bonus_spin");
  m.Winsound = &soundSource(scene, &sounds, "WinSound", "bonus_win");

  // Leaving before the last spin loses the bonus' winnings.
  SceneObject& menu = scene.createObject("ZombieMenu", &canvas);
  ZombieMenu& zm = menu.addComponent<ZombieMenu>();
  zm.bttnsound = &soundSource(scene, &menu, "ButtonSound", "bonus_flip");
  Ref<ZombieMenu> menuRef(&zm);
  Button& home = ui::button(scene, &canvas, "HomeButton", {860, 470}, {160, 80}, "Home",
                            Color::white(), "minigames/button_orange.svg");
  home.onPress.add([menuRef] {
    if (menuRef) menuRef->home();
  });
  scene.createObject("BackKey", &canvas).addComponent<BackKeyLoads>().sceneName =
      backscene == 2 ? "BellNZurudud" : "Zombie";
}

}  // namespace

void buildZombieBonus(Scene& scene) {
  buildZombieVariant(scene, 9, 6);
}

void buildZombieBonus2(Scene& scene) {
  buildZombieVariant(scene, 10, 2);
}

void addZombieBonus2Button(Scene& scene, SceneObject& wheelPanel) {
  Engine& engine = scene.engine();
  if (!engine.buildTable().find(kZombieBonus2Name)) return;
  Button& mini = ui::button(scene, &wheelPanel, "MiniGameButton", {620, -440}, {320, 110},
                            "MINI GAME", Color::white(), "minigames/button_orange.svg");
  mini.onPress.add([&engine] { engine.loadScene(kZombieBonus2Name); });
}

}  // namespace lumora
