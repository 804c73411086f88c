/*
 * Builds one scene that shows the widgets, a few world sprites and the effects at once, and
 * defines the four small components that make it move. buildWidgetDemo first creates an object,
 * then adds a component to it, then writes the addresses of other objects into the component's Ref
 * fields. The components subscribe to buttons in onCreate, so the wiring works as long as onCreate
 * runs after those fields are filled. DemoEffects shares emitters and a banner between timed calls
 * and buttons, while DemoInterface keeps no objects and redraws itself on each pass.
 */
#include "scenes/widget_demo.h"

#include <fmt/format.h>

#include "engine/audio/sound.h"
#include "engine/camera2d.h"
#include "engine/effects/particles.h"
#include "engine/effects/tween.h"
#include "engine/engine.h"
#include "engine/ui/interface_pass.h"
#include "engine/ui/ui_builder.h"

namespace lumora {

namespace {

const Color kPanel = Color::rgba8(28, 34, 58, 235);
const Color kAccent = Color::rgba8(60, 120, 220);

// Counts presses into its label and plays the click sound.
class DemoCounter : public Component {
 public:
  // buildWidgetDemo fills these after addComponent has returned. Each is tested before use, so a
  // counter without a label or a sound still counts.
  Ref<Button> button;
  Ref<TextLabel> label;
  Ref<SoundSource> sound;
  int presses = 0;

  // The handler is attached once, here, so a button assigned after this call would never reach
  // pressed(). The lambda captures this; the counter sits on the panel that is also the button's
  // parent.
  void onCreate() override {
    if (button) button->onPress.add([this] { pressed(); });
  }
  void pressed() {
    ++presses;
    // Replaces the whole text, so the wording is held twice: here and in the "Pressed 0 times"
    // that buildWidgetDemo puts in at the start.
    if (label) label->setText(fmt::format("Pressed <color=yellow>{}</color> times", presses));
    if (sound) sound->playOnce(engine().resources().load<const SoundClip>("sounds/click"));
  }
};

// Turns the radial image like a countdown.
class DemoSpinner : public Component {
 public:
  Ref<Image> image;
  void onFrame() override {
    // The sine moves between -1 and 1, so the fill stays between 0.4 and 1.0 and never leaves the
    // range of a fraction. At gameTime 0 it gives 0.7, the amount buildWidgetDemo sets, so the
    // image starts without a jump. One full swing takes about 6.28 units of gameTime.
    if (image)
      image->fillAmount = static_cast<float>(0.7 + 0.3 * std::sin(engine().time().gameTime));
  }
};

// The immediate-mode pass: a box and a button along the bottom edge.
class DemoInterface : public Component {
 public:
  int clicks = 0;
  // Both widgets are described afresh on each pass; the click count is the only thing kept between
  // passes. The label is formatted before the button reports a click, so a new number first
  // appears on the next pass.
  void onInterfacePass(InterfacePass& pass) override {
    BoxStyle box;
    box.backgroundColor = Color::rgba8(0, 0, 0, 160);
    box.textColor = Color::rgba8(200, 220, 255);
    // The box runs from 0.02 to 0.38 of the width and the button starts at 0.40, which leaves a
    // gap of 0.02. They share the same row, 0.93 to 0.98.
    pass.box(pass.fraction(0.02f, 0.93f, 0.36f, 0.05f), "Immediate-mode box", box);
    BoxStyle style;
    style.background = "sprites/button.svg";
    style.backgroundColor = Color::rgba8(230, 90, 60);
    if (pass.button(pass.fraction(0.40f, 0.93f, 0.16f, 0.05f),
                    clicks ? fmt::format("Clicked {}", clicks) : std::string("Click me"), style))
      ++clicks;
  }
};

// The effects the game's celebrations are made of: a coin shower over the
// screen, a diamond burst, a glow pulse and a big-win banner. They play on
// the first frame, again every few seconds, and from their buttons.
class DemoEffects : public Component {
 public:
  Ref<ParticleEmitter> coins;
  Ref<ParticleEmitter> diamonds;
  Ref<SceneObject> glow;
  Ref<SceneObject> banner;
  Ref<Button> coinButton;
  Ref<Button> diamondButton;

