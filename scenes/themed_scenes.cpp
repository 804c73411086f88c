/*
 * Builds five slot-machine scenes out of engine objects, each from a machine file read at run time
 * and a small look passed in code. A scene function hands its look to one of two machine builders.
 * Both let buildCommon read the file and lay out camera, reels and canvas, then let addControls
 * make labels and buttons, and finally wire everything into a game controller and its reels. Built
 * and Controls carry raw pointers from step to step, so the steps depend on their order. If the
 * machine file can't be read, the build stops early and no controller is made.
 */
#include "scenes/themed_scenes.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/audio/sound.h"
#include "engine/camera2d.h"
#include "engine/effects/particles.h"
#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/physics/body2d.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "missions/spin_data_manager.h"
#include "monetization/advert_managers.h"
#include "scenes/bonus_scenes.h"
#include "themed/bonus2_manager.h"
#include "themed/bonus_round_checking.h"
#include "themed/coin_effects.h"
#include "themed/machine_builder.h"
#include "themed/model/themed_machine.h"
#include "themed/slot_game_manager.h"
#include "themed/spining_manager.h"
#include "themed/sprite_moving.h"
#include "themed/zombie_game_manager.h"

namespace lumora {

namespace {

using themed::ControllerKind;
using themed::ThemedMachine;

const Color kGold = Color::rgba8(255, 209, 102);
const Color kDim = Color::rgba8(0, 0, 0, 190);
const Color kButton = Color::rgba8(42, 109, 244);
const Color kSpin = Color::rgba8(40, 170, 90);
const Color kBarBack = Color::rgba8(20, 20, 30, 220);
const Color kBarFill = Color::rgba8(90, 220, 120);
const Color kPanel = Color::rgba8(24, 16, 52, 245);
// World units per canvas unit: the camera shows 10.8 units over the canvas's 1080.
constexpr float kWorld = 0.01f;
// The reel window's centre on the canvas.
constexpr float kWindowY = 25;

// What a scene function passes down for its machine, filled by position. The art name picks the
// picture folder, but it is also compared with "bell" and "monkey" to add those machines' extras,
// so renaming a folder changes more than the pictures.
struct Look {
  const char* file;  // machine file in assets/machines/
  const char* art;   // picture folder in assets/themed/
  const char* title;
  Color sky;  // the camera's background
  Color accent;
};

// The environment variable wins over the macro of the same name, but only when it is set and not
// empty; an empty value falls through to the macro.
std::string assetDir() {
  if (const char* dir = std::getenv("LUMORA_ASSET_DIR"); dir && *dir) return dir;
  return LUMORA_ASSET_DIR;
}

// The machines' own sounds live beside their pictures.
void loadSounds(Engine& engine) {
  // One clip stands for the whole set: once themed_spin is in the resources, the folder isn't read
  // again when another themed scene opens.
  if (engine.resources().has<const SoundClip>("sounds/themed_spin")) return;
  if (AudioSystem* audio = engine.system<AudioSystem>())
    audio->loadRecipes(assetDir() + "/themed/sounds");
}

// Adds one more SoundSource per call, so a controller can carry several clips side by side. The
// clip is looked up as "sounds/" plus the name, which is why buildCommon runs loadSounds before
// any caller gets here.
Ref<SoundSource> sound(SceneObject& o, Engine& engine, const char* name) {
  SoundSource& s = o.addComponent<SoundSource>();
  s.clip = engine.resources().load<const SoundClip>(std::string("sounds/") + name);
  return &s;
}

// Positions are in world units, not canvas units. All these sprites lie at z 0, so the order value
// settles what covers what: backdrop -20, window -10, covers 5, frame 6, and the flying coins
// above them at 20.
Sprite& worldSprite(Scene& scene, SceneObject* parent, const std::string& name, Vec2 at,
                    const std::string& picture, int order) {
  SceneObject& o = scene.createObject(name, parent);
  o.transform().setLocalPosition({at.x, at.y, 0});
  Sprite& s = o.addComponent<Sprite>();
  s.sprite = picture;
  s.sortOrder = order;
  return s;
}

// The scale goes from 1 to the given factor and back to 1, so the end meets the start without a
// jump when the clip repeats. Each call adds another Animation, so call it once per object.
void pulse(SceneObject& o, float length, float to) {
  Animation& a = o.addComponent<Animation>();
  a.clip.length = length;
  a.clip.tracks.push_back(Track::scale("", {{0, {1, 1, 1}}, {0.5f, {to, to, 1}}, {1, {1, 1, 1}}}));
}

// Coins that burst out of the object whenever it is shown and fly to the
// balance, with the flying-coin components; gone after their flight.
class CoinShower : public Component {
 public:
  int coins = 10;
  std::string picture = "themed/coin.svg";

