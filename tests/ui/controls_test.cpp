/*
 * Exercises the interactive controls through simulated input: buttons, toggles, a slider, a text
 * field and the buttons drawn in an interface pass. Each test builds a small scene, feeds pointer
 * or key events to engine.input(), and runs a frame before reading the result, because the
 * controls react to input during a frame. References to components are looked up by object name
 * after the scene is built. Positions given to screenOf are canvas units, with the centre at (960,
 * 540), while raw pointer positions are window pixels.
 */
#include "engine/ui/interface_pass.h"
#include "ui_fixture.h"

namespace lumora::testing {
namespace {

using ControlsTest = UiTest;

// Compares with a tolerance, since tints come from multiplying and fading floats and need not hit
// the wanted value exactly.
void expectColor(Color got, Color want) {
  EXPECT_NEAR(got.r, want.r, 1e-3);
  EXPECT_NEAR(got.g, want.g, 1e-3);
  EXPECT_NEAR(got.b, want.b, 1e-3);
  EXPECT_NEAR(got.a, want.a, 1e-3);
}

TEST_F(ControlsTest, ButtonTintFollowsItsState) {
  build([](Scene& s) {
    Button& b = ui::button(s, nullptr, "B", {0, 0}, {200, 100}, "B");
    b.colors.normal = {1, 1, 1, 1};
    b.colors.highlighted = {0.9f, 0.9f, 0.9f, 1};
    b.colors.pressed = {0.5f, 0.5f, 0.5f, 1};
    b.colors.selected = {0.8f, 0.8f, 1, 1};
    b.colors.disabled = {0.4f, 0.4f, 0.4f, 0.5f};
    // With 1.5, highlighted gives 0.9 × 1.5 = 1.35, clamped to 1, while pressed gives 0.5 × 1.5 =
    // 0.75. Normal, highlighted and selected therefore look alike until the multiplier is set back
    // to 1.
    b.colors.multiplier = 1.5f;
    // No fade, so one frame is enough for the tint to reach its target.
    b.colors.fadeTime = 0;
  });
  Button& b = find<Button>("B");
  Image& g = find<Image>("B");
  Vec2 over = screenOf({960, 540}), away = screenOf({100, 100});
  auto frame = [&] { engine.frame(1.0 / 60); };
  // The multiplier brightens every state, clamped at 1.
  expectColor(g.tint, {1, 1, 1, 1});
  EXPECT_EQ(b.state(), ControlState::Normal);
  engine.input().movePointer(over);
  frame();
  EXPECT_EQ(b.state(), ControlState::Highlighted);
  expectColor(g.tint, {1, 1, 1, 1});
  engine.input().pressPointer(over);
  frame();
  EXPECT_EQ(b.state(), ControlState::Pressed);
  expectColor(g.tint, {0.75f, 0.75f, 0.75f, 1});
  // Letting go elsewhere leaves the button selected although the pointer is no longer over it.
  engine.input().releasePointer(away);
  frame();
  EXPECT_EQ(b.state(), ControlState::Selected);
  expectColor(g.tint, {1, 1, 1, 1});
  b.colors.multiplier = 1;
  frame();
  expectColor(g.tint, {0.8f, 0.8f, 1, 1});
  // Disabled takes precedence over the selection that is still in place, and its alpha of 0.5
  // reaches the tint too.
  b.interactable = false;
  frame();
  EXPECT_EQ(b.state(), ControlState::Disabled);
  expectColor(g.tint, {0.4f, 0.4f, 0.4f, 0.5f});
  // A graphic's own colour is left to the scene and to fades.
  expectColor(g.color, Color::rgba8(60, 120, 220));
}

TEST_F(ControlsTest, ButtonColourFadesOverItsFadeTimeOnRealTime) {
  build([](Scene& s) {
    Button& b = ui::button(s, nullptr, "B", {0, 0}, {200, 100}, "B");
    b.colors.pressed = {0, 0, 0, 1};
    b.colors.fadeTime = 0.2f;
  });
  Image& g = find<Image>("B");
  engine.setTimeScale(0);  // a paused game still shows presses
  engine.input().pressPointer(screenOf({960, 540}));
  // Half of the 0.2 second fade from white to black gives 0.5. The second 0.1 seconds complete it.
  engine.frame(0.1);
  expectColor(g.tint, {0.5f, 0.5f, 0.5f, 1});
  engine.frame(0.1);
  expectColor(g.tint, {0, 0, 0, 1});
}

TEST_F(ControlsTest, PressEventAddsAndRemovesAll) {
  int presses = 0;
  build([&](Scene& s) { ui::button(s, nullptr, "B", {0, 0}, {200, 100}, "B"); });
  Button& b = find<Button>("B");
  b.onPress.add([&] { ++presses; });
  // Adding 10 instead of 1 tells the listeners apart: 11 means that both ran exactly once.
  b.onPress.add([&] { presses += 10; });
  tap("B");
  EXPECT_EQ(presses, 11);
  b.onPress.removeAll();
  tap("B");
  EXPECT_EQ(presses, 11);
}

TEST_F(ControlsTest, ToggleGroupKeepsOneOn) {
  std::vector<std::pair<int, bool>> changes;
  build([&](Scene& s) {
    ToggleGroup& group = s.createObject("Group").addComponent<ToggleGroup>();
    for (int i = 0; i < 3; ++i) {
      Image& box = ui::panel(s, nullptr, "T" + std::to_string(i), {-300.0f + i * 300, 0},
                             {100, 100}, Color::white());
      Image& check = ui::panel(s, &box.object(), "Check", {0, 0}, {50, 50}, Color::black());
      Toggle& t = box.object().addComponent<Toggle>();
      t.group = &group;
      t.checkmark = &check.object();
      t.isOn = i == 0;
      // The index is captured by value because the loop variable is gone by the time a toggle
      // changes.
      t.onChange.add([&changes, i](bool on) { changes.push_back({i, on}); });
    }
  });
  auto on = [&](int i) { return find<Toggle>("T" + std::to_string(i)).isOn; };
  tap("T2");
  EXPECT_FALSE(on(0));
  EXPECT_TRUE(on(2));
  // Looked up through T0 because the three toggles each have a child named Check, and a search by
  // name from the engine does not return a hidden object.
  EXPECT_FALSE(engine.findObject("T0")->findChild("Check")->shownSelf());
  // The toggle losing its place reports before the one taking it. The initial state of T0 was not
  // reported as a change.
  EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{0, false}, {2, true}}));
  tap("T2");  // the one on stays on
  EXPECT_TRUE(on(2));
  find<ToggleGroup>("Group").allowSwitchOff = true;
  tap("T2");
  EXPECT_FALSE(on(2));
}