  // expose ties a method to a text name, and callRepeating, callLater and cancelCall below find it
  // by that name. Renaming a method means changing the strings in step.
  void onCreate() override {
    expose("Celebrate", &DemoEffects::Celebrate);
    expose("EndShower", &DemoEffects::EndShower);
    if (coinButton) coinButton->onPress.add([this] { CoinShower(); });
    if (diamondButton) diamondButton->onPress.add([this] { DiamondBurst(); });
    if (glow) {
      // One spec serves two tweens. The scale tween is started before from is set; the alpha tween
      // then changes property, from and to but keeps the time, the ease and the ping-pong loop, so
      // both pulse in step. An alpha travels in the first component of the vector.
      TweenSpec pulse;
      pulse.property = TweenProperty::Scale;
      pulse.to = {1.12f, 1.12f, 1};
      pulse.seconds = 0.6;
      pulse.ease = Ease::QuadInOut;
      pulse.loop = TweenLoop::PingPong;
      Tweens::of(*glow).start(pulse);
      pulse.property = TweenProperty::Alpha;
      pulse.from = Vec3{0.25f, 0, 0};
      pulse.to = {0.85f, 0, 0};
      Tweens::of(*glow).start(pulse);
    }
  }
  // The four-second interval leaves room for one round to end: the shower stops feeding after 1.2
  // seconds and the banner has faded out after 2.4.
  void onFirstFrame() override {
    Celebrate();
    callRepeating("Celebrate", 4, 4);
  }

