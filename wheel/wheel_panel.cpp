/*
 * Builds the wheel's object tree in code and returns the FortuneWheel with its references filled
 * in. buildWheelPanel makes a hidden cover that carries the config and the wheel, then adds the
 * turning disc, the fixed parts around it, the side column with timer and spin button, and the win
 * effects. The timer gets references to the same glow, grey cover and button, so it can switch
 * them itself. bindWheelButton makes a button open the panel and gives it a badge that reads the
 * timer's stored state, which works while the panel is closed.
 */
#include "wheel/wheel_panel.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/audio/sound.h"
#include "engine/effects/particles.h"
#include "engine/engine.h"
#include "engine/physics/collider.h"
#include "engine/scene_object.h"
#include "engine/ui/ui_builder.h"
#include "wheel/fortune_wheel.h"
#include "wheel/fortune_wheel_config.h"
#include "wheel/timer_for_spin.h"
#include "wheel/wheel_parts.h"

namespace lumora::Tessaly {

namespace {

// Each segment spans 360 / 12 = 30 degrees. Raising this without extending kPrizes would fill the
// missing prizes with 0.
constexpr int kSegments = 12;
constexpr int kLights = 33;
// Radii in canvas units from the wheel's centre.
constexpr float kFaceRadius = 330;
// The segment areas, the pegs and the pointer's tip are all placed from this radius, so they stay
// aligned when it changes.
constexpr float kPointerRadius = 312;
constexpr float kLightRadius = 358;
constexpr float kDegrees = 3.14159265f / 180;

const Color kGold = Color::rgba8(255, 209, 102);
const Color kPanel = Color::rgba8(30, 20, 66);

// The prizes a player meets, by segment: small most of the way round, one big one.
const int kPrizes[kSegments] = {500, 1000, 250, 2000, 750, 5000, 300, 1500, 400, 2500, 600, 10000};
// Four colours repeat three times over twelve segments, so neighbours differ even where segment 11
// (colour 3) meets segment 0 (colour 0).
const Color kSegmentColors[4] = {Color::rgba8(220, 60, 80), Color::rgba8(130, 70, 200),
                                 Color::rgba8(40, 140, 220), Color::rgba8(40, 170, 100)};

std::string assetDir() {
  // The environment variable wins over the compiled-in folder of the same name; an empty value
  // counts as unset.
  const char* dir = std::getenv("LUMORA_ASSET_DIR");
  return dir && *dir ? dir : LUMORA_ASSET_DIR;
}

// The wheel's own sounds, synthesized from their recipes the first time a wheel is built.
std::shared_ptr<const SoundClip> clip(Scene& scene, const std::string& name) {
  Engine& engine = scene.engine();
  const std::string path = "sounds/" + name;
  // Recipes are loaded only while the clip is absent, and need both an audio system and an
  // existing folder. The load below is tried either way.
  if (!engine.resources().has<const SoundClip>(path))
    if (auto* audio = engine.system<AudioSystem>()) {
      const std::string folder = assetDir() + "/wheel/sounds";
      if (std::filesystem::is_directory(folder)) audio->loadRecipes(folder);
    }
  return engine.resources().load<const SoundClip>(path);
}

SoundSource& sound(Scene& scene, SceneObject& parent, const std::string& name,
                   const std::string& clipName) {
  SoundSource& s = scene.createObject(name, &parent).addComponent<SoundSource>();
  s.clip = clip(scene, clipName);
  return s;
}

Image& picture(Scene& scene, SceneObject& parent, const std::string& name, Vec2 pos, Vec2 size,
               const std::string& sprite, Color color = Color::white()) {
  Image& image = ui::panel(scene, &parent, name, pos, size, color, sprite);
  // Decoration must not catch presses meant for the buttons around it.
  image.raycastTarget = false;
  return image;
}

TextLabel& text(Scene& scene, SceneObject& parent, const std::string& name, Vec2 pos, Vec2 size,
                const std::string& content, float fontSize, Color color = Color::white()) {
  TextLabel& l = ui::label(scene, &parent, name, pos, size, content, fontSize, color);
  l.raycastTarget = false;
  l.bold = true;
  return l;
}

Button& button(Scene& scene, SceneObject& parent, const std::string& name, Vec2 pos, Vec2 size,
               const std::string& caption, Color color) {
  Button& b = ui::button(scene, &parent, name, pos, size, caption, color, "sprites/button.svg");
  // The caption is looked up by name; if it is not found, the button keeps its default text style.
  // Font size follows the height: 140 gives 63.
  if (SceneObject* label = b.object().findChild("Label"))
    if (auto* l = label->getComponent<TextLabel>()) {
      l->fontSize = size.y * 0.45f;
      l->bold = true;
    }
  return b;
}

// Builds each segment pointing straight up from the disc's centre, with its parts offset along y.
// Turning the segment object then carries wedge, value, peg and colliders to their place together.
void segments(Scene& scene, SceneObject& disc, FortuneWheel& wheel) {
  SceneObject& parent = ui::rect(scene, &disc, "Segments", {0, 0}, {10, 10});
  wheel.wheelPartsParent = &parent;
  // Half a segment's angle, 15 degrees, from which the widths and the peg position below are
  // derived.
  const float half = 180.0f / kSegments;
  // The chord of a 30 degree slice at the face radius: 2 * 330 * sin 15° is about 171.
  const float width = 2 * kFaceRadius * std::sin(half * kDegrees);
  for (int i = 0; i < kSegments; ++i) {
    // Turned into place by the wheel on creation; everything in it stands upright.
    SceneObject& segment = ui::rect(scene, &parent, fmt::format("Segment{}", i), {0, 0}, {10, 10});
    auto& part = segment.addComponent<WheelPart>();
    auto& area = segment.addComponent<BoxCollider>();
    area.isTrigger = true;
    // The tangent width at the pointer's radius, 2 * 312 * tan 15° or about 167, makes
    // neighbouring areas meet along their centre lines, leaving no gap there.
    area.size = {2 * kPointerRadius * std::tan(half * kDegrees), 44};
    area.offset = {0, kPointerRadius};
    // Centred at half the radius, so the picture reaches from the disc's centre to the edge of the
    // face.
    part.spRend = &picture(scene, segment, "Wedge", {0, kFaceRadius / 2}, {width, kFaceRadius},
                           "wheel/segment.svg", kSegmentColors[i % 4]);
    part.valueText = &text(scene, segment, "Value", {0, 232}, {170, 56}, "", 40);
    // The peg on the segment's clockwise edge.
    const Vec2 edge{kPointerRadius * std::sin(half * kDegrees),
                    kPointerRadius * std::cos(half * kDegrees)};
    // One peg per segment is enough, because its clockwise edge is also the next segment's
    // starting edge: twelve pegs for twelve borders.
    Image& pegImage = picture(scene, segment, "Peg", edge, {24, 24}, "wheel/peg.svg");
    auto& peg = pegImage.object().addComponent<DotForSound>();
    peg.pointSprite = &pegImage;
    auto& pegArea = pegImage.object().addComponent<CircleCollider>();
    pegArea.isTrigger = true;
    pegArea.radius = 10;
    part.pointCollider.emplace_back(peg);
  }
}

// The lights hang on the wheel root and not on the disc, so they stay in place while the disc
// turns.
void lights(Scene& scene, SceneObject& wheelRoot, FortuneWheel& wheel,
            const std::array<std::string, 2>& dots) {
  // The seven empty slots turned to the bottom, behind the stand.
  SceneObject& parent = ui::rect(scene, &wheelRoot, "Lights", {0, 0}, {10, 10});
  parent.transform().setLocalRotation({0, 0, -90});
  wheel.lightsParent = &parent;
  for (int i = 0; i < kLights; ++i) {
    SceneObject& slot = ui::rect(scene, &parent, fmt::format("Light{}", i), {0, 0}, {10, 10});
    auto& light = slot.addComponent<DotLight>();
    // The bulb sits away from its slot's origin, so rotating the slot moves it around the rim. It
    // starts with the off picture.
    light.spRend = &picture(scene, slot, "Bulb", {0, kLightRadius}, {30, 30}, dots[0]);
  }
}

}  // namespace

FortuneWheel& buildWheelPanel(Scene& scene, SceneObject& parent) {
  SceneObject& cover = ui::fill(scene, &parent, "WheelPanel");
  cover.addComponent<Image>().color = Color::rgba8(0, 0, 0, 170);
  // The panel starts closed; the button bound in bindWheelButton shows it.
  cover.setShown(false);

  auto& config = cover.addComponent<FortuneWheelConfig>();
  // Replaces the eight zeros the config starts with, so the prize count matches the twelve
  // segments built below.
  config.prizes.assign(std::begin(kPrizes), std::end(kPrizes));
  config.speedMultiplier = 3;
  config.duration = 6;
  // Must be set before lights() runs below, which takes the bulbs' first picture from here.
  config.illuminatiDots = {"wheel/light_off.svg", "wheel/light_on.svg"};
  config.tingSound = clip(scene, "wheel_tick");
  auto& wheel = cover.addComponent<FortuneWheel>();
  wheel.cost = 0;

  Image& panel =
      ui::panel(scene, &cover, "Panel", {0, -20}, {1560, 1000}, kPanel, "sprites/kit/panel.svg");
  text(scene, panel.object(), "Title", {0, 430}, {900, 90}, "<color=#FFD166>Lucky</color> Wheel",
       72);
  Button& close = button(scene, panel.object(), "WheelClose", {700, 430}, {96, 96}, "✕",
                         Color::rgba8(200, 60, 70));
  wheel.closeButton = &close;

  SceneObject& wheelRoot = ui::rect(scene, &panel.object(), "Wheel", {-320, -30}, {800, 800});
  Image& glow = picture(scene, wheelRoot, "WheelLights", {0, 0}, {900, 900}, "wheel/glow.svg");
  picture(scene, wheelRoot, "Stand", {0, -350}, {320, 190}, "wheel/stand.svg");
  SceneObject& disc = ui::rect(scene, &wheelRoot, "Disc", {0, 0}, {10, 10});
  wheel.wheelToRotate = &disc;
  segments(scene, disc, wheel);
  // A child of the disc, so the rim turns with the segments, while stand, hub and pointer belong
  // to the root and stay still.
  picture(scene, disc, "Rim", {0, 0}, {780, 780}, "wheel/rim.svg");
  lights(scene, wheelRoot, wheel, config.illuminatiDots);
  picture(scene, wheelRoot, "Hub", {0, 0}, {140, 140}, "wheel/hub.svg");
  Image& pointer = picture(scene, wheelRoot, "Pointer", {0, 372}, {76, 110}, "wheel/pointer.svg");
  pointer.object().setTag(kPointerTag);
  auto& tip = pointer.object().addComponent<CircleCollider>();
  tip.isTrigger = true;
  tip.radius = 12;
  // Shifts the collider from the picture's centre at 372 down by 60 to radius 312, where the pegs
  // pass. With radii 12 and 10, they touch when their centres are 22 units apart.
  tip.offset = {0, kPointerRadius - 372};
  Image& grey = picture(scene, wheelRoot, "WheelGrey", {0, 0}, {780, 780}, "wheel/grey.svg");
  text(scene, grey.object(), "Caption", {0, -120}, {600, 60}, "Next free spin soon", 40, kGold);
  // Greyed until the timer finds the free spin ready.
  glow.object().setShown(false);

  SceneObject& side = ui::rect(scene, &panel.object(), "Side", {420, -30}, {600, 800});
  wheel.selectedText = &text(scene, side, "SelectedText", {0, 250}, {600, 100}, "", 96, kGold);
  Image& coins =
      ui::panel(scene, &side, "CoinBox", {0, 120}, {440, 90}, Color::rgba8(0, 0, 0, 140));
  coins.raycastTarget = false;
  picture(scene, coins.object(), "Coin", {-180, 0}, {72, 72}, "sprites/coin.svg");
  wheel.coinstext = &text(scene, coins.object(), "CoinsText", {30, 0}, {340, 80}, "0", 50, kGold);

  SceneObject& timerObject = ui::rect(scene, &side, "SpinTimer", {0, -40}, {560, 110});
  auto& timer = timerObject.addComponent<TimerForSpin>();
  wheel.timer4Spin = &timer;
  // The text has an object of its own below the timer's, so Spinpress can hide it without hiding
  // the timer.
  timer.timerText = &text(scene, timerObject, "TimerText", {0, 0}, {560, 110}, "", 84);
  Button& spin =
      button(scene, side, "SpinButton", {0, -210}, {400, 140}, "SPIN", Color::rgba8(40, 160, 90));
  // Hidden until ActivateFreeSpin shows it, in step with the grey cover that starts visible.
  spin.object().setShown(false);
  wheel.spinButton = &spin;
  timer.Spinbttn = &spin.object();
  timer.WheelLights = &glow.object();
  timer.WheelGrey = &grey.object();
  Image& hand = picture(scene, side, "HandT", {200, -300}, {120, 120}, "wheel/hand.svg");
  hand.object().setShown(false);
  timer.HandT = &hand.object();
  timer.wheelavailablesound = &sound(scene, side, "AvailableSound", "wheel_ready");

  // Placed at the same offset as the wheel root, so the coins burst from the wheel's centre.
  SceneObject& win = ui::rect(scene, &panel.object(), "WinParticles", {-320, -30}, {10, 10});
  auto& burst = win.addComponent<ParticleEmitter>();
  burst.sprite = "sprites/coin.svg";
  burst.size = 60;
  burst.speedMin = 350;
  burst.speedMax = 900;
  // A coin thrown straight up at 900 slows to a stop after about 0.82 s and 368 units, then falls
  // back over the rest of its 1.6 s life.
  burst.gravity = {0, -1100};
  burst.lifetime = 1.6f;
  burst.spinMax = 240;
  burst.startScale = 1.2f;
  burst.endScale = 0.6f;
  win.addComponent<SoundSource>().clip = clip(scene, "wheel_win");
  // Above the prize on the right, clear of the title.
  text(scene, win, "WinText", {740, 350}, {600, 70}, "You win!", 56, kGold);
  // Emitter, sound and text sit on or under this one object, so the celebration is shown and
  // hidden as a whole.
  win.setShown(false);
  wheel.winParticles = &win;
  return wheel;
}

void bindWheelButton(Scene& scene, Button& button, FortuneWheel& wheel) {
  // Captured by value as a Ref and tested on each press, so the handler holds no bare reference to
  // the panel.
  Ref<SceneObject> panel = &wheel.object();
  button.onPress.add([panel] {
    if (panel) panel->setShown(true);
  });
  auto& badge = button.object().addComponent<FreeSpinBadge>();
  badge.label = &text(scene, button.object(), "Badge", {0, -66}, {300, 44}, "", 32, kGold);
}

void FreeSpinBadge::onFrame() {
  if (!label) return;
  // Anything under a second comes back as zero, so the badge goes from 0:00:01 straight to the
  // free spin text.
  const auto left = TimerForSpin::untilFreeSpin(engine());
  label->setText(left.count() <= 0 ? "FREE SPIN!" : TimerForSpin::countdownText(left));
}

}  // namespace lumora::Tessaly