TEST_F(ControlsTest, SliderFollowsThePointerWithinItsRange) {
  std::vector<float> seen;
  build([&](Scene& s) {
    Image& track = ui::panel(s, nullptr, "Slider", {0, 0}, {1000, 40}, Color::white());
    SceneObject& fill = ui::fill(s, &track.object(), "Fill");
    Slider& slider = track.object().addComponent<Slider>();
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    slider.fillRect = fill.getComponent<UiRect>();
    slider.onChange.add([&](float v) { seen.push_back(v); });
  });
  Slider& slider = find<Slider>("Slider");
  // The track is 1000 wide and starts at 460, so 1220 lies at 760 / 1000 = 0.76. On a range of 0
  // to 10 that is 7.6, rounded to the whole number 8.
  engine.input().pressPointer(screenOf({960 + 260, 540}));  // 76 % of the way
  engine.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(slider.value(), 8);
  engine.input().movePointer(screenOf({0, 540}));  // past the left end, still held
  engine.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(slider.value(), 0);
  EXPECT_FLOAT_EQ(find<UiRect>("Fill").anchorMax.x, 0);
  EXPECT_EQ(seen, (std::vector<float>{8, 0}));
  // A NaN must not get into the value, where it would make later comparisons fail.
  slider.setValue(std::nanf(""));
  EXPECT_FLOAT_EQ(slider.value(), 0);
}

class InputFieldTest : public UiTest {
 protected:
  void SetUp() override {
    build([](Scene& s) {
      Image& bg = ui::panel(s, nullptr, "Field", {0, 0}, {600, 80}, Color::white());
      TextLabel& text = ui::label(s, &bg.object(), "Text", {0, 0}, {580, 70}, "");
      TextLabel& hint = ui::label(s, &bg.object(), "Hint", {0, 0}, {580, 70}, "Password");
      InputField& f = bg.object().addComponent<InputField>();
      f.textLabel = &text;
      f.placeholder = &hint;
      f.password = true;
      f.characterLimit = 6;
      f.onEndEdit.add([](const std::string&) {});
    });
    // Taken after the build, once the component exists in the finished scene.
    field = &find<InputField>("Field");
  }
  void type(const std::string& text) {
    engine.input().typeText(text);
    engine.frame(1.0 / 60);
  }
  // The frame sits between press and release so that it runs while the key is down.
  void key(Key k) {
    engine.input().pressKey(k);
    engine.frame(1.0 / 60);
    engine.input().releaseKey(k);
  }
  InputField* field = nullptr;
};

