/*
 * Assembles the bonus games as object trees: a builder creates the objects, then stores their
 * addresses in one script component that runs the game. The code here runs once per build;
 * afterwards control comes back only through button handlers and ShowOnShow. Two shared builders,
 * for the reel bonus and the card bonus, take a variant number, so a change in either alters two
 * scenes. Objects that a game reveals later start hidden, and where effects are grouped under a
 * hidden parent the child is switched on, so that showing the parent is enough.
 */
#include "scenes/bonus_scenes.h"

#include <string>

#include "engine/animation/animator.h"
#include "engine/camera2d.h"
#include "engine/effects/particles.h"
#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_rect.h"
#include "minigames/pick/monkey_mini_detect.h"
#include "minigames/pick/pinata_script.h"
#include "minigames/pick/zizur_mini.h"
#include "minigames/zombie/zombie_mini_manager.h"
#include "scenes/minigame_scene_parts.h"
#include "themed/detector.h"
#include "themed/machine_builder.h"
#include "themed/model/themed_machine.h"
#include "themed/sprite_moving.h"

namespace lumora {

namespace {

using namespace minigame_scenes;

const Color kGold = Color::rgba8(255, 209, 102);
const Color kCover = Color::rgba8(10, 22, 12);
const Color kGreen = Color::rgba8(156, 255, 87);
// Home sits just below the strip that the banner advert covers once it shows.
constexpr Vec2 kHomeAt{860, 425};
constexpr Vec2 kHomeSize{160, 70};

// Mini reels: the strip moves one pitch per long step and half a pitch over
// its short steps, so the strip starts half a pitch up to come to rest on a
// symbol over the pay row at y 0.
constexpr float kPitch = 1.5f;
constexpr int kStripSymbols = 10;
// The columns are 1.8 apart and the symbol colliders 1.2 wide, so a detector in one column cannot
// touch the symbols of the next.
constexpr float kReelX[3] = {-1.8f, 0, 1.8f};
// Each tag from 1 to 5 stands twice on every strip, so the reels differ in order but not in their
// share of symbols. A tag is also the name of the picture file, so a new tag needs a matching
// picture.
const char* const kStrips[3][kStripSymbols] = {{"1", "3", "2", "5", "4", "1", "2", "3", "4", "5"},
                                               {"2", "5", "1", "4", "3", "3", "1", "5", "2", "4"},
                                               {"3", "1", "4", "2", "5", "2", "4", "1", "5", "3"}};

// Emits sparks while its object is shown.
ParticleEmitter& sparks(Scene& scene, SceneObject* parent, const std::string& name, Vec2 at,
                        const std::string& picture, float rate) {
  // The emitter is handed back rather than its object, so callers can still tune it or reach the
  // object through object(). The object begins hidden, so a caller that wants it running has to
  // show it.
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

// A hidden backing panel for a win text. It takes no taps, so a button underneath still works
// while the panel is up; the labels put on it switch their own raycastTarget off for the same
// reason.
SceneObject& bigLabelPanel(Scene& scene, SceneObject* parent, const std::string& name, Vec2 at,
                           Vec2 size) {
  Image& p = ui::panel(scene, parent, name, at, size, Color::white(), "minigames/panel.svg");
  p.raycastTarget = false;
  p.object().setShown(false);
  return p.object();
}

// Wires one reel bonus. The manager is created before the reels, labels and effects because each
// of those is stored in it as soon as it exists. The variant picks the title and goes to the
// manager; backscene goes to the manager and also decides where the back key leads.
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
  // The pay row and the three detectors are children of this object, so hiding or showing it
  // switches them together. It starts hidden, as no result stands on the reels yet.
  SceneObject& lines = scene.createObject("Lines", &world);
  lines.setShown(false);
  Sprite& payRow = scene.createObject("PayRow", &lines).addComponent<Sprite>();
  payRow.sprite = "themed/lines/line1.svg";
  payRow.sortOrder = 3;
  for (int r = 0; r < 3; ++r) {
    SceneObject& strip = scene.createObject("MiniReel" + std::to_string(r + 1), &reels);
    // Half a pitch is 0.75, so symbol 0 starts at y 0.75. Once the short steps have brought the
    // strip down by that half pitch, symbol 0 lies at y 0, on the detector.
    const float start = kPitch / 2;
    strip.transform().setLocalPosition({kReelX[r], start, 0});
    SpriteMovingMini& reel = strip.addComponent<SpriteMovingMini>();
    reel.lastpos = start;
    // Just above one strip length down, so that every jump is exactly one
    // strip and the symbols stay on their places.
    reel.endpos = start - kStripSymbols * kPitch + 0.1f;
    // A long step is 1.5 and a short one 0.25, so three short steps make up the half pitch of
    // 0.75. If either value changes, the short steps must still add up to half a pitch, or the
    // reel rests between symbols.
    reel.gap = kPitch;
    reel.minigap = 0.25f;
    m.sp[r] = &reel;
    // Three symbols more than the strip length repeat the first three. Ten pitches down, symbol 10
    // stands at 15 - 14.25 = 0.75, just where symbol 0 stood at the start, so the jump back does
    // not show and the top of the window is not empty before it.
    for (int k = 0; k < kStripSymbols + 3; ++k) {
      const std::string tag = kStrips[r][k % kStripSymbols];
      SceneObject& symbol = scene.createObject("Symbol" + std::to_string(k), &strip);
      symbol.setTag(tag);
      symbol.transform().setLocalPosition({0, static_cast<float>(k) * kPitch, 0});
      // The collider is shorter than the pitch on purpose. At rest the symbol on the pay row
      // covers y -0.6 to 0.6 and the next one begins at 0.9, while the detector reaches only from
      // -0.15 to 0.15, so it overlaps a single symbol.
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
  // The middle detector is stored twice, here and as detector[1]; both names must keep pointing to
  // the same object.
  m.D = m.detector[1];

  SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
  // Covers above and below the window hide the rest of the strips.
  ui::panel(scene, &canvas, "CoverTop", {0, 395}, {1920, 310}, kCover).raycastTarget = false;
  // The covers are 310 high and centred at 395 above and below the middle, so their inner edges
  // lie at 240 and -240 and leave a window 480 high.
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
  // The index in NeonImages follows the order of the positions above, so reordering them changes
  // which light each index stands for. Just the first one starts lit.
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
  // The green bar lies exactly over its grey back, with the same place and size. As a filled image
  // it shows progress through fillAmount rather than its width, and it starts empty at 0.
  Image& bar = ui::panel(scene, &canvas, "Bar", {0, -290}, {600, 26}, kGreen);
  bar.type = ImageType::Filled;
  bar.fillAmount = 0;
  bar.raycastTarget = false;
  m.bar = &bar;

  // This one panel is stored both as bareffect and, further down, as PopUp. Hiding it through
  // either field hides it for the other as well, together with the win text on it.
  SceneObject& barEffect = bigLabelPanel(scene, &canvas, "BarEffect", {660, -20}, {440, 220});
  m.bareffect = &barEffect;
  m.Winamounttext =
      &ui::label(scene, &barEffect, "WinAmountText", {0, 0}, {500, 200}, "", 64, kGold);
  m.Winamounttext->raycastTarget = false;
  SceneObject& effects = ui::rect(scene, &canvas, "Effects", {0, 0}, {10, 10});
  // The rain itself is switched on while its parent is hidden, so showing Effects alone starts it.
  // The bursts below have no such parent and are shown one by one.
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
    // Without free spins left the press does nothing: the reels stay still and spin() is not
    // called. Otherwise the reels are set turning first and the manager is told afterwards.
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
  Button& home = ui::button(scene, &canvas, "HomeButton", kHomeAt, kHomeSize, "Home",
                            Color::white(), "minigames/button_orange.svg");
  // The Home button goes through ZombieMenu, unlike those of the card and pinata games, which load
  // the lobby directly.
  home.onPress.add([menuRef] {
    if (menuRef) menuRef->home();
  });
  // The back key needs a scene name where the manager takes a number: 2 becomes "BellNZurudud" and
  // any other value "Zombie". A new backscene value needs its own case here.
  scene.createObject("BackKey", &canvas).addComponent<BackKeyLoads>().sceneName =
      backscene == 2 ? "BellNZurudud" : "Zombie";
}

// Shows its target whenever its own object is shown.
class ShowOnShow : public Component {
 public:
  // May stay empty, in which case showing the object has no further effect.
  Ref<SceneObject> target;
  // Works in one direction only: hiding this object leaves the target's own state alone, so a
  // target hidden meanwhile comes back at the next show.
  void onShow() override {
    if (target) target->setShown(true);
  }
};

// The shared win effects of the pick-a-prize games: the pop-up with the
// win, a coin rain, two coin bursts and a diamond shower.
struct PrizeEffects {
  // Plain addresses of objects that belong to the scene. The struct just carries them from
  // prizeEffects to the builder, which copies the ones its script needs.
  SceneObject* popup = nullptr;
  TextLabel* winText = nullptr;
  SceneObject* effects = nullptr;
  SceneObject* effects1 = nullptr;
  SceneObject* effects2 = nullptr;
  SceneObject* gems = nullptr;
};

// Everything returned is hidden, with CoinRain switched on inside the hidden effects object. The
// pop-up is a sibling of effects, not a child, so the two are shown separately unless the builder
// moves one under the other, as buildPinata does.
PrizeEffects prizeEffects(Scene& scene, SceneObject& canvas) {
  PrizeEffects e;
  e.effects = &ui::rect(scene, &canvas, "Effects", {0, 0}, {10, 10});
  sparks(scene, e.effects, "CoinRain", {0, 380}, "themed/coin.svg", 30).object().setShown(true);
  e.effects->setShown(false);
  e.effects1 = &sparks(scene, &canvas, "Effects1", {-350, -60}, "themed/coin.svg", 40).object();
  e.effects2 = &sparks(scene, &canvas, "Effects2", {350, -60}, "themed/coin.svg", 40).object();
  e.gems = &sparks(scene, &canvas, "GemsEffect", {700, 250}, "minigames/gem.svg", 20).object();
  e.popup = &bigLabelPanel(scene, &canvas, "PopUp", {0, 60}, {560, 240});
  e.winText = &ui::label(scene, e.popup, "WinAmountText", {0, 0}, {520, 220}, "", 64, kGold);
  e.winText->raycastTarget = false;
  return e;
}

// The labels whose text a game script updates. Their captions are left out, since nothing changes
// them after building.
struct Balances {
  TextLabel* level = nullptr;
  TextLabel* coins = nullptr;
  TextLabel* gems = nullptr;
};

// The caption colour is a parameter because gold would be hard to read on the orange of the pinata
// scene, which passes plum. It applies to the two captions and not to the values.
Balances balances(Scene& scene, SceneObject& canvas, Color caption = kGold) {
  Balances b;
  b.level = &ui::label(scene, &canvas, "LevelText", {-760, 470}, {300, 60}, "LEVEL 0", 40);
  ui::label(scene, &canvas, "CoinsCaption", {-700, -360}, {320, 50}, "COINS", 36, caption);
  b.coins = &ui::label(scene, &canvas, "CoinsText", {-700, -420}, {420, 70}, "0", 60);
  ui::label(scene, &canvas, "GemsCaption", {700, 360}, {320, 50}, "DIAMONDS", 36, caption);
  b.gems = &ui::label(scene, &canvas, "GemsText", {700, 300}, {320, 70}, "0", 60);
  return b;
}

Camera2D& camera(Scene& scene, Color sky) {
  Camera2D& cam = scene.createObject("Camera").addComponent<Camera2D>();
  cam.background = sky;
  return cam;
}

// Faces of the six card places, by card number: 1 and 2 are the pair's
// halves, 5 the special card, the rest villains. The second and the last
// place always hold a half or the star, so every deal can be won.
constexpr int kCardFaces[6][3] = {{1, 3, 5}, {2, 5, 2}, {3, 2, 6}, {4, 7, 1}, {8, 5, 9}, {1, 5, 1}};

// Both halves share one picture, so addCard has to print HALF A or HALF B to tell them apart. Any
// number other than 1, 2 and 5 falls through to the villain, so 3, 4 and 6 to 9 look the same.
std::string faceArt(int no) {
  if (no == 1 || no == 2) return "minigames/card_pair.svg";
  if (no == 5) return "minigames/card_star.svg";
  return "minigames/card_villain.svg";
}

// Builds one card with its back as the root, which carries the button, the animator and the
// CardFlip. The face is a child laid over the back at the same size, so showing or hiding that
// child is what turns the card over.
CardFlip& addCard(Scene& scene, SceneObject& place, int no, int k) {
  Image& back = ui::panel(scene, &place, place.name() + "Face" + std::to_string(k), {0, 0},
                          {200, 280}, Color::white(), "minigames/card_back.svg");
  SceneObject& card = back.object();
  Image& front = ui::panel(scene, &card, "Front", {0, 0}, {200, 280}, Color::white(), faceArt(no));
  // The face covers the whole card, so it must let taps through to the button on the back.
  front.raycastTarget = false;
  if (no == 1 || no == 2) {
    TextLabel& half = ui::label(scene, &front.object(), "Half", {0, -105}, {180, 50},
                                no == 1 ? "HALF A" : "HALF B", 32, Color::rgba8(230, 81, 0));
    half.bold = true;
    half.raycastTarget = false;
  }
  front.object().setShown(false);
  Button& button = card.addComponent<Button>();
  Animator& anim = card.addComponent<Animator>();
  // Tracks name the object they drive: "Front" must match the name of the face panel above, and an
  // empty name means the card itself.
  anim.addState("Down", 0.5f, true).clip.tracks.push_back(Track::shown("Front", {{0, false}}));
  // The turn is a squeeze in width: x goes from 1 to 0.05 and back to 1. The face is switched on
  // at key 0.5, when the card is narrowest, so the swap is hardly seen. Moving one of these two
  // keys means moving the other.
  AnimatorState& turn = anim.addState("Turn", 0.3f);
  turn.clip.tracks.push_back(
      Track::scale("", {{0, {1, 1, 1}}, {0.5f, {0.05f, 1, 1}}, {1, {1, 1, 1}}}));
  turn.clip.tracks.push_back(Track::shown("Front", {{0, false}, {0.5f, true}}));
  anim.addState("Up", 0.5f, true).clip.tracks.push_back(Track::shown("Front", {{0, true}}));
  anim.addBool("flip");
  // Cards start idle and face down. As idle also leads from Up and from Turn back to Down, it has
  // to be false for a turned card to stay face up; flip alone is not enough.
  anim.addBool("idle", true);
  anim.addTransition("Down", "Turn").whenTrue("flip");
  anim.addTransition("Turn", "Up").atEnd();
  anim.addTransition("Up", "Down").whenTrue("idle");
  // Lets a card be laid down again in the middle of its turn, without reaching Up first.
  anim.addTransition("Turn", "Down").whenTrue("idle");
  CardFlip& flip = card.addComponent<CardFlip>();
  flip.cardanim = &anim;
  Ref<CardFlip> ref(&flip);
  // The card number lives in this handler and travels with each press, so it must be the same
  // number that chose the face above.
  button.onPress.add([ref, no] {
    if (ref) ref->OnClick(no);
  });
  return flip;
}

// Builds one table of six places with three cards each. The variant affects just the title and
// thissceneno; layout, cards and exits are the same for both card games.
void buildCardVariant(Scene& scene, int variant) {
  Engine& engine = scene.engine();
  loadMinigameSounds(engine);
  camera(scene, Color::rgba8(30, 12, 48));
  SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
  canvas.addComponent<Image>().color = Color::rgba8(30, 12, 48);
  TextLabel& title = ui::label(scene, &canvas, "Title", {0, 470}, {1000, 90},
                               variant == 15 ? "CARD BONUS" : "ZIZUR CARDS", 72, kGold);
  title.bold = true;
  ui::label(scene, &canvas, "Hint", {0, 395}, {1400, 50},
            "Find both halves one after the other, or the star. Beware the villain!", 32);
  SceneObject& manager = scene.createObject("ZizurMini", &canvas);
  ZizurMini& z = manager.addComponent<ZizurMini>();
  z.thissceneno = variant;
  Balances b = balances(scene, canvas);
  z.leveltext = b.level;
  z.coinstext = b.coins;
  z.GemsText = b.gems;
  ui::label(scene, &canvas, "TimerCaption", {-700, 360}, {320, 50}, "TIME", 36, kGold);
  z.timertext = &ui::label(scene, &canvas, "TimerText", {-700, 300}, {320, 70}, "", 60);
  // A red veil over the full canvas. With alpha 140 of 255 the cards stay visible through it, and
  // it does not catch taps.
  Image& red =
      ui::panel(scene, &canvas, "TimeUp", {0, 0}, {1920, 1080}, Color::rgba8(200, 30, 30, 140));
  red.raycastTarget = false;
  red.object().setShown(false);
  z.red = &red.object();

  for (int p = 0; p < 6; ++p) {
    // Three columns and two rows: p % 3 gives x -330, 0 or 330, and the first three places take
    // the upper row. Place 4, for example, lands at x 0, y -170. Cards are 200 by 280, which
    // leaves gaps of 130 across and 50 between the rows.
    const Vec2 at{-330.0f + 330.0f * static_cast<float>(p % 3), p < 3 ? 160.0f : -170.0f};
    SceneObject& place = ui::rect(scene, &canvas, "Card" + std::to_string(p + 1), at, {200, 280});
    // The three cards of a place lie on the same spot, in the column order of kCardFaces. The deal
    // is winnable even if places pick their columns independently: place 1 offers 2 or 5 and place
    // 5 offers 1 or 5, so together they give both halves or at least one star.
    for (int k = 0; k < 3; ++k)
      z.Pairs[static_cast<std::size_t>(p)].push_back(
          &addCard(scene, place, kCardFaces[p][k], k).object());
  }

  PrizeEffects e = prizeEffects(scene, canvas);
  z.popup = e.popup;
  z.Winamounttext = e.winText;
  z.Effects = e.effects;
  z.Effects1 = e.effects1;
  z.Effects2 = e.effects2;
  z.GemsEffect = e.gems;

  SceneObject& sounds = scene.createObject("Sounds", &canvas);
  z.winningsound = &soundSource(scene, &sounds, "WinningSound", "bonus_win");
  z.losesound = &soundSource(scene, &sounds, "LoseSound", "bonus_lose");
  z.extrasound = &soundSource(scene, &sounds, "ExtraSound", "bonus_extra");
  // The parent of the three sources, so the script can act on them as a group besides using each
  // through its own field.
  z.Sounds = &sounds;

  Button& home = ui::button(scene, &canvas, "HomeButton", kHomeAt, kHomeSize, "Home",
                            Color::white(), "minigames/button_orange.svg");
  // The handler keeps a reference to the engine, which therefore has to outlive this button.
  home.onPress.add([&engine] { engine.loadScene(kLobbyName); });
  scene.createObject("BackKey", &canvas).addComponent<BackKeyLoads>().sceneName = kLobbyName;
}

}  // namespace

// Lays out the tap game: a press on HIT! goes straight to pinatascript::Tap(), which has the
// pinatas, labels and effects stored here to work with. The tap button is the sole target, as the
// pinata pictures let taps through.
void buildPinata(Scene& scene) {
  Engine& engine = scene.engine();
  loadMinigameSounds(engine);
  camera(scene, Color::rgba8(255, 183, 77));
  SceneObject& canvas = ui::fill(scene, nullptr, "Canvas");
  canvas.addComponent<Image>().color = Color::rgba8(255, 183, 77);
  TextLabel& title = ui::label(scene, &canvas, "Title", {0, 470}, {1000, 90}, "PINATA PARTY", 72,
                               Color::rgba8(136, 14, 79));
  title.bold = true;
  SceneObject& manager = scene.createObject("Pinata", &canvas);
  pinatascript& p = manager.addComponent<pinatascript>();
  const Color plum = Color::rgba8(136, 14, 79);
  Balances b = balances(scene, canvas, plum);
  p.leveltext = b.level;
  p.coinstext = b.coins;
  p.GemsText = b.gems;
  ui::label(scene, &canvas, "TapsCaption", {-700, 360}, {320, 50}, "TAPS", 36, plum);
  p.SpinsText = &ui::label(scene, &canvas, "SpinsText", {-700, 300}, {320, 70}, "0", 60);

  Image& rope =
      ui::panel(scene, &canvas, "Rope", {0, 300}, {20, 300}, Color::white(), "minigames/rope.svg");
  rope.raycastTarget = false;
  p.rope = &rope.object();
  const char* colours[4] = {"pink", "teal", "lime", "orange"};
  // The four pinatas share one place and start hidden, so the script can swap them by showing one
  // and hiding another. The colour word forms both the object name and the picture path.
  for (int k = 0; k < 4; ++k) {
    Image& pinata =
        ui::panel(scene, &canvas, std::string("Pinata_") + colours[k], {0, 60}, {480, 416},
                  Color::white(), std::string("minigames/pinata_") + colours[k] + ".svg");
    pinata.raycastTarget = false;
    pinata.object().setShown(false);
    // Each pinata gets its own sway at build time: it turns to 6 about z in 0.9 seconds and, being
    // PingPong, swings back again without the script's help.
    TweenSpec sway;
    sway.property = TweenProperty::Rotation;
    sway.to = {0, 0, 6};
    sway.seconds = 0.9;
    sway.ease = Ease::QuadInOut;
    sway.loop = TweenLoop::PingPong;
    Tweens::of(pinata.object()).start(sway);
    p.Pinatas[static_cast<std::size_t>(k)] = &pinata.object();
  }
  Button& tap = ui::button(scene, &canvas, "TapButton", {0, -330}, {360, 120}, "HIT!",
                           Color::white(), "minigames/button_green.svg");
  p.bttn = &tap.object();
  Ref<pinatascript> ref(&p);
  tap.onPress.add([ref] {
    if (ref) ref->Tap();
  });

  PrizeEffects e = prizeEffects(scene, canvas);
  // The pop-up is about to become a child of effects, so its own switch has to be on; left off, it
  // would stay invisible even while effects is shown. The win text is its child and moves along.
  e.popup->setShown(true);
  // The pop-up shows the last prize while the effects play.
  e.effects->setShown(false);
  e.popup->setParent(e.effects);
  p.Winamounttext = e.winText;
  p.Effects = e.effects;
  p.Effects1 = e.effects1;
  p.Effects2 = e.effects2;
  p.GemsEffect = e.gems;

  SceneObject& sounds = scene.createObject("Sounds", &canvas);
  p.winningsound = &soundSource(scene, &sounds, "WinningSound", "bonus_tap");
  // No field holds this source; the script can get to it only through the Sounds object stored
  // below.
  soundSource(scene, &sounds, "GemsSound", "bonus_gems");
  p.Sounds = &sounds;

  Button& home = ui::button(scene, &canvas, "HomeButton", kHomeAt, kHomeSize, "Home",
                            Color::white(), "minigames/button_orange.svg");
  home.onPress.add([&engine] { engine.loadScene(kLobbyName); });
  scene.createObject("BackKey", &canvas).addComponent<BackKeyLoads>().sceneName = kLobbyName;
}

void buildZizurMini(Scene& scene) {
  buildCardVariant(scene, 12);
}

void buildCardBonus(Scene& scene) {
  // The 15 is what selects the "CARD BONUS" title, and it equals kCardBonusIndex; the 12 above
  // equals kZizurMiniIndex and gets the other title.
  buildCardVariant(scene, 15);
}

// Adds the counter and its panel to a machine that is already built: parts must hold the finished
// lines object and detectors, since the counter hangs on the first and the highlights on the
// second.
void addBonusSymbolPanel(Scene& scene, const MachineParts& parts, SceneObject& canvas) {
  Engine& engine = scene.engine();
  loadMinigameSounds(engine);
  SceneObject& counter = scene.createObject("BonusSymbols", parts.lines);
  monkeyminidetect& m = counter.addComponent<monkeyminidetect>();
  // The Monkey machine's own bonus symbols are its two highest.
  m.symbol = "8";
  m.symbol2 = "7";
  // One index k ties a detector to its two highlights across Ds, animated and animated2. Those
  // arrays must have room for as many entries as the machine has detectors.
  for (std::size_t k = 0; k < parts.detectors.size(); ++k) {
    SceneObject& cell = parts.detectors[k]->object();
    // Each cell gets two hidden highlights, one for each of the two counted symbols. As children
    // of the detector they sit on its cell without a position of their own.
    for (int kind = 0; kind < 2; ++kind) {
      SceneObject& h = scene.createObject(kind == 0 ? "Highlight" : "Highlight2", &cell);
      Sprite& s = h.addComponent<Sprite>();
      s.sprite = kind == 0 ? "minigames/highlight.svg" : "minigames/highlight2.svg";
      s.sortOrder = 4;
      h.transform().setLocalScale(1.1f);
      h.setShown(false);
      (kind == 0 ? m.animated : m.animated2)[k] = &h;
    }
    m.Ds[k] = parts.detectors[k];
  }

  SceneObject& panel = ui::fill(scene, &canvas, "MiniPanel");
  // The order here is the order of the bonus levels: entry 0 is announced as level 1 and becomes
  // the panel's first child.
  struct Level {
    const char* title;
    const char* scene;
  } levels[3] = {{"PINATA PARTY", kPinataName},
                 {"ZIZUR CARDS", kZizurMiniName},
                 {"CARD BONUS", kCardBonusName}};
  for (int l = 0; l < 3; ++l) {
    Image& box = ui::panel(scene, &panel, "Level" + std::to_string(l), {0, 0}, {900, 560},
                           Color::white(), "minigames/panel.svg");
    TextLabel& t =
        ui::label(scene, &box.object(), "Title", {0, 170}, {800, 100}, levels[l].title, 72, kGold);
    t.bold = true;
    ui::label(scene, &box.object(), "Caption", {0, 50}, {800, 60},
              "Bonus level " + std::to_string(l + 1) + " unlocked!", 44);
    // Copied into the handler by value, because the loop variable and the local table are gone
    // when PLAY is pressed.
    const std::string target = levels[l].scene;
    Button& play = ui::button(scene, &box.object(), "PlayButton", {0, -160}, {340, 120}, "PLAY",
                              Color::white(), "minigames/button_green.svg");
    play.onPress.add([&engine, target] {
      // A game missing from the build table is not loaded; the press then does nothing.
      if (engine.buildTable().find(target)) engine.loadScene(target);
    });
    // The boxes overlap at the centre, so they start hidden one by one. To see a level, both the
    // panel and its box have to be shown.
    box.object().setShown(false);
  }
  // Behind the levels, so that they stay its first three children.
  panel.addComponent<Image>().color = Color::rgba8(0, 0, 0, 160);
  panel.setShown(false);
  m.minipanel = &panel;
  // The sounds hang under the counter rather than the panel, so hiding the panel does not affect
  // them.
  m.freespinsound1 = &soundSource(scene, &counter, "FreeSpinSound1", "bonus_win");
  m.freespinsound2 = &soundSource(scene, &counter, "FreeSpinSound2", "bonus_extra");
  m.freespinsound3 = &soundSource(scene, &counter, "FreeSpinSound3", "bonus_gems");
}

void buildZombieBonus(Scene& scene) {
  // Variant 9 keeps the "ZOMBIE BONUS" title, and back scene 6 makes the back key load "Zombie".
  buildZombieVariant(scene, 9, 6);
}

void buildZombieBonus2(Scene& scene) {
  // Variant 10 switches the title to "NEON BONUS", and back scene 2 makes the back key load
  // "BellNZurudud".
  buildZombieVariant(scene, 10, 2);
}

void addZombieBonus2Button(Scene& scene, SceneObject& wheelPanel) {
  Engine& engine = scene.engine();
  // Without the bonus scene in the build table the wheel panel is left exactly as it was, with no
  // button and no ShowOnShow.
  if (!engine.buildTable().find(kZombieBonus2Name)) return;
  Button& mini = ui::button(scene, &wheelPanel, "MiniGameButton", {620, -440}, {320, 110},
                            "MINI GAME", Color::white(), "minigames/button_orange.svg");
  mini.onPress.add([&engine] { engine.loadScene(kZombieBonus2Name); });
  // Once the wheel turns, its prize is the bonus.
  if (SceneObject* spin = wheelPanel.findChild("WheelSpinButton")) {
    Ref<SceneObject> button(&mini.object());
    // Call this after the wheel's own spin button exists, as the lookup happens once, here. The
    // offer is hidden rather than removed, so that the same button can return in the next round.
    spin->getComponent<Button>()->onPress.add([button] {
      if (button) button->setShown(false);
    });
  }
  Ref<SceneObject> button(&mini.object());
  // Each bonus round offers it afresh.
  wheelPanel.addComponent<ShowOnShow>().target = button;
}

}  // namespace lumora
