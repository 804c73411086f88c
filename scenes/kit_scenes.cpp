/*
 * Builds the intro and lobby of the slot kit, along with the canvas, buttons, badge and dialogs
 * that kit scenes share. A scene starts from the common canvas, which brings settings, sound and
 * advert managers, then adds its own widgets and, in the lobby, the dialogs last so that they draw
 * above everything. Behaviour lives in components such as SceneLobby and UISGShop: the code here
 * stores widget pointers in them and forwards presses to their methods. Handlers capture those
 * components by reference, so both must belong to the same scene.
 */
#include "scenes/kit_scenes.h"

#include "scenes/kit_scene_parts.h"

#include <string>

#include "engine/audio/sound.h"
#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "monetization/advert_managers.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_bindings.h"
#include "slot/kiro_setting.h"
#include "slot/kiro_util.h"
#include "slotui/kit_dialog.h"
#include "slotui/scene_lobby.h"
#include "slotui/uisg_message.h"
#include "slotui/uisg_option.h"
#include "slotui/uisg_shop.h"

namespace lumora {

namespace kit {

using namespace Kiro;

namespace {

std::shared_ptr<const SoundClip> clip(Scene& scene, const std::string& name) {
  return scene.engine().resources().load<const SoundClip>("sounds/" + name);
}

}  // namespace

std::shared_ptr<const Template> badgeTemplate() {
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "Marker";
  // Captures nothing, so one template can build any number of badges. The label starts without
  // text, and neither graphic takes presses.
  tmpl->build = [](SceneObject& root) {
    root.addComponent<UiRect>().size = {46, 20};
    Image& image = root.addComponent<Image>();
    image.sprite = "sprites/kit/badge.svg";
    image.raycastTarget = false;
    SceneObject& text = root.engine().createObject("Text", &root);
    text.addComponent<UiRect>().size = {46, 20};
    TextLabel& label = text.addComponent<TextLabel>();
    label.fontSize = 15;
    label.bold = true;
    label.raycastTarget = false;
  };
  return tmpl;
}

// Returns the root under which the caller hangs its widgets; the managers are already in place by
// then, so the caller's components can be added straight to it.
SceneObject& kitCanvas(Scene& scene, const std::string& background) {
  addAdvertManagers(scene);
  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  // The banner advert across the top must not hide the title or the top bar.
  root.addComponent<SafeArea>();
  Image& bg = root.addComponent<Image>();
  bg.sprite = background;
  bg.raycastTarget = false;
  root.addComponent<KiroSetting>();
  root.addComponent<KiroUtil>();
  SceneObject& audio = scene.createObject("KitAudio", &root);
  auto& manager = audio.addComponent<KiroAudioManager>();
  // The clips are held by position: 0 click, 1 coin, 2 reel stop, 3 splash. Inserting one in the
  // middle would shift the indexes of those after it.
  manager.audioClip = {clip(scene, "click"), clip(scene, "coin"), clip(scene, "kit_reel_stop"),
                       clip(scene, "kit_splash")};
  SoundSource& music = audio.addComponent<SoundSource>();
  music.clip = clip(scene, "kit_music");
  music.loop = true;
  music.volume = 0.5f;
  // The music source sits beside the manager on one object and is only handed over here; this
  // function doesn't start it.
  manager.AudioSourceBGM = &music;
  return root;
}

Button& kitButton(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                  const std::string& text, Color color) {
  Button& b = ui::button(scene, parent, name, pos, size, text, color, "sprites/button.svg");
  // The caption follows the button's height: 80 gives a font size of 36, 100 gives 45. A button
  // without such a label keeps its default.
  if (SceneObject* label = b.object().findChild("Label"))
    if (auto* l = label->getComponent<TextLabel>()) l->fontSize = size.y * 0.45f;
  return b;
}

// Returns the inner panel, not the dimmed cover. Callers reach the cover through the panel's
// parent, and that is where they put the dialog's component. The cover's image keeps its
// raycastTarget setting, because switching it off would let presses fall through to the screen
// below.
Image& modalPanel(Scene& scene, SceneObject& root, const std::string& name, Vec2 size) {
  SceneObject& cover = ui::fill(scene, &root, name);
  cover.addComponent<Image>().color = Color::rgba8(0, 0, 0, 150);
  return ui::panel(scene, &cover, "Panel", {0, 0}, size, kPanel, "sprites/kit/panel.svg");
}

void kitDialogs(Scene& scene, SceneObject& root) {
  // Options.
  Image& option = modalPanel(scene, root, "OptionDialog", {700, 520});
  auto& options = option.object().parent()->addComponent<UISGOption>();
  options.Dialog = &option;
  ui::label(scene, &option.object(), "Title", {0, 190}, {600, 80}, "Options", 56, kGold);
  // Builds one switch: the "off" picture is the box itself, and the "on" picture lies over it as
  // the checkmark. The upper picture ignores presses so that they reach the Toggle on the box in
  // either state.
  auto toggleRow = [&](const char* name, float y, const char* text) -> Toggle& {
    ui::label(scene, &option.object(), std::string(name) + "Label", {-90, y}, {380, 70}, text, 40)
        .alignment = TextAlign::Left;
    Image& box = ui::panel(scene, &option.object(), name, {190, y}, {120, 64}, Color::white(),
                           "sprites/kit/toggle_off.svg");
    Image& on = ui::panel(scene, &box.object(), "On", {0, 0}, {120, 64}, Color::white(),
                          "sprites/kit/toggle_on.svg");
    on.raycastTarget = false;
    Toggle& t = box.object().addComponent<Toggle>();
    t.checkmark = &on.object();
    return t;
  };
  // Both rows are worded as mutes, so to the player a lit switch means silence, although the field
  // names speak only of music and sound.
  options.uiMusicToggle = &toggleRow("MusicMute", 70, "Mute music");
  options.uiSoundToggle = &toggleRow("SoundMute", -40, "Mute sounds");
  Button& menu = kitButton(scene, &option.object(), "OptionMenu", {-150, -180}, {260, 80}, "Lobby");
  Button& cont = kitButton(scene, &option.object(), "OptionContinue", {150, -180}, {260, 80},
                           "Continue", kGreen);
  menu.onPress.add([&options] { options.OnButtonMenu(); });
  // The component acts first and the dialog hides afterwards; the Lobby button has no Hide of its
  // own here.
  cont.onPress.add([&options] {
    options.OnButtonContinue();
    options.Hide();
  });

  // Gold shop.
  Image& shopPanel = modalPanel(scene, root, "ShopDialog", {1100, 880});
  auto& shop = shopPanel.object().parent()->addComponent<UISGShop>();
  shop.Dialog = &shopPanel;
  ui::label(scene, &shopPanel.object(), "Title", {0, 370}, {900, 80}, "Gold Shop", 60, kGold);
  auto& group = shopPanel.object().addComponent<ToggleGroup>();
  // Lets the chosen pack be switched off again, so the shop can be left with no pack selected.
  group.allowSwitchOff = true;
  for (int i = 0; i < 6; ++i) {
    // Rows are 95 apart and 84 high, which leaves gaps of 11; the six centres run from 250 down to
    // -225, clear of the buttons at -350.
    float y = 250 - i * 95.0f;
    Image& row = ui::panel(scene, &shopPanel.object(), "Pack" + std::to_string(i), {0, y},
                           {960, 84}, Color::rgba8(60, 48, 120));
    Image& mark = ui::panel(scene, &row.object(), "Chosen", {-440, 0}, {56, 56}, Color::white(),
                            "sprites/kit/check.svg");
    mark.raycastTarget = false;
    Image& coin = ui::panel(scene, &row.object(), "Coin", {-360, 0}, {60, 60}, Color::white(),
                            "sprites/kit/coin.svg");
    coin.raycastTarget = false;
    // Centre and width of a text column, measured from the middle of the row.
    struct Column {
      const char* name;
      float x, w;
      Color color;
    };
    for (const Column& c : {Column{"LabelGold", -230, 160, Color::white()},
                            Column{"LabelBonus", -40, 220, Color::rgba8(140, 220, 255)},
                            Column{"LabelTotal", 160, 160, kGold},
                            Column{"LabelPrice", 360, 180, Color::rgba8(160, 255, 170)}}) {
      TextLabel& l = ui::label(scene, &row.object(), c.name, {c.x, 0}, {c.w, 70}, "", 38, c.color);
      // With the labels, coin and mark all ignoring presses, the whole row acts as one toggle.
      l.raycastTarget = false;
    }
    Toggle& t = row.object().addComponent<Toggle>();
    t.checkmark = &mark.object();
    t.group = &group;
    // Added in row order, so the index of a toggle is also the number of its pack.
    shop.Toggles.emplace_back(t);
  }
  Button& buy =
      kitButton(scene, &shopPanel.object(), "ShopBuy", {-170, -350}, {280, 90}, "Buy", kGreen);
  Button& close =
      kitButton(scene, &shopPanel.object(), "ShopClose", {170, -350}, {280, 90}, "Close");
  buy.onPress.add([&shop] { shop.OnButtonBuy(); });
  close.onPress.add([&shop] {
    kitClick();
    shop.Hide();
  });

  // Message box, above everything.
  Image& box = modalPanel(scene, root, "MessageDialog", {800, 420});
  auto& message = box.object().parent()->addComponent<UISGMessage>();
  message.Dialog = &box;
  message.Title = &ui::label(scene, &box.object(), "Title", {0, 140}, {700, 80}, "", 54, kGold);
  message.Info = &ui::label(scene, &box.object(), "Info", {0, 30}, {720, 120}, "", 38);
  // OK and Cancel are built on the same spot. Either one alone stands in the middle; a message
  // that shows both has to move them apart.
  message.buttonOk =
      &kitButton(scene, &box.object(), "MessageOk", {0, -120}, {180, 80}, "OK", kGreen);
  message.buttonCancel =
      &kitButton(scene, &box.object(), "MessageCancel", {0, -120}, {180, 80}, "Cancel");
}

}  // namespace kit

using namespace kit;

void buildKitIntro(Scene& scene) {
  SceneObject& root = kitCanvas(scene, "sprites/kit/background.svg");
  SceneObject& logo = ui::rect(scene, &root, "Logo", {0, 60}, {800, 300});
  // The name label is a child of the logo object, so this one alpha covers the picture and the
  // text together.
  auto& alpha = logo.addComponent<GroupAlpha>();
  logo.addComponent<Image>().sprite = "sprites/kit/logo.svg";
  ui::label(scene, &logo, "Name", {0, -230}, {900, 90}, "Lumora <color=yellow>Kit Slots</color>",
            64);
  root.addComponent<SceneIntro>().Logo = &alpha;
}

void buildKitLobby(Scene& scene) {
  SceneObject& root = kitCanvas(scene, "sprites/kit/background.svg");
  auto& lobby = root.addComponent<SceneLobby>();
  ui::label(scene, &root, "Title", {0, 440}, {1200, 100}, "Kit <color=yellow>Lobby</color>", 72);
  Image& goldBar =
      ui::panel(scene, &root, "GoldBar", {0, 330}, {560, 90}, Color::rgba8(20, 12, 48));
  ui::panel(scene, &goldBar.object(), "Coin", {-230, 0}, {70, 70}, Color::white(),
            "sprites/kit/coin.svg")
      .raycastTarget = false;
  lobby.textGold =
      &ui::label(scene, &goldBar.object(), "GoldText", {30, 0}, {440, 80}, "", 52, kGold);

  // One card of the lobby; value is the number passed to OnButtonSelected, 0 for the first card
  // and 3 for the second.
  struct Machine {
    const char* name;
    const char* picture;
    const char* title;
    float x;
    int value;
  };
  for (const Machine& m :
       {Machine{"PlayFruit", "sprites/kit/machine_fruit.svg", "Fruit Parade", -330, 0},
        Machine{"PlayGems", "sprites/kit/machine_gems.svg", "Gem Vault", 330, 3}}) {
    Image& card = ui::panel(scene, &root, m.name, {m.x, 20}, {520, 380}, Color::white(), m.picture);
    Button& b = card.object().addComponent<Button>();
    // Copied because the handler outlives the temporary list that m refers to.
    int value = m.value;
    b.onPress.add([&lobby, value] { lobby.OnButtonSelected(value); });
    ui::label(scene, &card.object(), "Title", {0, -230}, {520, 70}, m.title, 48).raycastTarget =
        false;
  }
  Button& shop =
      kitButton(scene, &root, "LobbyShop", {-300, -400}, {300, 100}, "+100 Gold", kGreen);
  shop.onPress.add([&lobby] { lobby.OnButtonShop(); });
  Button& option = kitButton(scene, &root, "LobbyOption", {100, -400}, {300, 100}, "Options");
  option.onPress.add([&lobby] { lobby.OnButtonOption(); });
  Button& play = kitButton(scene, &root, "LobbyPlay", {500, -400}, {300, 100}, "Play");
  // Does the same as pressing the Fruit Parade card.
  play.onPress.add([&lobby] { lobby.OnButtonSelected(0); });
  kitDialogs(scene, root);
}

}  // namespace lumora
