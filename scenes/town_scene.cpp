/*
 * Builds the town scene, where buildings are bought and earn coins by the second. It makes the
 * pictures, texts, sounds and buttons and stores pointers to them in the TownManager on the canvas
 * root, and the buttons call back into that manager. The building number ties it all together: the
 * table here, the manager's arrays and its prices share one index.
 */
#include "scenes/town_scene.h"

#include <fmt/format.h>

#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "lobby/town_manager.h"
#include "menus/scene_changers.h"
#include "monetization/advert_managers.h"
#include "scenes/game_parts.h"

namespace lumora {

using namespace game;

namespace {

// A row's place in kBuildings is its building number, so rows can't be reordered without the
// manager's prices and the numbered pictures. If TownManager::kBuildings grew without a new row,
// the added entry would be zeroed, with a null name.
struct Building {
  const char* name;
  float rate;  // coins per second
};

// The first building is free and pays at once, so a new player sees the
// town work within a minute; the later ones are long-term goals.
constexpr Building kBuildings[TownManager::kBuildings] = {
    {"Farm", 20}, {"Market", 400}, {"Bank", 1500}, {"Tower", 5000}};

TextLabel& text(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                const std::string& content, float fontSize, Color color = Color::white()) {
  TextLabel& l = ui::label(scene, parent, name, pos, size, content, fontSize, color);
  l.raycastTarget = false;
  return l;
}

std::string price(int coins) {
  return coins == 0 ? std::string("Free")
                    : TownManager::FormatCoins(static_cast<float>(coins)) + " coins";
}

}  // namespace

void buildTownScene(Scene& scene) {
  addAdvertManagers(scene);
  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  root.addComponent<Image>().sprite = "sprites/town/background.svg";
  root.addComponent<SafeArea>();
  auto& town = root.addComponent<TownManager>();
  SceneObject& audio = scene.createObject("TownAudio", &root);
  town.buildsound = &sound(scene, &audio, "BuildSound", "build");
  town.bttnsound = &sound(scene, &audio, "ButtonSound", "click");
  town.collectcoinssound = &sound(scene, &audio, "CollectSound", "coin");

  SceneObject& bar =
      ui::panel(scene, &root, "TopBar", {0, 470}, {1920, 140}, Color::rgba8(10, 6, 30, 170))
          .object();
  text(scene, &bar, "Title", {-700, 0}, {420, 90}, "My Town", 60, kGold);
  Image& coins =
      ui::panel(scene, &bar, "CoinBar", {-120, 0}, {400, 96}, Color::rgba8(0, 0, 0, 140));
  coins.raycastTarget = false;
  picture(scene, &coins.object(), "Coin", {-160, 0}, {80, 80}, "sprites/kit/coin.svg");
  town.coinstxt = &text(scene, &coins.object(), "CoinText", {30, 0}, {300, 80}, "", 52, kGold);
  town.totalCoinsPerSecondText =
      &text(scene, &bar, "TotalPerSecond", {310, 0}, {360, 80}, "0 / sec", 48);
  Button& back = button(scene, &bar, "LobbyButton", {760, 0}, {280, 96}, "Lobby");
  auto& home = back.object().addComponent<BackToLobby>();
  // Copies the pointer stored in town above, so the sounds have to be set before this button is
  // made.
  home.buttonSound = town.bttnsound;
  back.onPress.add([&home] { home.GoToLobby(); });

  for (int i = 0; i < TownManager::kBuildings; ++i) {
    // The centres are -630, -210, 210 and 630: four plots 360 wide with gaps of 60, centred on the
    // screen. Another number of buildings needs other numbers.
    const float x = -630 + i * 420.0f;
    SceneObject& plot = ui::rect(scene, &root, fmt::format("Plot{}", i), {x, 0}, {360, 360});
    picture(scene, &plot, "Lot", {0, -40}, {320, 320}, "sprites/town/plot.svg");
    Image& shop = picture(scene, &plot, fmt::format("Shop{}", i), {0, -20}, {340, 340},
                          fmt::format("sprites/town/building_{}.svg", i));
    town.Shops[i] = &shop.object();
    text(scene, &shop.object(), "Name", {0, -190}, {340, 50}, kBuildings[i].name, 36);
    // The build effect: sparkles thrown up from the plot.
    SceneObject& vfx = ui::rect(scene, &plot, fmt::format("VFX{}", i), {0, -40}, {10, 10});
    ParticleEmitter& sparks = burstEmitter(vfx, "sprites/town/sparkle.svg", 60);
    sparks.direction = 90;
    sparks.spread = 120;
    sparks.endColor = Color{1, 1, 1, 0};
    vfx.addComponent<BurstOnShow>().count = 28;
    vfx.setShown(false);
    vfx.addComponent<HideAfter>().seconds = 1.4f;
    town.VFX[i] = &vfx;
    town.coinsPerSecondTexts[i] =
        &text(scene, &plot, fmt::format("Rate{}", i), {0, 190}, {300, 60}, "", 48, kGold);
    // The offer text below reads its rate from the same table, so the promise and the manager's
    // rate agree.
    town.coinGenerationRates[i] = kBuildings[i].rate;
  }

  // Runs once more than there are buildings; the extra panel holds the closing message. All of
  // them lie on the same spot and start hidden, so no more than one should be shown at a time.
  for (int i = 0; i <= TownManager::kBuildings; ++i) {
    Image& panel = ui::panel(scene, &root, fmt::format("Panel{}", i), {0, -370}, {1100, 190},
                             kPanel, "sprites/kit/panel.svg");
    if (i < TownManager::kBuildings) {
      text(scene, &panel.object(), "Offer", {-200, 30}, {640, 70},
           fmt::format("Build the {}", kBuildings[i].name), 48, kGold);
      text(scene, &panel.object(), "Rate", {-200, -40}, {640, 56},
           fmt::format("+{} coins every second", kBuildings[i].rate), 34);
      Button& buy = button(scene, &panel.object(), fmt::format("Buy{}", i), {330, 0}, {360, 110},
                           price(TownManager::kPrices[i]), kGreen);
      // The number is copied, because the press comes long after the loop has ended.
      buy.onPress.add([&town, i] { town.Purchase(i); });
    } else {
      text(scene, &panel.object(), "Text", {0, 20}, {1040, 70}, "Your town is working for you", 48,
           kGold);
      text(scene, &panel.object(), "More", {0, -45}, {1040, 56},
           "Come back with more coins to build the next one.", 34);
    }
    panel.object().setShown(false);
    town.panels[i] = &panel.object();
  }

  Image& away = modal(scene, root, "AwayPanel", {900, 520});
  text(scene, &away.object(), "Title", {0, 170}, {800, 80}, "While you were away", 56, kGold);
  text(scene, &away.object(), "Text", {0, 80}, {800, 60}, "your town earned", 38);
  picture(scene, &away.object(), "Coin", {-170, -20}, {100, 100}, "sprites/kit/coin.svg");
  town.awayCoinsText =
      &text(scene, &away.object(), "AwayCoinsText", {60, -20}, {400, 100}, "", 72, kGold);
  town.collectButton =
      &button(scene, &away.object(), "CollectButton", {0, -170}, {340, 100}, "Collect", kGreen);
  // modal() returns the inner panel; the manager gets its parent, so what lies around the panel is
  // shown and hidden with it.
  town.awayPanel = away.object().parent();

  // Collecting showers the screen with coins.
  SceneObject& shower = ui::rect(scene, &root, "CoinShower", {0, 560}, {1800, 10});
  ParticleEmitter& rain = burstEmitter(shower, "sprites/kit/coin.svg", 60);
  rain.emitArea = {1800, 20};
  rain.direction = -90;
  rain.spread = 30;
  rain.speedMin = 150;
  rain.speedMax = 450;
  rain.gravity = {0, -700};
  // Long enough to cross the screen: even at the slowest speed a coin falling straight covers 150
  // * 2.2 + 350 * 2.2 * 2.2, about 2000 units, against a height of 1080.
  rain.lifetime = 2.2f;
  // Equal scales and an opaque end colour keep the coins from shrinking or fading as they fall.
  rain.startScale = rain.endScale = 1;
  rain.endColor = Color::white();
  shower.addComponent<BurstOnShow>().count = 60;
  shower.setShown(false);
  // Longer than the coins' life of 2.2 s, so the last ones aren't cut off.
  shower.addComponent<HideAfter>().seconds = 2.4f;
  town.collectButton->onPress.add([&shower] { shower.setShown(true); });
}

}  // namespace lumora