  // The delayed call in onShow reaches Clear by this name; the string here, in cancelCall and in
  // callLater must stay the same.
  void onCreate() override { expose("Clear", &CoinShower::Clear); }
  void onShow() override {
    Clear();
    for (int i = 0; i < coins; ++i) {
      // The coins are made without a parent, not under this object, so they don't depend on it
      // staying shown. It also means this class has to remove them itself, through flying_.
      SceneObject& coin = engine().createObject("Coin");
      const Vec3 at = transform().worldPosition();
      // A coin starts up to 2 units to the side and half a unit up or down from this object. With
      // the object at y -3, coins start between -3.5 and -2.5.
      coin.transform().setLocalPosition({at.x + engine().random().range(-2.0f, 2.0f),
                                         at.y + engine().random().range(-0.5f, 0.5f), 0});
      coin.transform().setLocalRotation({0, 0, engine().random().range(-80.0f, 80.0f)});
      Sprite& s = coin.addComponent<Sprite>();
      s.sprite = picture;
      s.sortOrder = 20;
      s.pixelsPerUnit = 160;
      Body2D& body = coin.addComponent<Body2D>();
      // Without gravity the coin doesn't drop away from its flight, and as a trigger its collider
      // notes contact without pushing other bodies.
      body.gravityScale = 0;
      body.mass = 0.1f;
      CircleCollider& c = coin.addComponent<CircleCollider>();
      c.radius = 0.2f;
      c.isTrigger = true;
      coinmoving& m = coin.addComponent<coinmoving>();
      // This component is given the body, the coinmoving and the collider made just above, so
      // those three have to be added first.
      force& f = coin.addComponent<force>();
      f.rb = &body;
      f.cm = &m;
      f.cd = &c;
      flying_.push_back(&coin);
    }
    // A timer from an earlier showing may still be running and would clear the new coins early.
    // Shown at 0 s and again at 1 s, the old call would strike at 1.6 s, after 0.6 s of flight;
    // with it cancelled, the coins last until 2.6 s.
    cancelCall("Clear");
    callLater("Clear", 1.6f);
  }
  void Clear() {
    // A coin may be gone before its time is up, so each reference is tested before use.
    for (auto& c : flying_)
      if (c) c->destroy();
    flying_.clear();
  }