TEST_F(InputFieldTest, PasswordIsMaskedByCharacterAndLimited) {
  std::vector<std::string> ended;
  field->onEndEdit.add([&](const std::string& t) { ended.push_back(t); });
  type("ignored");  // not focused yet
  EXPECT_EQ(field->text, "");
  EXPECT_TRUE(engine.findObject("Hint") != nullptr);

  tap("Field");
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(engine.findObject("Hint"), nullptr);       // hidden while editing
  // The limit counts characters that are kept: the line break and tab use up none of the six, and
  // "rd!" no longer fits.
  type("p\xC3\xA4ss\n\tw\xE2\x82\xACrd!");             // "päss", a line break and a tab, "w€rd!"
  EXPECT_EQ(field->text, "p\xC3\xA4ssw\xE2\x82\xAC");  // six characters, control characters dropped
  // One star per character, although the text is nine bytes long.
  EXPECT_EQ(field->displayText(), "******");
  EXPECT_EQ(find<TextLabel>("Text").text.find("\xC3\xA4"),
            std::string::npos);  // never shown in clear

  key(Key::Backspace);  // removes the whole euro sign, not one of its bytes
  EXPECT_EQ(field->text, "p\xC3\xA4ssw");
  // Home puts the caret before the "p", so Delete removes that letter and the "X" typed next lands
  // in front.
  key(Key::Home);
  key(Key::Delete);
  EXPECT_EQ(field->text, "\xC3\xA4ssw");
  type("X");
  EXPECT_EQ(field->text, "X\xC3\xA4ssw");
  key(Key::Return);
  EXPECT_FALSE(field->isFocused());
  // Return ends the edit and reports the text once, in clear, while the label keeps showing the
  // mask.
  EXPECT_EQ(ended, (std::vector<std::string>{"X\xC3\xA4ssw"}));
  EXPECT_EQ(find<TextLabel>("Text").text, "*****");
}

TEST_F(ControlsTest, InterfacePassButtonReportsAClickInThePassThatSeesIt) {
  struct Menu : Component {
    std::vector<long long> clicks;
    void onInterfacePass(InterfacePass& pass) override {
      BoxStyle style;
      style.backgroundColor = Color::black();
      pass.box(pass.fraction(0, 0, 1, 1), style);
      // The call both draws the button and answers whether it was clicked, so the click is handled
      // right where the button is declared.
      if (pass.button(pass.fraction(0.25f, 0.5f, 0.5f, 0.25f), "Play", style))
        clicks.push_back(engine().time().frameCount);
    }
  };
  build([](Scene& s) { s.createObject("Menu").addComponent<Menu>(); });
  Menu& menu = find<Menu>("Menu");
  ASSERT_NE(ui->interfacePass(), nullptr);
  // One command for the box and one for the button.
  EXPECT_EQ(ui->interfacePass()->commands().size(), 2u);

  // The button covers x 240 to 720 and y 270 to 405 in this window, so y = 300 hits it and y = 100
  // misses.
  Vec2 inside{480, 300}, outside{480, 100};  // window pixels of a 960×540 screen
  engine.input().pressPointer(inside);
  engine.frame(1.0 / 60);
  EXPECT_TRUE(menu.clicks.empty());  // pressed, not yet released
  engine.input().releasePointer(inside);
  engine.frame(1.0 / 60);
  // The recorded frame number shows that the click arrives in the very frame that processes the
  // release, and the frame after it must not report it again.
  EXPECT_EQ(menu.clicks, std::vector<long long>{engine.time().frameCount});
  engine.frame(1.0 / 60);
  EXPECT_EQ(menu.clicks.size(), 1u);

  engine.input().pressPointer(inside);
  engine.frame(1.0 / 60);
  engine.input().releasePointer(outside);
  engine.frame(1.0 / 60);
  // Press and release within one frame, both off the button, must not count either.
  engine.input().pressPointer(outside);
  engine.input().releasePointer(outside);
  engine.frame(1.0 / 60);
  EXPECT_EQ(menu.clicks.size(), 1u);
}

TEST_F(ControlsTest, AScreenCoverHidesTheLoadedScenesInterfacePass) {
  struct Menu : Component {
    int clicks = 0;
    void onInterfacePass(InterfacePass& pass) override {
      if (pass.button(pass.fraction(0, 0, 1, 1), "Play", BoxStyle{})) ++clicks;
    }
  };
  build([](Scene& s) { s.createObject("Menu").addComponent<Menu>(); });
  Menu& menu = find<Menu>("Menu");
  // The cover lives in the persistent scene, apart from the loaded scene whose pass it suppresses.
  SceneObject& cover = engine.persistentScene().createObject("Cover");
  cover.addComponent<ScreenCover>();
  tapAt({960, 540});
  EXPECT_EQ(menu.clicks, 0);
  // The pass is not just deaf to the tap: it draws nothing while the cover is shown.
  EXPECT_TRUE(ui->interfacePass()->commands().empty());
  cover.setShown(false);
  tapAt({960, 540});
  EXPECT_EQ(menu.clicks, 1);
}

}  // namespace
}  // namespace lumora::testing
