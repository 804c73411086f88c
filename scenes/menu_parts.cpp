/*
 * Adds three independent pieces to a scene: the music object, the settings panel and the
 * no-connection panel. Both panels follow one pattern: modal() gives back the inner panel, whose
 * parent is the cover, and showing or hiding the cover opens or closes the whole. Buttons reach
 * their behaviour through components captured by reference in the press handlers, so those
 * components have to live as long as the buttons do.
 */
#include "scenes/menu_parts.h"

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "menus/interface_behaviours.h"
#include "menus/settings_sound.h"
#include "scenes/game_parts.h"

namespace lumora {

using namespace game;

namespace {

// Taken from the component instead of written out again, so the source starts at the volume that
// musicnotdestroy itself declares.
constexpr float kMusicVolume = musicnotdestroy::kVolume;

// Walks up the parents. An object counts as under itself, and a null object is under nothing.
bool under(const SceneObject* o, const SceneObject* ancestor) {
  for (; o; o = o->parent())
    if (o == ancestor) return true;
  return false;
}

// Moves the objects that are only a sound source under "Sound".
void gatherEffects(SceneObject& root, SceneObject& sounds) {
  // The sources are chosen first and moved afterwards, so the tree does not change while it is
  // being searched.
  std::vector<SceneObject*> loose;
  for (SoundSource* s : root.getComponentsInChildren<SoundSource>(true)) {
    SceneObject& o = s->object();
    // A single component means the source is alone on its object. A button that carries its own
    // source, or an object with children, stays put, since moving it would take visible parts
    // along. Sources already under "Sound" are skipped.
    if (o.components().size() == 1 && o.childCount() == 0 && !under(&o, &sounds))
      loose.push_back(&o);
  }
  for (SceneObject* o : loose) o->setParent(&sounds);
}

TextLabel& text(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                const std::string& content, float fontSize, Color color = Color::white()) {
  TextLabel& l = ui::label(scene, parent, name, pos, size, content, fontSize, color);
  l.raycastTarget = false;
  return l;
}

// A switch: a button with its "On" and "Off" faces.
Button& switchButton(Scene& scene, SceneObject& parent, const std::string& name, float y,
                     const std::string& title, Ref<Image>& on, Ref<Image>& off) {
  // The title is a sibling of the button, not its child, and its name is the button's name plus
  // "Title"; addLobbySettings finds the fullscreen title by that name.
  text(scene, &parent, name + "Title", {-200, y}, {360, 70}, title, 44);
  Button& b = button(scene, &parent, name, {220, y}, {260, 90}, "", kPanel);
  // Both faces lie on the same spot and neither is hidden here; the owner of on and off has to
  // choose between them.
  on = &picture(scene, &b.object(), "On", {0, 0}, {220, 80}, "sprites/kit/toggle_on.svg");
  off = &picture(scene, &b.object(), "Off", {0, 0}, {220, 80}, "sprites/kit/toggle_off.svg");
  return b;
}

}  // namespace

void addMusicHolder(Scene& scene) {
  SceneObject& holder = scene.createObject("Music");
  SoundSource& music = holder.addComponent<SoundSource>();
  music.clip = clip(scene, "lobby_music");
  music.loop = true;
  music.volume = kMusicVolume;
  holder.addComponent<musicnotdestroy>().bgmusic = &music;
}

void addLobbySettings(Scene& scene, SceneObject& root) {
  SceneObject* sounds = root.findChild("Sound");
  if (!sounds) sounds = &scene.createObject("Sound", &root);
  // Covers just the effects that exist by now, so the lobby's sounds must be built before this
  // function is called.
  gatherEffects(root, *sounds);

  Image& panel = modal(scene, root, "SettingsPanel", {1100, 860});
  SceneObject& cover = *panel.object().parent();
  SceneObject& p = panel.object();
  // Built shown so that its switches apply on the lobby's first frame.
  cover.setShown(true);
  auto& settings = cover.addComponent<SettingsManager>();
  cover.addComponent<Panel>().panel = &cover;

  text(scene, &p, "Title", {0, 360}, {900, 80}, "Settings", 60, kGold);
  // The switches and the privacy button are handed to SettingsManager as buttons and get no press
  // handler here, unlike the terms button further down, which is connected by hand.
  settings.soundButton = &switchButton(scene, p, "SoundToggle", 260, "Sound", settings.soundImageOn,
                                       settings.soundImageOff);
  settings.musicButton = &switchButton(scene, p, "MusicToggle", 160, "Music", settings.musicImageOn,
                                       settings.musicImageOff);
  Button& fullscreen = switchButton(scene, p, "FullscreenToggle", 60, "Fullscreen",
                                    settings.fullscreenImageOn, settings.fullscreenImageOff);
  // The title goes with the switch, which is hidden where there is no window to switch.
  if (SceneObject* title = p.findChild("FullscreenToggleTitle")) {
    title->setParent(&fullscreen.object());
    // Keeps the title where it was after the change of parent: it stood at x = -200 and the switch
    // at 220, so relative to the switch it is -200 - 220 = -420.
    title->transform().setLocalPosition({-420, 0, 0});
  }
  settings.fullscreenButton = &fullscreen;
  settings.privacyPolicyButton =
      &button(scene, &p, "PrivacyButton", {-250, -50}, {440, 90}, "Privacy policy");
  Button& terms = button(scene, &p, "TermsButton", {250, -50}, {440, 90}, "Terms of use");
  terms.onPress.add([&settings] { settings.OpenTerms(); });

  Button& support =
      button(scene, &p, "SupportButton", {-250, -160}, {440, 90}, "Contact us", kPurple);
  auto& mail = support.object().addComponent<EmailButton>();
  mail.subject = "Lumora support";
  mail.body = "Hi,";
  support.onPress.add([&mail] { mail.OpenEmailClient(); });
  Button& erase = button(scene, &p, "DeleteAccountButton", {250, -160}, {440, 90},
                         "Delete my account", kOrange);
  auto& request = erase.object().addComponent<EmailButton>();
  // Subject and body stay at the defaults of EmailButton here, whereas the support button sets its
  // own.
  erase.onPress.add([&request] { request.OpenEmailClient(); });
  text(scene, &p, "DeleteNote", {0, -250}, {1000, 50},
       "Deleting your account sends us an e-mail; we answer within a few days.", 28);

  Button& close = button(scene, &p, "SettingsClose", {0, -340}, {300, 90}, "Close", kGreen);
  close.onPress.add([&cover] { cover.setShown(false); });

  // A root without this bar still gets the complete panel, but no button to open it.
  if (SceneObject* bar = root.findChild("MainUIScreen/TopBar")) {
    Button& open = button(scene, bar, "SettingsButton", {880, 0}, {120, 96}, "", kBlue);
    picture(scene, &open.object(), "Gear", {0, 0}, {80, 80}, "menus/gear.svg");
    open.onPress.add([&cover] { cover.setShown(true); });
  }
}

void addNoConnectionPanel(Scene& scene, SceneObject& root) {
  Image& panel = modal(scene, root, "NoConnection", {1000, 560});
  SceneObject& cover = *panel.object().parent();
  SceneObject& p = panel.object();
  text(scene, &p, "Title", {0, 190}, {900, 80}, "No connection", 60, kGold);
  text(scene, &p, "Text", {0, 60}, {900, 140},
       "Lumora cannot reach its server.\nCheck your connection and try again.", 36);
  // The checker sits outside the panel: it must run while the panel is hidden.
  auto& internet = scene.createObject("ConnectionCheck", &root).addComponent<Internet>();
  // Given the cover rather than the inner panel, so the backdrop comes and goes together with the
  // message.
  internet.GO = &cover;
  Button& retry = button(scene, &p, "Reconnect", {-200, -170}, {340, 96}, "Reconnect", kGreen);
  retry.onPress.add([&internet] { internet.Reconnect(); });
  Button& quit = button(scene, &p, "QuitGame", {200, -170}, {340, 96}, "Quit", kOrange);
  quit.onPress.add([&internet] { internet.QuitGame(); });
}

}  // namespace lumora