 private:
  // The coins of the latest showing; Clear() destroys those that are left and empties the list.
  std::vector<Ref<SceneObject>> flying_;
};

// A shower of coins from the particle emitter on the same object, each time
// the object is shown.
class BurstOnShow : public Component {
 public:
  int count = 40;
  void onShow() override {
    if (auto* e = getComponent<ParticleEmitter>()) e->burst(count);
  }
};

// Pops in when shown, then keeps pulsing.
class PopOnShow : public Component {
 public:
  void onShow() override {
    SceneObject& o = object();
    Tweens& t = Tweens::of(o);
    t.stopAll();
    o.transform().setLocalScale(0.2f);
    TweenSpec pop;
    pop.property = TweenProperty::Scale;
    pop.to = {1, 1, 1};
    pop.seconds = 0.45;
    pop.ease = Ease::BackOut;
    t.start(pop);
    TweenSpec beat = pop;
    beat.to = {1.08f, 1.08f, 1};
    beat.seconds = 0.5;
    beat.ease = Ease::QuadInOut;
    beat.loop = TweenLoop::PingPong;
    beat.delay = 0.45;
    t.start(beat);
  }
};

// Returned hidden; showing it fires count coins through BurstOnShow. Speeds and gravity are in
// canvas units: a coin thrown straight up at 1100 climbs for about 0.8 s (1100 / 1400) and some
// 430 units, then falls until its 1.4 s are over.
SceneObject& coinBurst(Scene& scene, SceneObject* parent, const std::string& name, Vec2 at,
                       int count) {
  SceneObject& o = ui::rect(scene, parent, name, at, {900, 300});
  ParticleEmitter& e = o.addComponent<ParticleEmitter>();
  e.space = ParticleSpace::Canvas;
  e.sprite = "themed/coin.svg";
  e.size = 56;
  e.lifetime = 1.4f;
  e.speedMin = 500;
  e.speedMax = 1100;
  e.direction = 90;
  e.spread = 120;
  e.gravity = {0, -1400};
  e.emitArea = {600, 80};
  e.spinMax = 360;
  e.startColor = Color::white();
  // White with alpha 0, so the coins fade over their life instead of vanishing at its end.
  e.endColor = {1, 1, 1, 0};
  o.addComponent<BurstOnShow>().count = count;
  o.setShown(false);
  return o;
}

Button& roundButton(Scene& scene, SceneObject* parent, const std::string& name, Vec2 at, Vec2 size,
                    const std::string& text, Color color = kButton) {
  return ui::button(scene, parent, name, at, size, text, color);
}

// A modal panel: a dim full-screen catcher with the panel on it.
SceneObject& dialog(Scene& scene, SceneObject* parent, const std::string& name, Vec2 size,
                    const std::string& title) {
  // Callers add their texts and buttons to this root, whose centre is also the panel's, so a
  // position such as {0, -300} counts from the middle of the panel. Showing or hiding the root
  // takes in everything on it.
  SceneObject& root = ui::fill(scene, parent, name);
  root.addComponent<Image>().color = kDim;
  ui::panel(scene, &root, "Panel", {0, 0}, size, kPanel);
  // The title's centre sits 60 units below the panel's top edge; a panel 760 high puts it at y
  // 320.
  ui::label(scene, &root, "Title", {0, size.y / 2 - 60}, {size.x, 80}, title, 54, kGold);
  root.setShown(false);
  return root;
}

// Passed along while a scene is built. A null main is the sign that the machine file failed to
// load, and bonusPanel stays null until addWheelPanel or addBoxPanel sets it. It is a local of the
// builder, so the button handlers capture references to components and never this struct.
struct Built {
  ThemedMachine machine;
  MachineParts parts;
  SceneObject* main = nullptr;  // the machine's panel of controls
  SceneObject* world = nullptr;
  SceneObject* canvas = nullptr;
  SceneObject* bonusPanel = nullptr;
};

// Needs b.main and b.canvas in place and leaves the new, hidden panel in b.bonusPanel. The manager
// is given both panels, this one and the main one.
void addWheelPanel(Scene& scene, Built& b, const Look& look) {
  const auto& prizes = b.machine.wheelPrizes;
  const int sections = static_cast<int>(prizes.size());
  SceneObject& panel = ui::fill(scene, b.canvas, "WheelPanel");
  panel.addComponent<Image>().sprite = std::string("themed/") + look.art + "/background.svg";
  ui::label(scene, &panel, "WheelTitle", {0, 470}, {1200, 100}, "BONUS WHEEL", 72, kGold);
  // The picture is chosen by the number of prizes: 8 prizes load themed/wheel8.svg, so adding a
  // prize to a machine file calls for a matching wheel picture.
  const std::string picture = "themed/wheel" + std::to_string(sections) + ".svg";
  Image& wheelImage =
      ui::panel(scene, &panel, "Wheel", {0, 30}, {640, 640}, Color::white(), picture);
  wheelImage.raycastTarget = false;
  SceneObject& wheel = wheelImage.object();
  const float each = 360.0f / static_cast<float>(sections);
  for (int j = 0; j < sections; ++j) {
    // Section j lies j sections clockwise from the top of the wheel.
    const float a = each * static_cast<float>(j) * 3.14159265f / 180.0f;
    // Sine goes to x and cosine to y, so angle 0 is the top and growing angles run clockwise. With
    // 8 prizes each section takes 45 degrees, and section 2 at 90 degrees lands at {215, 0}, on
    // the right. The labels are children of the wheel, so they turn with it.
    TextLabel& l = ui::label(scene, &wheel, "Prize" + std::to_string(j),
                             {215 * std::sin(a), 215 * std::cos(a)}, {170, 60}, prizes[j],
                             sections > 8 ? 30.0f : 40.0f);
    l.bold = true;
    l.raycastTarget = false;
    // Negative because positive rotation runs counterclockwise. Section 2 of 8 turns by -90
    // degrees, which points the top of its text outward.
    l.object().transform().setLocalRotation({0, 0, -each * static_cast<float>(j)});
  }
  ui::panel(scene, &panel, "Pointer", {0, 360}, {70, 90}, Color::white(), "themed/pointer.svg")
      .raycastTarget = false;
  TextLabel& winText =
      ui::label(scene, &panel, "WheelWinText", {0, -330}, {800, 90}, "", 70, kGold);
  Button& spin =
      roundButton(scene, &panel, "WheelSpinButton", {0, -440}, {320, 110}, "SPIN", kSpin);
  // The manager sits on the wheel picture, not on the panel. PrizeName keeps the order in which
  // the labels were placed, so one index means the same section in both.
  SpiningManager& manager = wheel.addComponent<SpiningManager>();
  manager.section = sections;
  manager.PrizeName = prizes;
  manager.winText = &winText;
  manager.Bonus1Panel = &panel;
  manager.MainPanel = b.main;
  manager.bonusWinsound = sound(panel, scene.engine(), "themed_prize");
  // The handler holds a Ref and tests it on each press, so a press does nothing once the manager
  // is gone. The other handlers that call a manager follow the same pattern.
  Ref<SpiningManager> ref(&manager);
  spin.onPress.add([ref] {
    if (ref) ref->WheelSpin();
  });
  // The Bell machine's bonus offers its mini-game instead of the wheel.
  if (std::string_view(look.art) == "bell") addZombieBonus2Button(scene, panel);
  panel.setShown(false);
  b.bonusPanel = &panel;
}

// The counterpart of addWheelPanel with the same contract: it needs b.main and b.canvas, starts
// hidden and sets b.bonusPanel. A box is three stacked pictures, open, gold and closed; at first
// only the closed one shows, and it carries the button.
void addBoxPanel(Scene& scene, Built& b, const Look& look) {
  SceneObject& panel = ui::fill(scene, b.canvas, "BoxPanel");
  panel.addComponent<Image>().sprite = std::string("themed/") + look.art + "/background.svg";
  ui::label(scene, &panel, "BoxTitle", {0, 470}, {1200, 100}, "PICK THE GOLD", 72, kGold);
  TextLabel& info =
      ui::label(scene, &panel, "BoxInfo", {0, 370}, {1400, 80}, "Tap the Box with the Gold In", 48);
  SceneObject& wintext = ui::rect(scene, &panel, "BoxWinText", {0, -420}, {1200, 110});
  TextLabel& winLabel = wintext.addComponent<TextLabel>();
  // Fixed text that isn't filled from the manager, so a change of the amount has to be repeated
  // here.
  winLabel.text = "YOU WIN 10,000 COINS!";
  winLabel.fontSize = 70;
  winLabel.color = kGold;
  wintext.setShown(false);
  Bonus2Manager& manager = panel.addComponent<Bonus2Manager>();
  manager.infotext = &info;
  manager.wintext = &wintext;
  manager.BonusPanel = &panel;
  manager.MainPanel = b.main;
  Ref<Bonus2Manager> ref(&manager);
  for (int i = 0; i < Bonus2Manager::kBoxes; ++i) {
    // Rows of five, 280 units apart: box 0 is at {-560, 140} and box 7 at {0, -170}. Indices from
    // 5 up all take the lower row, so the grid has ten distinct places.
    const Vec2 at{-560.0f + 280.0f * static_cast<float>(i % 5), i < 5 ? 140.0f : -170.0f};
    SceneObject& box = ui::rect(scene, &panel, "Box" + std::to_string(i), at, {220, 190});
    Image& open = ui::panel(scene, &box, "Open" + std::to_string(i), {0, 0}, {220, 190},
                            Color::white(), "themed/chest_open.svg");
    Image& gold = ui::panel(scene, &box, "Gold" + std::to_string(i), {0, 0}, {220, 190},
                            Color::white(), "themed/chest_gold.svg");
    Image& closed = ui::panel(scene, &box, "Box" + std::to_string(i) + "Button", {0, 0}, {220, 190},
                              Color::white(), "themed/chest_closed.svg");
    Button& button = closed.object().addComponent<Button>();
    // The buttons start disabled; the manager gets hold of them through its buttons array below.
    button.interactable = false;
    open.object().setShown(false);
    gold.object().setShown(false);
    // All four arrays are indexed by the box number, the same number that the handler passes to
    // guess().
    manager.BoxOpen[i] = &open.object();
    manager.BoxGold[i] = &gold.object();
    manager.BoxClose[i] = &closed.object();
    manager.buttons[i] = &button;
    button.onPress.add([ref, i] {
      if (ref) ref->guess(i);
    });
  }
  panel.setShown(false);
  b.bonusPanel = &panel;
}

// What both controllers share in a scene: camera, backdrop, reels, covers,
// frame and the panel of labels and controls.
Built buildCommon(Scene& scene, const Look& look) {
  Engine& engine = scene.engine();
  loadSounds(engine);
  addAdvertManagers(scene);
  scene.createObject("SpinDataManager").addComponent<SpinDataManager>();
  Built b;
  const std::string path = assetDir() + "/machines/" + look.file;
  // On an error this returns with b.main still null, which both machine builders test. The scene
  // then has the managers made above but no camera, reels or canvas.
  if (const std::string error = themed::readThemedMachine(path, b.machine); !error.empty()) {
    engine.log().error("Themed machine: " + error);
    return b;
  }
  const std::string art = std::string("themed/") + look.art + "/";

  SceneObject& cameraObject = scene.createObject("Camera");
  Camera2D& camera = cameraObject.addComponent<Camera2D>();
  // Half of the visible height: 5.4 gives the 10.8 units on which kWorld rests. Changing it would
  // pull the reels out of line with the canvas controls.
  camera.orthographicSize = 5.4f;
  camera.background = look.sky;

  SceneObject& world = scene.createObject("World");
  b.world = &world;
  worldSprite(scene, &world, "Backdrop", {0, 0}, art + "background.svg", -20);
  // 25 canvas units times 0.01 is 0.25 world units, so window and frame share their centre with
  // the canvas items placed at kWindowY.
  worldSprite(scene, &world, "Window", {0, kWindowY * kWorld}, art + "window.svg", -10);
  MachineArt machineArt;
  const std::string artFolder = art;
  // A symbol's tag is used as its file name, so each tag in a machine file needs an svg of that
  // name in the art folder.
  machineArt.symbol = [artFolder](const std::string& tag) { return artFolder + tag + ".svg"; };
  // Line indices start at 0 but picture names at 1: index 0 loads line1.svg.
  machineArt.line = [](int l) { return "themed/lines/line" + std::to_string(l + 1) + ".svg"; };
  // Has to follow the reading of the file, since the parts are made from b.machine. The reels,
  // lines and bonus checker it returns are connected to a controller later, by the machine
  // builders.
  b.parts = buildMachineParts(scene, b.machine, &world, machineArt);
  // The strips run far above and below the window; these keep them out of sight.
  worldSprite(scene, &world, "CoverTop", {0, 3.95f}, art + "cover_top.svg", 5);
  worldSprite(scene, &world, "CoverBottom", {0, -3.7f}, art + "cover_bottom.svg", 5);
  worldSprite(scene, &world, "Frame", {0, kWindowY * kWorld}, art + "frame.svg", 6);
  // The world-space twin of the coin icon on the canvas: {420, 470} times 0.01 is {4.2, 4.7}. Move
  // the two together.
  SceneObject& target = scene.createObject("CoinTarget", &world);
  target.setTag("coinobj");
  target.transform().setLocalPosition({4.2f, 4.7f, 0});

  SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
  b.canvas = &canvas;
  SceneObject& main = ui::fill(scene, &canvas, "MainPanel");
  b.main = &main;
  ui::label(scene, &main, "Title", {0, 470}, {900, 90}, look.title, 64, kGold).bold = true;
  // Below the strip that the banner advert covers once it shows.
  Button& home = ui::button(scene, &main, "HomeButton", {-860, 395}, {100, 100}, "", Color::white(),
                            "themed/home.svg");
  home.onPress.add([&engine] { engine.loadScene("Game_Lobby"); });
  ui::panel(scene, &main, "CoinIcon", {420, 470}, {64, 64}, Color::white(), "themed/coin.svg")
      .raycastTarget = false;
  ui::label(scene, &main, "PlayersCaption", {840, 400}, {200, 40}, "players online", 26);
  return b;
}

// Pointers to what addControls makes, for a builder to hand on to its controller. The order in
// bet4 matters: both builders copy it index by index into betbttns and attach their handlers by
// position.
struct Controls {
  TextLabel* amount;
  TextLabel* bet;
  TextLabel* win;
  TextLabel* lastWin;
  TextLabel* level;
  TextLabel* players;
  Image* levelBar;
  std::array<Button*, 4> bet4;  // minus, plus, max, spin
  SceneObject* bigWin;
  SceneObject* unlock;
  SceneObject* bonusImage;
  SceneObject* reward;
  SceneObject* showerA;
  SceneObject* showerB;
};

// Makes the controls without handlers, which the builders attach. The zombie flag only leaves out
// the line buttons.
Controls addControls(Scene& scene, Built& b, bool zombie) {
  SceneObject& main = *b.main;
  Controls c{};
  c.level = &ui::label(scene, &main, "LevelText", {-560, 505}, {300, 50}, "LEVEL 1", 36);
  ui::panel(scene, &main, "LevelBarBack", {-560, 455}, {320, 30}, kBarBack).raycastTarget = false;
  c.levelBar = &ui::panel(scene, &main, "LevelBar", {-560, 455}, {320, 30}, kBarFill);
  // A filled image shows the share given by fillAmount, so the bar starts empty on top of its
  // equally large back.
  c.levelBar->type = ImageType::Filled;
  c.levelBar->fillAmount = 0;
  c.levelBar->raycastTarget = false;
  c.amount = &ui::label(scene, &main, "AmountText", {640, 470}, {360, 70}, "0", 48, kGold);
  c.players = &ui::label(scene, &main, "PlayersText", {840, 440}, {200, 50}, "", 34);
  ui::label(scene, &main, "BetCaption", {-300, -235}, {200, 40}, "BET", 30);
  c.bet = &ui::label(scene, &main, "BetText", {-300, -300}, {200, 70}, "0", 52, kGold);
  c.bet4[0] = &roundButton(scene, &main, "BetMinus", {-470, -300}, {110, 100}, "-");
  c.bet4[1] = &roundButton(scene, &main, "BetPlus", {-130, -300}, {110, 100}, "+");
  c.bet4[2] = &roundButton(scene, &main, "MaxBet", {90, -300}, {230, 100}, "MAX BET");
  c.bet4[3] = &roundButton(scene, &main, "SpinButton", {430, -300}, {300, 140}, "SPIN", kSpin);
  ui::label(scene, &main, "LastWinCaption", {0, -440}, {200, 40}, "WIN", 30);
  c.lastWin = &ui::label(scene, &main, "LastWinText", {0, -490}, {400, 60}, "", 44, kGold);
  c.win = &ui::label(scene, &main, "WinText", {0, kWindowY}, {900, 300}, "", 110, kGold);
  c.win->bold = true;
  // The label spans 900 by 300 units of the window even while its text is empty, so it must not
  // catch presses.
  c.win->raycastTarget = false;
  pulse(c.win->object(), 0.5f, 1.15f);
  // pulse() has just added the Animation, so this lookup finds it. The win text starts without its
  // pulse.
  c.win->object().getComponent<Animation>()->setEnabled(false);

  SceneObject& big = ui::rect(scene, &main, "BigWin", {0, kWindowY}, {520, 520});
  big.addComponent<Image>().sprite = "themed/star_burst.svg";
  ui::label(scene, &big, "BigWinText", {0, 0}, {520, 160}, "BIG WIN!", 86,
            Color::rgba8(150, 20, 20))
      .bold = true;
  pulse(big, 0.8f, 1.1f);
  big.setShown(false);
  c.bigWin = &big;

  SceneObject& unlock = ui::rect(scene, &main, "SlotUnlockPanel", {0, kWindowY}, {700, 220});
  unlock.addComponent<Image>().color = kPanel;
  ui::label(scene, &unlock, "LevelUpText", {0, 0}, {700, 200}, "LEVEL UP!", 90, kGold).bold = true;
  unlock.setShown(false);
  c.unlock = &unlock;

  SceneObject& bonus = ui::rect(scene, &main, "BonusImage", {0, kWindowY}, {700, 260});
  bonus.addComponent<Image>().color = Color::rgba8(180, 20, 60, 235);
  ui::label(scene, &bonus, "BonusText", {0, 0}, {700, 240}, "BONUS!", 120, kGold).bold = true;
  pulse(bonus, 0.6f, 1.12f);
  bonus.setShown(false);
  c.bonusImage = &bonus;

  Button& reward = roundButton(scene, &main, "RewardAdButton", {800, -300}, {260, 100},
                               "FREE COINS", Color::rgba8(220, 120, 20));
  // Hidden at first. Only the object is kept in Controls, so the builders fetch its Button again
  // to attach the handler.
  reward.object().setShown(false);
  c.reward = &reward.object();

  SceneObject& showerA = coinBurst(scene, &main, "MoreCoinsEffect", {0, kWindowY - 150}, 40);
  // The second shower hangs in the world and not on the canvas, because CoinShower starts from a
  // world position and throws world sprites.
  SceneObject& showerB = scene.createObject("MoreCoinsEffect2", b.world);
  showerB.transform().setLocalPosition({0, -3.0f, 0});
  showerB.addComponent<CoinShower>().coins = 6;
  showerB.setShown(false);
  c.showerA = &showerA;
  c.showerB = &showerB;

  if (!zombie) {
    // The pattern-line pictures and their buttons beside the window.
    for (std::size_t l = 0; l < b.machine.lines.size(); ++l) {
      // Five to a side, running down in steps of 90: index 0 is at {-540, 205}, index 4 at {-540,
      // -155} and index 7 at {540, 25}. The layout has distinct places for ten lines.
      const bool left = l < 5;
      const float y = 205.0f - 90.0f * static_cast<float>(l % 5);
      roundButton(scene, &main, "LineButton" + std::to_string(l + 1), {left ? -540.0f : 540.0f, y},
                  {80, 70}, std::to_string(l + 1), Color::rgba8(80, 60, 160));
    }
  }
  return c;
}

// The slots come in by reference, so one helper fills the four sounds that both controller types
// have.
void addSounds(SceneObject& o, Engine& e, Ref<SoundSource>& click, Ref<SoundSource>& spin,
               Ref<SoundSource>& win, Ref<SoundSource>& level) {
  click = sound(o, e, "themed_click");
  spin = sound(o, e, "themed_spin");
  win = sound(o, e, "themed_win");
  level = sound(o, e, "themed_levelup");
}

// The order counts: the reels and panels come first, then the controls, then the controller that
// is given both, then the handlers that call it, and last the bonus panel, which needs the main
// panel.
void buildSlotMachine(Scene& scene, const Look& look) {
  Built b = buildCommon(scene, look);
  if (!b.main) return;
  Engine& engine = scene.engine();
  Controls c = addControls(scene, b, false);
  SceneObject& controller = scene.createObject("GameManager");
  SlotGameManager& m = controller.addComponent<SlotGameManager>();
  m.Lines = b.parts.lines;
  m.MinBet = b.machine.MinBet;
  m.BetLimit = b.machine.BetLimit;
  m.AddBetamount = b.machine.AddBetamount;
  m.thisSceneNo = scene.buildIndex();
  m.amountext = c.amount;
  m.bettext = c.bet;
  m.winamounttext = c.win;
  m.winamounttext2 = c.lastWin;
  m.leveltext = c.level;
  m.LevelBar = c.levelBar;
  m.playerCountText = c.players;
  m.Bigwin = c.bigWin;
  m.SlotUnlockPanel = c.unlock;
  m.RewardAdButton = c.reward;
  m.MoreCoinseffect = c.showerA;
  m.MoreCoinseffect2 = c.showerB;
  // Derived from the machine file: a MinBet of 100 gives 500.
  m.rewardPrizetoActive = b.machine.MinBet * 5;
  for (int i = 0; i < 4; ++i) m.betbttns[i] = c.bet4[i];
  for (int i = 0; i < 5; ++i) {
    // Controller and reel are linked both ways. This builder sets GM_New on the reel, while
    // buildZombieMachine sets GM on the same class, so use the link that fits the controller.
    m.sp[i] = b.parts.reels[i];
    b.parts.reels[i]->GM_New = &m;
  }
  addSounds(controller, engine, m.bttnsound, m.Spinsound, m.winsound, m.levelupsound);
  m.coinssound = sound(controller, engine, "themed_coins");
  m.BigWinSound = sound(controller, engine, "themed_bigwin");

  Ref<SlotGameManager> ref(&m);
  // The spin handler gets its own copy of these references, because b is gone once this function
  // returns.
  std::array<Ref<SpriteMoving>, 5> reels;
  for (int i = 0; i < 5; ++i) reels[i] = b.parts.reels[i];
  // The reels first: they refuse once Spin() has taken the bet.
  c.bet4[3]->onPress.add([ref, reels] {
    for (const auto& r : reels)
      if (r) r->Rotating();
    if (ref) ref->Spin();
  });
  c.bet4[0]->onPress.add([ref] {
    if (ref) ref->MinusBet();
  });
  c.bet4[1]->onPress.add([ref] {
    if (ref) ref->Add();
  });
  c.bet4[2]->onPress.add([ref] {
    if (ref) ref->MaxBet();
  });
  Button* reward = c.reward->getComponent<Button>();
  reward->onPress.add([ref] {
    if (ref) ref->watchVideo();
  });

  // Pattern lines.
  for (std::size_t l = 0; l < b.machine.lines.size(); ++l) {
    Image& picture =
        ui::panel(scene, b.main, "PatternLine" + std::to_string(l + 1), {0, kWindowY}, {900, 450},
                  Color::white(), "themed/lines/line" + std::to_string(l + 1) + ".svg");
    picture.raycastTarget = false;
    picture.object().setShown(false);
    // Pushed in line order, so a picture's place in alllines equals the number its button passes
    // to Patternlines(): the button marked 1 passes 0.
    m.alllines.push_back(&picture.object());
    // Found by the name that addControls gave it, so the two name patterns must agree. Without a
    // match the line still has its picture, but no button shows it.
    if (SceneObject* button = b.main->findChild("LineButton" + std::to_string(l + 1))) {
      const int lineNo = static_cast<int>(l);
      button->getComponent<Button>()->onPress.add([ref, lineNo] {
        if (ref) ref->Patternlines(lineNo);
      });
    }
  }

  // The dialogs hang from the canvas and not from the main panel, so hiding the main panel doesn't
  // take them along.
  SceneObject& pays = dialog(scene, b.canvas, "PayoutPanel", {1100, 760}, "PAYS");
  // Fixed text that isn't worked out from b.machine; a change to the payouts has to be repeated
  // here.
  ui::label(scene, &pays, "PaysText", {0, 20}, {1000, 520},
            "Three, four or five alike from the left reel, on a line:\n"
            "<color=#8fe9ff>1 2 3</color>  0.3 / 0.4 / 0.5 x bet\n"
            "<color=#ff9fff>4 5 6</color>  0.9 / 1.2 / 1.5 x bet\n"
            "<color=#ffd166>7 8</color>  1.5 / 2.0 / 2.5 x bet\n"
            "Every win also returns the bet. WILD stands in from reel 2 on.\n"
            "Three BONUS anywhere open the bonus round.",
            38);
  Button& closePays = roundButton(scene, &pays, "PayoutClose", {0, -300}, {260, 90}, "CLOSE");
  closePays.onPress.add([ref] {
    if (ref) ref->PayoutOnOff(false);
  });
  m.PayoutPanel = &pays;
  roundButton(scene, b.main, "PaysButton", {-800, -300}, {200, 90}, "PAYS").onPress.add([ref] {
    if (ref) ref->PayoutOnOff(true);
  });

  SceneObject& shop = dialog(scene, b.canvas, "ShopPanel", {900, 560}, "MORE COINS");
  ui::label(scene, &shop, "ShopText", {0, 40}, {800, 200}, "Watch a short video for free coins.",
            40);
  roundButton(scene, &shop, "ShopVideo", {-170, -160}, {300, 90}, "WATCH", kSpin)
      .onPress.add([ref] {
        // The dialog is closed before the video is asked for, so the player comes back to the
        // machine and not to this panel.
        if (!ref) return;
        ref->shopOnOff(false);
        ref->watchVideo();
      });
  roundButton(scene, &shop, "ShopClose", {170, -160}, {300, 90}, "CLOSE").onPress.add([ref] {
    if (ref) ref->shopOnOff(false);
  });
  m.ShopPanel = &shop;
  roundButton(scene, b.main, "ShopButton", {-800, -430}, {200, 90}, "SHOP").onPress.add([ref] {
    if (ref) ref->shopOnOff(true);
  });

  SceneObject& autoPanel = dialog(scene, b.canvas, "AutoSpinPanel", {900, 460}, "AUTO SPIN");
  ui::label(scene, &autoPanel, "AutoText", {0, 20}, {800, 160},
            "This machine is played one spin at a time.", 40);
  roundButton(scene, &autoPanel, "AutoClose", {0, -140}, {260, 90}, "OK").onPress.add([ref] {
    if (ref) ref->autospin_panel();
  });
  m.Autospinpanel = &autoPanel;
  // AUTO and OK both call autospin_panel(), which takes no flag, whereas the pays and shop dialogs
  // are told true or false.
  roundButton(scene, b.main, "AutoButton", {800, -430}, {200, 90}, "AUTO").onPress.add([ref] {
    if (ref) ref->autospin_panel();
  });

  // Any kind other than Wheel gets the boxes. Either call fills b.bonusPanel, so this has to come
  // before BonusPanels is set below.
  if (b.machine.bonus == themed::BonusKind::Wheel)
    addWheelPanel(scene, b, look);
  else
    addBoxPanel(scene, b, look);
  // The checker was made together with the reels, before the canvas existed, so its panels can
  // only be connected now.
  BonusRoundChecking& bonus = *b.parts.bonus;
  bonus.MainPanel = b.main;
  bonus.Bonusimage = c.bonusImage;
  bonus.BonusPanels = {b.bonusPanel};
  bonus.bonusSound = sound(b.parts.bonus->object(), engine, "themed_bonus");
  // The string_view makes this compare the letters; == on two plain char pointers would compare
  // addresses.
  if (std::string_view(look.art) == "monkey") addBonusSymbolPanel(scene, b.parts, *b.canvas);
}

// Takes the same steps as buildSlotMachine with ZombieGameManager as the controller. It adds a
// mini-game bar and a free-spin counter, and has no line buttons, pattern pictures, shop dialog or
// auto-spin dialog.
void buildZombieMachine(Scene& scene, const Look& look) {
  Built b = buildCommon(scene, look);
  if (!b.main) return;
  Engine& engine = scene.engine();
  Controls c = addControls(scene, b, true);
  // This machine writes its last win on two lines.
  c.lastWin->fontSize = 28;
  ui::label(scene, b.main, "MiniGameCaption", {-560, 400}, {320, 40}, "MINI GAME", 28);
  ui::panel(scene, b.main, "MiniGameBarBack", {-560, 360}, {320, 24}, kBarBack).raycastTarget =
      false;
  Image& miniBar =
      ui::panel(scene, b.main, "MiniGameBar", {-560, 360}, {320, 24}, Color::rgba8(200, 80, 220));
  miniBar.type = ImageType::Filled;
  miniBar.fillAmount = 0;
  miniBar.raycastTarget = false;
  ui::label(scene, b.main, "FreeSpinsCaption", {-800, -380}, {260, 40}, "FREE SPINS", 28);
  TextLabel& free =
      ui::label(scene, b.main, "FreeSpinsText", {-800, -430}, {260, 60}, "", 48, kGold);

  SceneObject& controller = scene.createObject("GameManager");
  ZombieGameManager& m = controller.addComponent<ZombieGameManager>();
  m.Lines = b.parts.lines;
  m.MinBet = b.machine.MinBet;
  m.BetLimit = b.machine.BetLimit;
  m.freespins = b.machine.freespins;
  m.freespingstext = &free;
  m.thisSceneNo = scene.buildIndex();
  m.slotno = scene.buildIndex();
  const BuildTable::Entry* mini = engine.buildTable().find("ZombieBonus");
  // The index is -1 when the build table has no scene of that name.
  m.minigamescene = mini ? mini->index : -1;
  m.nextlevelunlockvalue = 100;
  m.amountext = c.amount;
  m.bettext = c.bet;
  m.winamounttext = c.win;
  m.winamounttext2 = c.lastWin;
  m.leveltext = c.level;
  m.LevelBar = c.levelBar;
  m.MiniGameBar = &miniBar;
  m.playerCountText = c.players;
  m.SlotUnlockPanel = c.unlock;
  m.RewardAdButton = c.reward;
  // The field names shift between the two controllers: here MoreCoinseffect is the world shower,
  // while buildSlotMachine puts the canvas burst there and the world shower in MoreCoinseffect2.
  m.coinseffect = c.showerA;
  m.MoreCoinseffect = c.showerB;
  for (int i = 0; i < 4; ++i) m.betbttns[i] = c.bet4[i];
  for (int i = 0; i < 5; ++i) {
    m.sp[i] = b.parts.reels[i];
    b.parts.reels[i]->GM = &m;
  }
  addSounds(controller, engine, m.bttnsound, m.Spinsound, m.winsound, m.levelupsound);
  m.win2sound = sound(controller, engine, "themed_coins");
  m.slotunlock = sound(controller, engine, "themed_bonus");

  Ref<ZombieGameManager> ref(&m);
  std::array<Ref<SpriteMoving>, 5> reels;
  for (int i = 0; i < 5; ++i) reels[i] = b.parts.reels[i];
  // The reels are started before Spin() for the same reason as in buildSlotMachine; keep that
  // order.
  c.bet4[3]->onPress.add([ref, reels] {
    for (const auto& r : reels)
      if (r) r->Rotating();
    if (ref) ref->Spin();
  });
  c.bet4[0]->onPress.add([ref] {
    if (ref) ref->Minus();
  });
  c.bet4[1]->onPress.add([ref] {
    if (ref) ref->Add();
  });
  c.bet4[2]->onPress.add([ref] {
    if (ref) ref->MaxBet();
  });
  c.reward->getComponent<Button>()->onPress.add([ref] {
    if (ref) ref->watchVideo();
  });

  SceneObject& pays = dialog(scene, b.canvas, "PayoutPanel", {1100, 700}, "PAYS");
  ui::label(scene, &pays, "PaysText", {0, 20}, {1000, 460},
            "Three, four or five alike from the left reel, on a line.\n"
            "Bets double with +. Free spins play by themselves.\n"
            "Fill the mini-game bar to open the mini-game.\n"
            "Three BONUS anywhere open the box round.",
            38);
  roundButton(scene, &pays, "PayoutClose", {0, -270}, {260, 90}, "CLOSE").onPress.add([ref] {
    if (ref) ref->PayoutOnOff(false);
  });
  m.PayoutPanel = &pays;
  roundButton(scene, b.main, "PaysButton", {-800, -300}, {200, 90}, "PAYS").onPress.add([ref] {
    if (ref) ref->PayoutOnOff(true);
  });

  if (b.machine.bonus == themed::BonusKind::Wheel)
    addWheelPanel(scene, b, look);
  else
    addBoxPanel(scene, b, look);
  BonusRoundChecking& bonus = *b.parts.bonus;
  bonus.MainPanel = b.main;
  bonus.Bonusimage = c.bonusImage;
  bonus.BonusPanels = {b.bonusPanel};
  bonus.bonusSound = sound(b.parts.bonus->object(), engine, "themed_bonus");
}

}  // namespace

// The art name "bell" makes addWheelPanel add the mini-game button, so that button depends on
// themed_bell.json choosing the wheel as its bonus.
void buildBellNZurudud(Scene& scene) {
  buildSlotMachine(scene, {"themed_bell.json", "bell", "Bell N Zurudud", Color::rgba8(42, 4, 8),
                           Color::rgba8(255, 204, 51)});
}

void buildVuruv(Scene& scene) {
  buildSlotMachine(scene, {"themed_vuruv.json", "vuruv", "Vuruv", Color::rgba8(12, 4, 32),
                           Color::rgba8(201, 155, 255)});
}

void buildWater(Scene& scene) {
  buildSlotMachine(scene, {"themed_water.json", "water", "Water", Color::rgba8(3, 26, 48),
                           Color::rgba8(127, 227, 255)});
}

// The controller is chosen here, by calling the zombie builder, and not by anything read from the
// machine file.
void buildZombie(Scene& scene) {
  buildZombieMachine(scene, {"themed_zombie.json", "zombie", "Zombie", Color::rgba8(5, 12, 5),
                             Color::rgba8(156, 255, 87)});
}

// The art name "monkey" also makes buildSlotMachine add the bonus symbol panel.
void buildMonkey(Scene& scene) {
  buildSlotMachine(scene, {"themed_monkey.json", "monkey", "Monkey", Color::rgba8(11, 31, 6),
                           Color::rgba8(255, 210, 63)});
}

}  // namespace lumora