  void Celebrate() {
    CoinShower();
    DiamondBurst();
    BigWin();
  }
  // Gives 40 coins at once and then 60 a second for 1.2 seconds, about 112 in all. The pending
  // stop is cancelled first so that a second press prolongs the shower: pressed at 0 and again at
  // 1.0, it ends at 2.2, while the old call would have cut it off at 1.2.
  void CoinShower() {
    if (!coins) return;
    coins->burst(40);
    coins->rate = 60;
    cancelCall("EndShower");
    callLater("EndShower", 1.2f);
  }
  // Sets the rate to zero and nothing more; coins already in the air are not touched here.
  void EndShower() {
    if (coins) coins->rate = 0;
  }
  void DiamondBurst() {
    if (diamonds) diamonds->burst(36);
  }
  // Runs three tweens on the banner together: it grows from 0.2 to full size in half a second,
  // slightly overshooting because of BackOut, fades in within 0.2 seconds, and starts to fade out
  // after 2.
  void BigWin() {
    if (!banner) return;
    TweenSpec grow;
    grow.property = TweenProperty::Scale;
    grow.from = Vec3{0.2f, 0.2f, 1};
    grow.to = {1, 1, 1};
    grow.seconds = 0.5;
    grow.ease = Ease::BackOut;
    Tweens::of(*banner).start(grow);
    TweenSpec in;
    in.property = TweenProperty::Alpha;
    in.from = Vec3{0, 0, 0};
    in.to = {1, 0, 0};
    in.seconds = 0.2;
    Tweens::of(*banner).start(in);
    TweenSpec out = in;
    // The copy carries over the start value 0 of the fade-in. Left in place, the fade-out would
    // run from 0 to 0 and the banner would blink away instead of fading.
    out.from.reset();
    out.to = {0, 0, 0};
    out.seconds = 0.4;
    out.delay = 2;
    Tweens::of(*banner).start(out);
  }
};

}  // namespace

// Builds from back to front: the world sprites, the canvas with its three columns, then the
// effects canvas. The columns are centred at -620, 0 and 620 and are 580 wide, so 40 units stay
// free between them.
void buildWidgetDemo(Scene& scene) {
  // World behind the widgets: a camera and sprites by sort order.
  SceneObject& cam = scene.createObject("Camera");
  cam.addComponent<Camera2D>().background = Color::rgba8(16, 20, 38);
  const char* sprites[] = {"sprites/coin.svg", "sprites/gem.svg", "sprites/cherry.svg"};
  // Gives x positions from -7.5 to 7.5 in steps of 3. Even sprites sit at y -3.6 with sort order
  // 0, odd ones at -3.2 with order 1, while the three pictures repeat in turn.
  for (int i = 0; i < 6; ++i) {
    SceneObject& s = scene.createObject(fmt::format("WorldSprite{}", i));
    Sprite& sp = s.addComponent<Sprite>();
    sp.sprite = sprites[i % 3];
    sp.sortOrder = i % 2;
    s.transform().setLocalPosition({-7.5f + i * 3.0f, -3.6f + (i % 2) * 0.4f, 0});
    s.transform().setLocalScale(1.2f);
  }

  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  SceneObject& sound = scene.createObject("Sound", &root);
  SoundSource& source = sound.addComponent<SoundSource>();

  ui::label(
      scene, &root, "Title", {0, 480}, {1800, 90},
      "<b>Lumora</b> <color=yellow>widgets</color> <size=40><color=#7fd4ff>demo</color></size> "
      "\xF0\x9F\x8E\xB0",
      64);

  // Left column: buttons, toggles, slider.
  Image& left = ui::panel(scene, &root, "Controls", {-620, 40}, {580, 760}, kPanel);
  // Children are placed relative to the middle of this panel. With a height of 760 the usable
  // range is -380 to 380; the Spin button at 300, 100 high, ends at 350.
  SceneObject* lp = &left.object();
  Button& spin = ui::button(scene, lp, "SpinButton", {0, 300}, {420, 100}, "Spin", kAccent,
                            "sprites/button.svg");
  TextLabel& count = ui::label(scene, lp, "PressCount", {0, 210}, {520, 60}, "Pressed 0 times", 34);
  auto& counter = lp->addComponent<DemoCounter>();
  counter.button = &spin;
  counter.label = &count;
  counter.sound = &source;
  Button& off = ui::button(scene, lp, "DisabledButton", {0, 110}, {420, 90}, "Disabled", kAccent,
                           "sprites/button.svg");
  off.interactable = false;

  // The three toggles below share this group, and just the first starts switched on, so the group
  // begins with a single choice.
  ToggleGroup& group = lp->addComponent<ToggleGroup>();
  const char* toggleNames[] = {"Music", "Effects", "Voices"};
  for (int i = 0; i < 3; ++i) {
    Image& box = ui::panel(scene, lp, fmt::format("Toggle{}", i), {-200, 10 - i * 80.0f}, {56, 56},
                           Color::rgba8(220, 220, 230));
    Image& check =
        ui::panel(scene, &box.object(), "Check", {0, 0}, {36, 36}, Color::rgba8(40, 170, 90));
    // The mark lies on top of the box; as a raycast target it would take the presses meant for the
    // toggle beneath it.
    check.raycastTarget = false;
    Toggle& t = box.object().addComponent<Toggle>();
    t.checkmark = &check.object();
    t.group = &group;
    t.isOn = i == 0;
    // The label is 300 wide and centred 190 to the right, so its left edge is at 40. The box ends
    // at 28, which leaves 12 units before the text.
    TextLabel& l =
        ui::label(scene, &box.object(), "Label", {190, 0}, {300, 56}, toggleNames[i], 34);
    l.alignment = TextAlign::Left;
  }

  Image& track = ui::panel(scene, lp, "Slider", {0, -250}, {460, 24}, Color::rgba8(70, 78, 110));
  SceneObject& fillArea = ui::fill(scene, &track.object(), "Fill");
  Image& fillImg = fillArea.addComponent<Image>();
  fillImg.color = Color::rgba8(250, 190, 60);
  fillImg.raycastTarget = false;
  // Lets the fill cover 60 percent of the track, 276 of 460 units, the same share that
  // setValue(0.6f) gives the slider below. Change the two together.
  fillArea.getComponent<UiRect>()->anchorMax = {0.6f, 1};
  Image& handle = ui::panel(scene, &track.object(), "Handle", {0, 0}, {40, 56}, Color::white());
  handle.raycastTarget = false;
  Slider& slider = track.object().addComponent<Slider>();
  slider.fillRect = fillArea.getComponent<UiRect>();
  slider.handleRect = handle.object().getComponent<UiRect>();
  // Comes after fillRect and handleRect are assigned, so the slider already knows both parts when
  // it gets its value.
  slider.setValue(0.6f);
  ui::label(scene, lp, "SliderLabel", {0, -310}, {460, 50}, "Volume", 30);

  // Middle column: input fields, images, polyline, group alpha.
  Image& mid = ui::panel(scene, &root, "Inputs", {0, 40}, {580, 760}, kPanel);
  SceneObject* mp = &mid.object();
  // Makes one input field out of a background, a label for the typed text and a label for the
  // hint. The InputField sits on the background, so both labels give up their presses to let a
  // click on the text reach it. The starting text goes into the field, not into the label.
  auto field = [&](const char* name, float y, const char* hint, bool password, const char* text) {
    Image& bg = ui::panel(scene, mp, name, {0, y}, {500, 80}, Color::rgba8(240, 240, 245));
    TextLabel& shown = ui::label(scene, &bg.object(), "Text", {10, 0}, {460, 70}, "", 34,
                                 Color::rgba8(20, 20, 30));
    shown.alignment = TextAlign::Left;
    shown.raycastTarget = false;
    TextLabel& hintLabel = ui::label(scene, &bg.object(), "Placeholder", {10, 0}, {460, 70}, hint,
                                     34, Color::rgba8(120, 120, 140));
    hintLabel.alignment = TextAlign::Left;
    hintLabel.raycastTarget = false;
    InputField& f = bg.object().addComponent<InputField>();
    f.textLabel = &shown;
    f.placeholder = &hintLabel;
    f.password = password;
    f.characterLimit = 16;
    f.text = text;
    return &f;
  };
  field("NameField", 300, "Your name", false, "");
  field("PasswordField", 200, "Password", true, "secret");

  Image& bar =
      ui::panel(scene, mp, "FillHorizontal", {-120, 90}, {240, 40}, Color::rgba8(90, 200, 120));
  // Sets no fillMethod, unlike the two images that follow, and so shows the default one. Of 240
  // units 0.65 fills 156; the column below fills 48 of its 120.
  bar.type = ImageType::Filled;
  bar.fillAmount = 0.65f;
  Image& column =
      ui::panel(scene, mp, "FillVertical", {60, 60}, {40, 120}, Color::rgba8(200, 120, 240));
  column.type = ImageType::Filled;
  column.fillMethod = FillMethod::Vertical;
  column.fillAmount = 0.4f;
  Image& radial =
      ui::panel(scene, mp, "FillRadial", {180, 60}, {120, 120}, Color::white(), "sprites/coin.svg");
  radial.type = ImageType::Filled;
  radial.fillMethod = FillMethod::Radial;
  radial.fillOrigin = 2;
  radial.fillAmount = 0.7f;
  mp->addComponent<DemoSpinner>().image = &radial;

  SceneObject& lineHost = ui::rect(scene, mp, "Polyline", {0, -80}, {500, 160});
  Polyline& line = lineHost.addComponent<Polyline>();
  line.color = Color::rgba8(255, 90, 90);
  line.thickness = 8;
  line.points = {{-240, -40}, {-120, 60}, {0, -60}, {120, 60}, {240, -20}};

  SceneObject& faded = ui::rect(scene, mp, "FadedGroup", {0, -270}, {500, 140});
  // One value on the parent fades the panel and the label together. The label's text quotes the
  // 0.45, so change both.
  faded.addComponent<GroupAlpha>().alpha = 0.45f;
  ui::panel(scene, &faded, "FadedPanel", {0, 0}, {500, 140}, Color::rgba8(250, 120, 60));
  SceneObject& tilted = ui::label(scene, &faded, "FadedLabel", {0, 0}, {480, 120},
                                  "Group alpha 0.45\n<b>rotated</b> label", 34)
                            .object();
  tilted.transform().setLocalRotation({0, 0, 6});

  // Right column: a scroll view of rows.
  Image& right = ui::panel(scene, &root, "ScrollPanel", {620, 40}, {580, 760}, kPanel);
  SceneObject& view = ui::rect(scene, &right.object(), "ScrollView", {0, -20}, {520, 680});
  Image& viewBg = view.addComponent<Image>();
  viewBg.color = Color::rgba8(12, 14, 26);
  // Holds 24 rows of 70 units, 1680 in all, in a view 680 high, so 1000 units remain to scroll.
  // The 24 must match the loop below.
  SceneObject& content = ui::rect(scene, &view, "Content", {0, 0}, {520, 24 * 70.0f});
  for (int i = 0; i < 24; ++i) {
    Image& row = ui::panel(scene, &content, fmt::format("Row{}", i), {0, -35 - i * 70.0f},
                           {500, 62}, i % 2 ? Color::rgba8(44, 52, 86) : Color::rgba8(54, 64, 104));
    // Hangs the row from the top middle of the content, so the negative offsets count down from
    // the upper edge. The first row centres at -35, the last at -1645, and its lower edge at -1676
    // still lies inside the 1680.
    row.object().getComponent<UiRect>()->setAnchors({0.5f, 1}, {0.5f, 1});
    TextLabel& l = ui::label(
        scene, &row.object(), "Label", {0, 0}, {480, 60},
        fmt::format("Row {} \xC2\xB7 <color=#ffd54a>{} coins</color>", i + 1, (i + 1) * 250), 30);
    l.raycastTarget = false;
  }
  ScrollView& scroll = view.addComponent<ScrollView>();
  scroll.content = content.getComponent<UiRect>();
  ui::label(scene, &right.object(), "ScrollTitle", {0, 350}, {520, 50},
            "Scroll view (drag or wheel)", 30);

  scene.createObject("Interface").addComponent<DemoInterface>();

  // World-space sparks rising between the sprites, drawn through the camera.
  SceneObject& sparks = scene.createObject("WorldSparks");
  sparks.transform().setLocalPosition({0, -3.8f, 0});
  ParticleEmitter& fountain = sparks.addComponent<ParticleEmitter>();
  // Sizes and speeds here are in world units, hence 0.12 where the coins on the canvas use 56. At
  // 40 sparks a second living 0.9 seconds, about 36 are alive at once.
  fountain.space = ParticleSpace::World;
  fountain.sortOrder = 1;
  fountain.size = 0.12f;
  fountain.rate = 40;
  fountain.direction = 90;
  fountain.spread = 30;
  fountain.speedMin = 1.5f;
  fountain.speedMax = 3;
  fountain.gravity = {0, -3};
  fountain.lifetime = 0.9f;
  fountain.startColor = Color::rgba8(255, 220, 120);
  fountain.endColor = Color::rgba8(255, 120, 40, 0);

  // Effects over the widgets: drawn after them, taking no presses.
  SceneObject& fx = ui::fill(scene, nullptr, "Effects");
  auto& effects = fx.addComponent<DemoEffects>();

  // Hangs under the left panel, not under the effects canvas, because it has to lie behind the
  // Spin button. It shares the button's centre and is 40 wider and 30 higher, so a rim of 20 and
  // 15 units shows around it.
  Image& glow = ui::panel(scene, lp, "SpinGlow", {0, 300}, {460, 130}, Color::rgba8(255, 210, 90),
                          "sprites/button.svg");
  glow.raycastTarget = false;
  glow.object().setSiblingIndex(0);  // behind the Spin button
  effects.glow = &glow.object();

  SceneObject& banner = ui::rect(scene, &fx, "BigWin", {0, 60}, {900, 220});
  // Keeps the banner unseen until BigWin runs. The alpha sits on the parent so that plate and text
  // fade as one.
  banner.addComponent<GroupAlpha>().alpha = 0;
  Image& plate = banner.addComponent<Image>();
  plate.color = Color::rgba8(120, 30, 140, 235);
  // The banner covers widgets in the middle of the screen even while its alpha is 0, so the plate
  // and its text must not catch presses.
  plate.raycastTarget = false;
  TextLabel& bigWin = ui::label(scene, &banner, "Text", {0, 0}, {880, 200}, "<b>BIG WIN</b> 25,000",
                                96, Color::rgba8(255, 215, 80));
  bigWin.raycastTarget = false;
  effects.banner = &banner;

  // Starts above the title, which sits at 480. Even a coin with the lowest speed falls about 2024
  // units in its lifetime: 150 times 2.2, plus half of 700 times 2.2 squared.
  SceneObject& shower = ui::rect(scene, &fx, "CoinShower", {0, 580}, {1800, 10});
  ParticleEmitter& coins = shower.addComponent<ParticleEmitter>();
  coins.sprite = "sprites/coin.svg";
  coins.size = 56;
  coins.emitArea = {1800, 20};
  coins.direction = -90;
  coins.spread = 30;
  coins.speedMin = 150;
  coins.speedMax = 450;
  coins.gravity = {0, -700};
  coins.lifetime = 2.2f;
  coins.spinMax = 240;
  coins.endColor = Color::white();  // coins fall out of the screen, no fade
  effects.coins = &coins;

  // Shares its centre with the banner, so the gems fly out from behind or around the text. They
  // shrink from 76.8 to 19.2 units as they go.
  SceneObject& burst = ui::rect(scene, &fx, "DiamondBurst", {0, 60}, {10, 10});
  ParticleEmitter& gems = burst.addComponent<ParticleEmitter>();
  gems.sprite = "sprites/gem.svg";
  gems.size = 64;
  gems.speedMin = 350;
  gems.speedMax = 900;
  gems.gravity = {0, -500};
  gems.lifetime = 1.1f;
  gems.startScale = 1.2f;
  gems.endScale = 0.3f;
  gems.spinMax = 120;
  effects.diamonds = &gems;

  // These two buttons are the part of the effects canvas that does take presses. They are assigned
  // to the component here, before its onCreate can subscribe to them.
  effects.coinButton = &ui::button(scene, &fx, "CoinShowerButton", {470, -470}, {260, 70}, "Coins",
                                   Color::rgba8(230, 160, 30), "sprites/button.svg");
  effects.diamondButton = &ui::button(scene, &fx, "DiamondButton", {760, -470}, {260, 70},
                                      "Diamonds", Color::rgba8(90, 150, 240), "sprites/button.svg");
}

}  // namespace lumora
