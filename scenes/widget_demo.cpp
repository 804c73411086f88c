#include "scenes/widget_demo.h"

#include <fmt/format.h>

#include "engine/audio/sound.h"
#include "engine/camera2d.h"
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
  Ref<Button> button;
  Ref<TextLabel> label;
  Ref<SoundSource> sound;
  int presses = 0;

  void onCreate() override {
    if (button) button->onPress.add([this] { pressed(); });
  }
  void pressed() {
    ++presses;
    if (label) label->setText(fmt::format("Pressed <color=yellow>{}</color> times", presses));
    if (sound) sound->playOnce(engine().resources().load<const SoundClip>("sounds/click"));
  }
};

// Turns the radial image like a countdown.
class DemoSpinner : public Component {
 public:
  Ref<Image> image;
  void onFrame() override {
    if (image)
      image->fillAmount = static_cast<float>(0.7 + 0.3 * std::sin(engine().time().gameTime));
  }
};

// The immediate-mode pass: a box and a button along the bottom edge.
class DemoInterface : public Component {
 public:
  int clicks = 0;
  void onInterfacePass(InterfacePass& pass) override {
    BoxStyle box;
    box.backgroundColor = Color::rgba8(0, 0, 0, 160);
    box.textColor = Color::rgba8(200, 220, 255);
    pass.box(pass.fraction(0.02f, 0.93f, 0.36f, 0.05f), "Immediate-mode box", box);
    BoxStyle style;
    style.background = "sprites/button.svg";
    style.backgroundColor = Color::rgba8(230, 90, 60);
    if (pass.button(pass.fraction(0.40f, 0.93f, 0.16f, 0.05f),
                    clicks ? fmt::format("Clicked {}", clicks) : std::string("Click me"), style))
      ++clicks;
  }
};

}  // namespace

void buildWidgetDemo(Scene& scene) {
  // World behind the widgets: a camera and sprites by sort order.
  SceneObject& cam = scene.createObject("Camera");
  cam.addComponent<Camera2D>().background = Color::rgba8(16, 20, 38);
  const char* sprites[] = {"sprites/coin.svg", "sprites/gem.svg", "sprites/cherry.svg"};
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

  ToggleGroup& group = lp->addComponent<ToggleGroup>();
  const char* toggleNames[] = {"Music", "Effects", "Voices"};
  for (int i = 0; i < 3; ++i) {
    Image& box = ui::panel(scene, lp, fmt::format("Toggle{}", i), {-200, 10 - i * 80.0f}, {56, 56},
                           Color::rgba8(220, 220, 230));
    Image& check =
        ui::panel(scene, &box.object(), "Check", {0, 0}, {36, 36}, Color::rgba8(40, 170, 90));
    check.raycastTarget = false;
    Toggle& t = box.object().addComponent<Toggle>();
    t.checkmark = &check.object();
    t.group = &group;
    t.isOn = i == 0;
    TextLabel& l =
        ui::label(scene, &box.object(), "Label", {190, 0}, {300, 56}, toggleNames[i], 34);
    l.alignment = TextAlign::Left;
  }

  Image& track = ui::panel(scene, lp, "Slider", {0, -250}, {460, 24}, Color::rgba8(70, 78, 110));
  SceneObject& fillArea = ui::fill(scene, &track.object(), "Fill");
  Image& fillImg = fillArea.addComponent<Image>();
  fillImg.color = Color::rgba8(250, 190, 60);
  fillImg.raycastTarget = false;
  fillArea.getComponent<UiRect>()->anchorMax = {0.6f, 1};
  Image& handle = ui::panel(scene, &track.object(), "Handle", {0, 0}, {40, 56}, Color::white());
  handle.raycastTarget = false;
  Slider& slider = track.object().addComponent<Slider>();
  slider.fillRect = fillArea.getComponent<UiRect>();
  slider.handleRect = handle.object().getComponent<UiRect>();
  slider.setValue(0.6f);
  ui::label(scene, lp, "SliderLabel", {0, -310}, {460, 50}, "Volume", 30);

  // Middle column: input fields, images, polyline, group alpha.
  Image& mid = ui::panel(scene, &root, "Inputs", {0, 40}, {580, 760}, kPanel);
  SceneObject* mp = &mid.object();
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
  SceneObject& content = ui::rect(scene, &view, "Content", {0, 0}, {520, 24 * 70.0f});
  for (int i = 0; i < 24; ++i) {
    Image& row = ui::panel(scene, &content, fmt::format("Row{}", i), {0, -35 - i * 70.0f},
                           {500, 62}, i % 2 ? Color::rgba8(44, 52, 86) : Color::rgba8(54, 64, 104));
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
}

}  // namespace lumora
