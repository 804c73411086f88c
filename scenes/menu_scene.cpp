/*
 * Builds the classic menu: an intro, a home screen, a choice of seven machines and a set of panels
 * over them. buildMenuScene puts the managers NewMenuManager, MenuManager and SceneManagment on
 * the canvas root, then creates the screens and stores each one in the manager field that controls
 * it. Buttons do little themselves; their handlers call a manager, which switches screens or loads
 * a scene. The order of the build matters where a helper copies a field, as homeScreen does with
 * the button sound, while handlers read the fields at the moment of the press and may refer to
 * panels built later.
 */
#include "scenes/menu_scene.h"

#include <fmt/format.h>

#include <string>

#include "engine/camera2d.h"
#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "menus/interface_behaviours.h"
#include "menus/menu_managers.h"
#include "menus/scene_changers.h"
#include "menus/settings_sound.h"
#include "scenes/build_table.h"
#include "scenes/game_parts.h"
#include "scenes/menu_parts.h"

namespace lumora {

using namespace game;

namespace {

// The scene name is the key looked up in the build table when the machine is pressed; title and
// picture serve the button's face.
struct Machine {
  const char* scene;
  const char* title;
  const char* picture;
};

// In the order of the unlock table: the first opens at 50 spins.
constexpr Machine kMachines[NewMenuManager::kMachines] = {
    {"BellNZurudud", "Bell & Zurudud", "sprites/lobby/machine_bell.svg"},
    {"Vuruv", "Vuruv", "sprites/lobby/machine_vuruv.svg"},
    {"Water", "Water", "sprites/lobby/machine_water.svg"},
    {"Zombie", "Zombie", "sprites/lobby/machine_zombie.svg"},
    {"Monkey", "Monkey", "sprites/lobby/machine_monkey.svg"},
    {"Balloon", "Balloon Pop", "menus/balloon.svg"},
    {"MainMenu", "Runner", "menus/runner.svg"},
};

// Takes no presses, so a label lying on a button does not block it.
TextLabel& text(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                const std::string& content, float fontSize, Color color = Color::white()) {
  TextLabel& l = ui::label(scene, parent, name, pos, size, content, fontSize, color);
  l.raycastTarget = false;
  return l;
}

// A panel over the menu with a title, a text and a close button.
SceneObject& infoPanel(Scene& scene, SceneObject& root, const std::string& name,
                       const std::string& title, const std::string& body, Vec2 size) {
  Image& panel = modal(scene, root, name, size);
  // Places the title from the panel's height: at 640 high its centre is at 320 - 70 = 250, so it
  // reaches down to 210. The text below is 640 - 280 = 360 high around y = 20 and ends at 200,
  // just under it.
  text(scene, &panel.object(), "Title", {0, size.y / 2 - 70}, {size.x - 100, 80}, title, 56, kGold);
  // Panels that bring their own controls pass an empty body and get no "Text" child.
  if (!body.empty())
    text(scene, &panel.object(), "Text", {0, 20}, {size.x - 120, size.y - 280}, body, 34);
  // Returns the cover, the object to show and hide. Callers that add content have to fetch its
  // child "Panel".
  return *panel.object().parent();
}

// Expects the cover returned by infoPanel. The button does nothing until the caller adds a press
// handler.
Button& closeButton(Scene& scene, SceneObject& panel, const std::string& name, float y) {
  return button(scene, panel.findChild("Panel"), name, {0, y}, {300, 90}, "Close", kGreen);
}

void machineButtons(Scene& scene, SceneObject& slotMenu, NewMenuManager& menu,
                    SceneManagment& changer) {
  SceneObject& panel = *slotMenu.findChild("Panel");
  for (int i = 0; i < NewMenuManager::kMachines; ++i) {
    const Machine& m = kMachines[i];
    // Four machines on top and three below, both rows centred. Machines 0 to 3 stand at x = -555,
    // -185, 185 and 555, machines 4 to 6 at -370, 0 and 370. The step of 370 leaves 40 between
    // faces 330 wide.
    const bool top = i < 4;
    const float x = top ? -555 + i * 370.0f : -370 + (i - 4) * 370.0f;
    const float y = top ? 150 : -160;
    Image& face = ui::panel(scene, &panel, fmt::format("SlotButton{}", i), {x, y}, {330, 250},
                            Color::white(), m.picture);
    Button& press = face.object().addComponent<Button>();
    // Starts locked in two ways, with a dead button and a cover on top. Opening a machine means
    // undoing both, which is why the menu receives the button as well as the lock.
    press.interactable = false;
    SceneObject& lock =
        ui::panel(scene, &face.object(), "Lock", {0, 0}, {330, 250}, Color::rgba8(0, 0, 0, 180))
            .object();
    picture(scene, &lock, "LockImage", {0, 40}, {62, 72}, "sprites/lobby/lock.svg");
    // The number comes from the unlock table itself, so the label follows a change there; machine
    // 0 reads "50 spins on Zombie".
    text(scene, &lock, "Needs", {0, -40}, {320, 40},
         fmt::format("{} spins on Zombie", NewMenuManager::kUnlockAt[i]), 28);
    text(scene, &face.object(), "Title", {0, -105}, {330, 44}, m.title, 32);
    // The two lists grow in step, so index i means the same machine in SlotButtons, Locks,
    // kMachines and kUnlockAt. Reordering one of them alone would open the wrong machine.
    menu.SlotButtons.emplace_back(press);
    menu.Locks.emplace_back(lock);
    // The handler keeps its own copy of the name. The two managers are captured by reference
    // instead, and live on the canvas root above these buttons.
    const std::string sceneName = m.scene;
    press.onPress.add([&menu, &changer, sceneName] {
      // The machines arrive one by one: look each press up in the build.
      const BuildTable::Entry* entry = menu.engine().buildTable().find(sceneName);
      // Leaves before the loading screen is asked for, so a machine missing from the build shows
      // the notice and the player stays in the menu.
      if (!entry) {
        menu.ComingSoonOnOff(true);
        return;
      }
      // Called ahead of the load so that the loading screen is requested while this scene is still
      // there.
      menu.loading();
      changer.LoadScene(entry->index);
    });
  }
  Button& back = button(scene, &panel, "SlotBack", {0, -350}, {300, 90}, "Back", kGreen);
  back.onPress.add([&menu] { menu.SlotActivve(false); });
}

// Fills the home screen and splits it between two managers: balance gets the coin label and the
// shop, menu gets the other panels. The button sound must already be set in menu, because it is
// copied here.
void homeScreen(Scene& scene, SceneObject& home, NewMenuManager& menu, MenuManager& balance) {
  // No bar behind: the coin in the corner shows through.
  SceneObject& bar = ui::rect(scene, &home, "TopBar", {0, 470}, {1920, 140});
  Image& gold = ui::panel(scene, &bar, "GoldBar", {-560, 0}, {560, 96}, Color::rgba8(0, 0, 0, 150));
  gold.raycastTarget = false;
  picture(scene, &gold.object(), "Coin", {-230, 0}, {80, 80}, "sprites/kit/coin.svg");
  // Left empty for MenuManager, which receives the label as its amount text.
  balance.amountext = &text(scene, &gold.object(), "GoldText", {40, 0}, {460, 80}, "", 52, kGold);

  Button& lobby = button(scene, &bar, "LobbyButton", {540, 0}, {380, 96}, "Lobby", kPurple);
  auto& home2 = lobby.object().addComponent<BackToLobby>();
  home2.buttonSound = menu.bttnsound;
  lobby.onPress.add([&home2] { home2.GoToLobby(); });

  text(scene, &home, "Title", {0, 300}, {1400, 110}, "Classic <color=yellow>Casino</color>", 90);
  Button& play = button(scene, &home, "PlaySlots", {0, 90}, {520, 150}, "PLAY", kGreen);
  auto& breath = play.object().addComponent<BreathingAnimation>();
  // The scale swings evenly about 1: the button, 520 wide, goes between about 489 and 551.
  breath.minScale = 0.94f;
  breath.maxScale = 1.06f;
  breath.duration = 1.6f;
  play.onPress.add([&menu] { menu.SlotActivve(true); });

  SceneObject& row = ui::rect(scene, &home, "Buttons", {0, -130}, {1900, 110});
  // Five buttons, 320 wide and 360 apart, leave gaps of 40. The outer ones end at x = -880 and
  // 880, inside the row's width of 1900.
  Button& how = button(scene, &row, "HowToButton", {-720, 0}, {320, 96}, "How to play");
  how.onPress.add([&menu] { menu.HowToOnOFF(true); });
  Button& about = button(scene, &row, "AboutButton", {-360, 0}, {320, 96}, "About");
  about.onPress.add([&menu] { menu.AboutUsOnOff(true); });
  Button& settings = button(scene, &row, "SettingsButton", {0, 0}, {320, 96}, "Settings");
  settings.onPress.add([&menu] { menu.SettingsONOFF(true); });
  Button& shop = button(scene, &row, "ShopButton", {360, 0}, {320, 96}, "Shop", kOrange);
  shop.onPress.add([&balance] { balance.shopOnOff(true); });
  Button& login = button(scene, &row, "LoginButton", {720, 0}, {320, 96}, "Sign in", kPurple);
  login.onPress.add([&menu] {
    // The login panel is built after this screen, so the field is read at the press and not
    // captured now. If it is still unset, the press does nothing.
    if (menu.LoginPanel) menu.LoginPanel->setShown(true);
  });
  menu.fbbttn = &login.object();

  // A hint for players who have not signed in, fading in after a while.
  Image& hint = ui::panel(scene, &home, "LoginHint", {720, -240}, {420, 90},
                          Color::rgba8(130, 70, 200, 230), "sprites/kit/panel.svg");
  hint.raycastTarget = false;
  hint.object().addComponent<DelayedImageActivator>();
  text(scene, &hint.object(), "Text", {0, 0}, {400, 80}, "Sign in to keep your coins", 30);
}

// Builds the panel and its sound switch. The switching component goes on root while its button and
// faces go on the panel, so hiding the panel does not hide the object the component lives on.
void settingsPanel(Scene& scene, SceneObject& root, NewMenuManager& menu, SceneObject& sounds) {
  SceneObject& panel = infoPanel(scene, root, "SettingsPanel", "Settings", "", {1000, 700});
  SceneObject& p = *panel.findChild("Panel");
  text(scene, &p, "SoundTitle", {-200, 130}, {360, 70}, "Sound", 44);
  Button& sw = button(scene, &p, "SoundSwitch", {200, 130}, {260, 90}, "", kPanel);
  // On the canvas: the switch must apply from the first frame, panel closed.
  auto& switcher = root.addComponent<Soundcontroller>();
  // The switch's "on" face means silence.
  switcher.soundimageOn =
      &picture(scene, &sw.object(), "SilentImage", {0, 0}, {220, 80}, "sprites/kit/toggle_off.svg")
           .object();
  // The counterpart of the face above: the "off" field holds the picture of a toggle that is on,
  // shown for audible sound. Swapping the two pictures would make the switch tell the opposite.
  switcher.soundimageOff =
      &picture(scene, &sw.object(), "AudibleImage", {0, 0}, {220, 80}, "sprites/kit/toggle_on.svg")
           .object();
  // The parent of the menu's effect sources. The "Music" object is a separate root and lies
  // outside this group.
  switcher.sounds = &sounds;
  sw.onPress.add([&switcher] { switcher.soundOnOff(); });

  Button& erase =
      button(scene, &p, "DeleteAccountButton", {0, -20}, {460, 90}, "Delete my account", kOrange);
  auto& request = erase.object().addComponent<EmailButton>();
  erase.onPress.add([&request] { request.OpenEmailClient(); });

  Button& close = closeButton(scene, panel, "SettingsClose", -250);
  close.onPress.add([&menu] { menu.SettingsONOFF(false); });
  menu.SettingsPanel = &panel;
}

}  // namespace

void buildMenuScene(Scene& scene) {
  addMusicHolder(scene);

  // The backdrop and a coin in the corner are world pictures under the canvas.
  SceneObject& camera = scene.createObject("Camera");
  camera.addComponent<Camera2D>().orthographicSize = 5;
  Sprite& backdrop = scene.createObject("Backdrop").addComponent<Sprite>();
  backdrop.sprite = "sprites/lobby/background_2.svg";
  // At 108 pixels per unit a picture 1080 pixels high is 10 units tall, twice the camera's
  // orthographic size of 5.
  backdrop.pixelsPerUnit = 108;
  Sprite& coin = scene.createObject("CornerCoin").addComponent<Sprite>();
  coin.sprite = "sprites/kit/coin.svg";
  // Lifts the coin above the backdrop, which keeps the default order.
  coin.sortOrder = 1;
  coin.object().addComponent<PlaceAtCorner>();

  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  SceneObject& sounds = scene.createObject("Sound", &root);
  // The managers sit on the canvas root, not on a screen, so they stay active while the screens
  // below them are hidden and shown.
  auto& menu = root.addComponent<NewMenuManager>();
  auto& balance = root.addComponent<MenuManager>();
  auto& changer = root.addComponent<SceneManagment>();
  // The sounds are set before any screen is built, since homeScreen passes this one on to the
  // lobby button. The other two managers share the same source for their clicks.
  menu.bttnsound = &sound(scene, &sounds, "ButtonSound", "click");
  menu.Backsound = &sound(scene, &sounds, "BackSound", "bonus");
  menu.welcomesound = &sound(scene, &sounds, "WelcomeSound", "win");
  menu.welcomeagainsound = &sound(scene, &sounds, "WelcomeAgainSound", "level_up");
  balance.bttnsound = menu.bttnsound;
  changer.bttnsound = menu.bttnsound;

  // The intro the first visit of a run opens with.
  Image& video = ui::panel(scene, &root, "VideoObj", {0, 0}, {1920, 1080}, Color::white(),
                           "sprites/lobby/background_3.svg");
  // Replaces the fixed 1920 by 1080, so the intro covers the canvas at other sizes too.
  video.object().getComponent<UiRect>()->stretch();
  picture(scene, &video.object(), "Logo", {0, 160}, {800, 300}, "sprites/lobby/logo.svg");
  auto& typewriter = video.object().addComponent<SpinvaleTextAnimation>();
  // The label starts empty, and the words come from the animation component.
  typewriter.slotText =
      &text(scene, &video.object(), "IntroTitle", {0, -120}, {1600, 120}, "", 84, kGold);
  menu.VideoObj = &video.object();

  SceneObject& home = ui::fill(scene, &root, "MainCanvas");
  // The menu's controls keep clear of the top banner.
  home.addComponent<SafeArea>();
  menu.MainCanvas = &home;
  // Both managers hold the same home screen, so either of them can switch it; a change to one has
  // to reckon with the other.
  balance.HomePanel = &home;
  homeScreen(scene, home, menu, balance);

  Image& splash = picture(scene, &root, "Splash", {0, 380}, {560, 200}, "sprites/kit/logo.svg");
  // Starts hidden and waits for the menu, which gets the object in the next line.
  splash.object().setShown(false);
  menu.Splash = &splash.object();

  SceneObject& slots = infoPanel(scene, root, "SlotMenu", "Choose a machine", "", {1800, 900});
  menu.SlotMenu = &slots;
  machineButtons(scene, slots, menu, changer);

  // The 50 and 400 in this text are written by hand, while the locks take their numbers from
  // kUnlockAt. Changing the table means changing this text as well.
  SceneObject& how = infoPanel(
      scene, root, "HowToPanel", "How to play",
      "Spin the Zombie machine to open the others:\n50 spins open the first, 400 all seven.\n"
      "Your coins here are the classic balance,\nseparate from the lobby's coins.",
      {1200, 640});
  closeButton(scene, how, "HowToClose", -230).onPress.add([&menu] { menu.HowToOnOFF(false); });
  menu.HowToPanel = &how;

  SceneObject& about =
      infoPanel(scene, root, "AboutUsPanel", "About",
                "Lumora Classic: the machines and games\nthat started it all.", {1200, 640});
  SceneObject& aboutPanel = *about.findChild("Panel");
  // One component serves both store buttons below, which differ in the method they call.
  auto& stores = aboutPanel.addComponent<LinkClick5>();
  button(scene, &aboutPanel, "RateUs", {-230, -110}, {400, 90}, "Rate us").onPress.add([&stores] {
    stores.linkMoreGamesFunc();
  });
  button(scene, &aboutPanel, "RateUsAlt", {230, -110}, {400, 90}, "Other store")
      .onPress.add([&stores] { stores.linkMoreGamesHuaw(); });
  closeButton(scene, about, "AboutClose", -230).onPress.add([&menu] { menu.AboutUsOnOff(false); });
  menu.AboutUsPanel = &about;

  settingsPanel(scene, root, menu, sounds);

  SceneObject& shop = infoPanel(scene, root, "ShopPanel", "Shop",
                                "More coins and gems for the classic games.", {1000, 560});
  SceneObject& shopPanel = *shop.findChild("Panel");
  button(scene, &shopPanel, "GoToShop", {-180, -170}, {320, 90}, "Open shop", kOrange)
      .onPress.add([&menu] {
        // The same check as for the machines, made at the press and by index instead of by name: a
        // build without the shop scene shows the "Coming soon" notice.
        Engine& engine = menu.engine();
        if (engine.buildTable().find(kMenuShopSceneIndex))
          engine.loadScene(kMenuShopSceneIndex);
        else
          menu.ComingSoonOnOff(true);
      });
  button(scene, &shopPanel, "ShopClose", {180, -170}, {320, 90}, "Close", kGreen)
      .onPress.add([&balance] { balance.shopOnOff(false); });
  balance.ShopPanel = &shop;

  // Where the account's sign-in form goes; until then it can be put off.
  SceneObject& login = infoPanel(scene, home, "LoginPanel", "Sign in",
                                 "Sign in from the lobby to keep your progress.", {1000, 560});
  // An empty object under the inner panel that marks the place for the form.
  scene.createObject("Content", login.findChild("Panel"));
  button(scene, login.findChild("Panel"), "LoginLater", {0, -170}, {320, 90}, "Later", kGreen)
      .onPress.add([&menu] { menu.loginfalse(); });
  // Shown from the start, but as a child of the home screen it is visible only while that screen
  // is.
  login.setShown(true);
  menu.LoginPanel = &login;

  Image& loadingScreen = ui::panel(scene, &root, "MenuLoading", {0, 0}, {1920, 1080},
                                   Color::white(), "sprites/lobby/background_3.svg");
  // Stretched like the intro, so no edge of the menu shows around it while a scene loads.
  loadingScreen.object().getComponent<UiRect>()->stretch();
  text(scene, &loadingScreen.object(), "Title", {0, 0}, {1200, 100}, "Loading…", 72, kGold);
  loadingScreen.object().setShown(false);
  menu.loadingscreen = &loadingScreen.object();

  Image& soon =
      ui::panel(scene, &root, "ComingSoon", {0, 0}, {700, 200}, kPanel, "sprites/kit/panel.svg");
  text(scene, &soon.object(), "Text", {0, 20}, {660, 90}, "Coming soon", 64, kGold);
  text(scene, &soon.object(), "More", {0, -50}, {660, 50}, "This game opens later.", 30);
  // The notice has no close button; this component takes it away after 2 seconds. Both the
  // machines and the shop use this one panel.
  soon.object().addComponent<HideAfter>().seconds = 2;
  soon.object().setShown(false);
  menu.ComingSoonPanel = &soon.object();
}

}  // namespace lumora
