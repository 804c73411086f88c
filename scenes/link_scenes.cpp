/*
 * Builds the two screens that links lead to: a promotion and a page naming a level. Both start
 * from a shared root that carries a BackToLobby component, and each of their buttons, Play
 * included, calls that component to return to the lobby. The level comes from the stored
 * preferences and is cleaned and shortened before it is shown.
 */
#include "scenes/link_scenes.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "menus/scene_changers.h"
#include "scenes/build_table.h"
#include "scenes/game_parts.h"

namespace lumora {

using namespace game;

namespace {

// The level is only read under this key here, so whoever stores it must use the same one.
constexpr const char* kLevelKey = "LoadLevel";
// What a link may name as a level is outside text: shown shortened.
constexpr std::size_t kMaxLevelShown = 24;

// Puts BackToLobby on the root, which the other functions fetch and dereference without a test; a
// root made any other way would break them.
SceneObject& linkRoot(Scene& scene, const char* background) {
  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  root.addComponent<Image>().sprite = background;
  auto& back = root.addComponent<BackToLobby>();
  back.lobbySceneName = kLobbySceneName;
  back.lobbySceneIndex = kLobbySceneIndex;
  return root;
}

void backButton(Scene& scene, SceneObject& root, Vec2 pos) {
  BackToLobby& back = *root.getComponent<BackToLobby>();
  Button& b = button(scene, &root, "BackToLobby", pos, {500, 110}, "Back to the lobby");
  b.onPress.add([&back] { back.GoToLobby(); });
}

std::string shownLevel(const std::string& level) {
  std::string out;
  // Control characters become question marks, so a line break between A and B shows as "A?B". The
  // unsigned type keeps bytes from 0x80 up from comparing as negative and being replaced too.
  for (unsigned char c : level) out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  // A text of 24 bytes passes whole; one of 25 is cut to 24 and gets an ellipsis.
  return out.size() > kMaxLevelShown ? out.substr(0, kMaxLevelShown) + "…" : out;
}

}  // namespace

void buildPromoScreen(Scene& scene) {
  SceneObject& root = linkRoot(scene, "sprites/lobby/background_2.svg");
  Image& box = ui::panel(scene, &root, "PromoPanel", {0, 40}, {1100, 700}, kPanel);
  TextLabel& title = ui::label(scene, &box.object(), "PromoTitle", {0, 250}, {1000, 110},
                               "Weekend Bonus!", 84, kGold);
  title.bold = true;
  picture(scene, &box.object(), "PromoCoin", {0, 70}, {220, 220}, "sprites/coin.svg");
  ui::label(scene, &box.object(), "PromoText", {0, -110}, {1000, 140},
            "Spin the fortune wheel every hour this weekend\nand play any machine for "
            "<color=yellow>double coins</color>.",
            40);
  Button& play =
      button(scene, &box.object(), "PromoPlay", {0, -260}, {420, 110}, "Play now", kGreen);
  BackToLobby& back = *root.getComponent<BackToLobby>();
  play.onPress.add([&back] { back.GoToLobby(); });
  backButton(scene, root, {0, -440});
}

void buildGameScene(Scene& scene) {
  SceneObject& root = linkRoot(scene, "sprites/lobby/background_1.svg");
  const std::string level = scene.engine().prefs().getString(kLevelKey, "");
  Image& box = ui::panel(scene, &root, "LevelPanel", {0, 40}, {1000, 600}, kPanel);
  // Without a stored level the title falls back to a general wording.
  TextLabel& title = ui::label(
      scene, &box.object(), "LevelTitle", {0, 190}, {900, 110},
      level.empty() ? std::string("Your next level") : fmt::format("Level {}", shownLevel(level)),
      84, kGold);
  title.bold = true;
  // The level is outside text, so tags in it are shown as typed instead of styling the title.
  title.richText = false;
  ui::label(scene, &box.object(), "LevelText", {0, 20}, {900, 140},
            "A friend sent you this level.\nPlay the machines of the lobby to reach it.", 40);
  Button& play = button(scene, &box.object(), "LevelPlay", {0, -190}, {420, 110}, "Play", kGreen);
  BackToLobby& back = *root.getComponent<BackToLobby>();
  play.onPress.add([&back] { back.GoToLobby(); });
  backButton(scene, root, {0, -420});
}

}  // namespace lumora
