/*
 * Builds the whole lobby: backgrounds, top bar, machine cards, game buttons, pickers, dialogs and
 * loading screens. LobbyManager is the centre: the builder stores pointers to widgets in it, and
 * most presses end in one of its methods. Helpers fill those pointers as they create the widgets,
 * so the manager, its sounds and the main screen must exist before the helpers run. Objects made
 * later draw over earlier ones, which fixes the order from backdrop through main screen and panels
 * to the loading screens and notices.
 */
#include "scenes/lobby_scene.h"

#include <fmt/format.h>

#include <string>

#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "lobby/cosmetic_selector.h"
#include "lobby/diamond_counter.h"
#include "lobby/diamond_to_coin_converter.h"
#include "lobby/lobby_manager.h"
#include "menus/scene_changers.h"
#include "missions/day_in_game_counter.h"
#include "missions/missions_panels.h"
#include "monetization/advert_managers.h"
#include "online/login_panel.h"
#include "scenes/build_table.h"
#include "scenes/game_parts.h"
#include "scenes/kit_scenes.h"
#include "scenes/memory_match_panel.h"
#include "scenes/menu_parts.h"
#include "wheel/wheel_panel.h"

namespace lumora {

using namespace game;

namespace {

// Prices and rates a new player meets in the first minutes.
constexpr int kVuruvPrice = 2000;
constexpr int kWaterPrice = 10000;
// Used for both the button's caption and the converter, so the price shown is the price taken.
constexpr int kExchangeDiamonds = 2;
constexpr int kExchangeCoins = 1000;
constexpr int kBackgroundCost = 2;
constexpr int kIconCost = 1;
// Number of backgrounds and of icons alike; each needs a picture numbered from 0 to 3.
constexpr int kCosmetics = 4;

// A label that ignores presses, so text laid over a button doesn't block it.
TextLabel& text(Scene& scene, SceneObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                const std::string& content, float fontSize, Color color = Color::white()) {
  TextLabel& l = ui::label(scene, parent, name, pos, size, content, fontSize, color);
  l.raycastTarget = false;
  return l;
}

// Creates the bar and, on the way, sets the fields of lobby, icons and counter that show level,
// coins, gems and the chosen icon.
void topBar(Scene& scene, SceneObject& main, LobbyManager& lobby, IconSelector& icons,
            DiamondCounter& counter) {
  SceneObject& bar =
      ui::panel(scene, &main, "TopBar", {0, 470}, {1920, 140}, Color::rgba8(10, 6, 30, 200))
          .object();
  Image& frame = ui::panel(scene, &bar, "Profile", {-860, 0}, {120, 120}, kGold);
  frame.raycastTarget = false;
  // All icons are stacked in the same frame. Their order must match the choices in the icon
  // picker, since both lists are filled by the same index.
  for (int i = 0; i < kCosmetics; ++i)
    icons.icons.emplace_back(picture(scene, &frame.object(), fmt::format("Icon{}", i), {0, 0},
                                     {108, 108}, fmt::format("sprites/lobby/icon_{}.svg", i))
                                 .object());

  lobby.leveltext = &text(scene, &bar, "LevelText", {-650, 24}, {260, 50}, "LEVEL 1", 36, kGold);
  Image& back = ui::panel(scene, &bar, "LevelBarBack", {-650, -26}, {260, 28},
                          Color::rgba8(0, 0, 0, 160), "sprites/lobby/bar.svg");
  back.raycastTarget = false;
  Image& fill =
      picture(scene, &back.object(), "LevelBar", {0, 0}, {260, 28}, "sprites/lobby/bar.svg");
  fill.color = Color::rgba8(120, 220, 120);
  // Drawn only as far as fillAmount says; it starts empty at 0.
  fill.type = ImageType::Filled;
  fill.fillAmount = 0;
  lobby.LevelBar = &fill;

  Image& coins =
      ui::panel(scene, &bar, "CoinBar", {-200, 0}, {460, 96}, Color::rgba8(0, 0, 0, 140));
  coins.raycastTarget = false;
  picture(scene, &coins.object(), "Coin", {-190, 0}, {80, 80}, "sprites/kit/coin.svg");
  lobby.coinstxt = &text(scene, &coins.object(), "CoinText", {30, 0}, {360, 80}, "0", 52, kGold);

  Image& gems =
      ui::panel(scene, &bar, "DiamondBar", {250, 0}, {300, 96}, Color::rgba8(0, 0, 0, 140));
  gems.raycastTarget = false;
  picture(scene, &gems.object(), "Diamond", {-110, 0}, {76, 76}, "sprites/kit/diamond.svg");
  counter._diamondText = &text(scene, &gems.object(), "DiamondText", {20, 0}, {180, 80}, "", 52,
                               Color::rgba8(160, 230, 255));
  TextLabel& plus = text(scene, &gems.object(), "PlusOne", {130, 40}, {80, 44}, "+1", 34, kGold);
  // Hidden from the start; once something shows it, HideAfter is set to take it away after 2.5
  // seconds.
  plus.object().setShown(false);
  plus.object().addComponent<HideAfter>().seconds = 2.5f;
  lobby.plusOne = &plus.object();

  Button& exchange =
      button(scene, &bar, "Exchange", {620, 0}, {380, 96},
             fmt::format("{} gems → {}", kExchangeDiamonds, kExchangeCoins), kPurple);
  // Sits on the button's own object; no press handler is added in this function.
  auto& converter = exchange.object().addComponent<DiamondToCoinConverter>();
  converter.diamondCost = kExchangeDiamonds;
  converter.coinReward = kExchangeCoins;
  converter.conversionSound = &sound(scene, &exchange.object(), "ExchangeSound", "coin");
  // Coins thrown out of the exchange; the burst lives while the effect is shown.
  SceneObject& burst = ui::rect(scene, &exchange.object(), "ExchangeBurst", {0, 0}, {10, 10});
  burstEmitter(burst, "sprites/kit/coin.svg", 54);
  // The burst belongs to the showing of this object, so the converter only has to show it;
  // particleDuration below gives it 1.5.
  burst.addComponent<BurstOnShow>().count = 36;
  converter.conversionParticles = &burst;
  converter.particleDuration = 1.5f;
}

// Describes one machine card. A lock of 2 or 3 also selects which of the manager's lock fields and
// unlock methods is used; price matters only with a lock.
struct Card {
  const char* name;
  const char* title;
  const char* picture;
  int scene;
  int lock;  // 0: always open
  int price;
  // Lets the table name the loading method for each machine, so one press handler serves all
  // cards.
  void (LobbyManager::*load)(int);
};

// Builds a card, with a badge if its scene isn't in the build table and a cover if it has a lock.
// The card must be complete before the call, but it needn't outlive it, as the handlers copy what
// they use.
void machineCard(Scene& scene, SceneObject& row, LobbyManager& lobby, const Card& card, float x) {
  Image& image =
      ui::panel(scene, &row, card.name, {x, 0}, {340, 256}, Color::white(), card.picture);
  Button& press = image.object().addComponent<Button>();
  text(scene, &image.object(), "Title", {0, -160}, {340, 56}, card.title, 36);
  // Decides only the badge; a press asks the manager again before loading.
  const bool built = scene.engine().buildTable().find(card.scene) != nullptr;
  if (!built) {
    Image& badge = ui::panel(scene, &image.object(), "ComingSoonBadge", {0, 96}, {250, 48},
                             Color::rgba8(0, 0, 0, 170));
    badge.raycastTarget = false;
    text(scene, &badge.object(), "Text", {0, 0}, {250, 48}, "Coming soon", 30, kGold);
  }

  // Stays empty for a card without a lock, and the press handler takes that as open.
  Ref<SceneObject> lock;
  if (card.lock) {
    SceneObject& cover =
        ui::panel(scene, &image.object(), "Lock", {0, 0}, {340, 256}, Color::rgba8(0, 0, 0, 170))
            .object();
    picture(scene, &cover, "LockImage", {0, 50}, {70, 82}, "sprites/lobby/lock.svg");
    // Lock 2 asks for level 5, any other lock for level 10.
    text(scene, &cover, "Needs", {0, -10}, {320, 40},
         fmt::format("LEVEL {} or", card.lock == 2 ? 5 : 10), 30);
    // The price is formatted by the engine's culture, so the grouping of 2000 follows its
    // settings.
    Button& unlock = button(scene, &cover, fmt::format("Unlock{}", card.lock), {0, -76}, {280, 70},
                            scene.engine().culture().format(card.price, "N0") + " coins", kGreen);
    const int price = card.price;
    if (card.lock == 2)
      unlock.onPress.add([&lobby, price] { lobby.Slot2Unlock(price); });
    else
      unlock.onPress.add([&lobby, price] { lobby.Slot3Unlock(price); });
    // The same cover goes to the manager and to the press handler, so hiding it through the
    // manager's field also opens the card.
    lock = &cover;
    (card.lock == 2 ? lobby.lock2 : lobby.lock3) = lock;
  }
  const int index = card.scene;
  auto load = card.load;
  // The checks run in this order: a shown lock swallows the press, then an unbuilt scene brings up
  // the notice, and only then is the scene loaded. A locked machine that isn't built therefore
  // shows no notice.
  press.onPress.add([&lobby, lock, index, load] {
    if (lock && lock->shownSelf()) return;  // the lock's own button buys it
    if (!lobby.sceneBuilt(index)) {
      lobby.showComingSoon();
      return;
    }
    (lobby.*load)(index);
  });
}

// Smaller cards of the scenes beyond the machines.
void sceneButton(Scene& scene, SceneObject& row, LobbyManager& lobby, const char* name,
                 const char* title, int index, float x, Color color) {
  // A button for a scene without lock or price; it loads through its own component but asks the
  // manager first whether the scene exists.
  Button& b = button(scene, &row, name, {x, 0}, {250, 84}, title, color);
  auto& go = b.object().addComponent<LoadSceneScript>();
  // Copied now, so the manager's ButtonSound has to be set before this function is called.
  go.btnsound = lobby.ButtonSound;
  b.onPress.add([&lobby, &go, index] {
    if (lobby.sceneBuilt(index))
      go.loadScene(index);
    else
      lobby.showComingSoon();
  });
}

// Builds one picker for backgrounds or icons. It fills three parallel lists in the selector, so
// choice, lock picture and unlock button with the same index belong to the same item.
void pickerPanel(Scene& scene, SceneObject& root, CosmeticSelector& selector, const char* panelName,
                 const char* title, const char* itemName, const char* sprite, Vec2 thumb,
                 int cost) {
  Image& panel = modal(scene, root, panelName, {1500, 720});
  SceneObject& p = panel.object();
  text(scene, &p, "Title", {0, 290}, {1200, 80}, title, 56, kGold);
  for (int i = 0; i < kCosmetics; ++i) {
    // Centres at -540, -180, 180 and 540, which is symmetrical for exactly four items.
    const float x = -540 + i * 360.0f;
    // Larger than the picture by 20 across and 90 down, to leave room for the caption: a thumb of
    // 288 by 162 gives a button of 308 by 252.
    Button& choose = button(scene, &p, fmt::format("{}Choice{}", itemName, i), {x, 40},
                            {thumb.x + 20, thumb.y + 90}, "Choose", Color::white());
    if (SceneObject* l = choose.object().findChild("Label")) {
      // Ties the caption to the bottom edge across the full width, so it stays below the thumb,
      // which is raised by 30.
      l->getComponent<UiRect>()->setAnchors({0, 0}, {1, 0});
      l->getComponent<UiRect>()->size = {0, 70};
      l->transform().setLocalPosition({0, 40, 0});
      l->getComponent<TextLabel>()->color = Color::rgba8(30, 20, 66);
      l->getComponent<TextLabel>()->fontSize = 32;
    }
    // The pattern arrives as a parameter, and fmt checks only constant patterns at compile time,
    // hence runtime. For i = 2 the icon pattern gives sprites/lobby/icon_2.svg.
    picture(scene, &choose.object(), "Thumb", {0, 30}, thumb, fmt::format(fmt::runtime(sprite), i));
    selector.selectionButtons.emplace_back(choose);
    Image& lock = ui::panel(scene, &choose.object(), "Lock", {0, 0}, {thumb.x + 20, thumb.y + 90},
                            Color::rgba8(0, 0, 0, 170));
    // The lock covers the button but lets presses through, so a press on a locked item still
    // reaches the Choose button and has to be judged there.
    lock.raycastTarget = false;
    picture(scene, &lock.object(), "LockImage", {0, 30}, {70, 82}, "sprites/lobby/lock.svg");
    selector.lockImages.emplace_back(lock);
    // A cost of 1 reads "1 gem", any other cost "gems".
    Button& unlock = button(scene, &p, fmt::format("{}Unlock{}", itemName, i), {x, -210}, {310, 70},
                            fmt::format("Unlock: {} gem{}", cost, cost == 1 ? "" : "s"), kGreen);
    // Wrapped in a string to compare the text, not the pointers. Backgrounds don't get this
    // component.
    if (std::string(itemName) == "Icon") unlock.object().addComponent<IconUnlockButton>();
    selector.unlockButtons.emplace_back(unlock);
  }
  selector.unlockCost = cost;
  Button& close =
      button(scene, &p, fmt::format("{}Close", itemName), {0, -305}, {260, 70}, "Close");
  // Closing hides the panel's parent, not the panel, so opening it again means showing that same
  // parent.
  SceneObject* cover = p.parent();
  close.onPress.add([cover] { cover->setShown(false); });
}

// Returns a full-screen picture that stays hidden until it is shown by whoever holds the pointer.
SceneObject& loadingScreen(Scene& scene, SceneObject& root, const char* name, const char* title,
                           const char* sprite) {
  Image& screen = ui::panel(scene, &root, name, {0, 0}, {1920, 1080}, Color::white(),
                            "sprites/lobby/background_3.svg");
  // The size above is only a start; stretching makes the screen fill its parent at any aspect
  // ratio.
  screen.object().getComponent<UiRect>()->stretch();
  picture(scene, &screen.object(), "Machine", {0, 120}, {640, 480}, sprite);
  text(scene, &screen.object(), "Title", {0, -200}, {1200, 90}, fmt::format("Loading {}…", title),
       60, kGold);
  screen.object().setShown(false);
  return screen.object();
}

}  // namespace

// Runs top to bottom in drawing order. Several steps depend on earlier ones: the top bar needs the
// manager and counter, the buttons copy the click sound, the reward panel takes the welcome cover,
// and the loading bar watches screens that must already be assigned.
void buildLobbyScene(Scene& scene) {
  addAdvertManagers(scene);
  SceneObject& root = ui::fill(scene, nullptr, "Canvas");
  SceneObject& cosmetics = scene.createObject("Cosmetics", &root);
  auto& backgrounds = cosmetics.addComponent<BackgroundSelector>();
  auto& icons = cosmetics.addComponent<IconSelector>();
  SceneObject& backdrop = ui::fill(scene, &root, "Backgrounds");
  // All four backgrounds are created full size on top of each other, in the index order the picker
  // uses.
  for (int i = 0; i < kCosmetics; ++i) {
    Image& bg = picture(scene, &backdrop, fmt::format("Background{}", i), {0, 0}, {1920, 1080},
                        fmt::format("sprites/lobby/background_{}.svg", i));
    bg.object().getComponent<UiRect>()->stretch();
    backgrounds.backgrounds.emplace_back(bg.object());
  }

  addMusicHolder(scene);
  SceneObject& audio = scene.createObject("Sound", &root);
  // Created ahead of the top bar, which gives it the label it writes to.
  auto& counter = scene.createObject("DiamondCounter", &root).addComponent<DiamondCounter>();

  SceneObject& main = ui::fill(scene, &root, "MainUIScreen");
  // The lobby's controls keep clear of the top banner.
  main.addComponent<SafeArea>();
  // On the root and not on the main screen, so hiding the main screen leaves the manager in place.
  auto& lobby = root.addComponent<LobbyManager>();
  lobby.coinsound = &sound(scene, &audio, "CoinSound", "coin");
  lobby.ButtonSound = &sound(scene, &audio, "ButtonSound", "click");
  lobby.purchasedsound = &sound(scene, &audio, "PurchasedSound", "unlock");
  lobby.MainUIScreen = &main;
  topBar(scene, main, lobby, icons, counter);

  text(scene, &main, "Heading", {0, 330}, {1200, 80}, "Choose a <color=yellow>machine</color>", 56);
  SceneObject& cards = ui::rect(scene, &main, "Machines", {0, 120}, {1900, 330});
  // Each lock number may appear on one card only: a second card with lock 2 would replace the
  // first one's cover in the manager.
  const Card machines[] = {
      {"BellNZurudud", "Bell & Zurudud", "sprites/lobby/machine_bell.svg", kBellSceneIndex, 0, 0,
       &LobbyManager::LoadScenes},
      {"Vuruv", "Vuruv", "sprites/lobby/machine_vuruv.svg", kVuruvSceneIndex, 2, kVuruvPrice,
       &LobbyManager::LoadScenesGame3},
      {"Water", "Water", "sprites/lobby/machine_water.svg", kWaterSceneIndex, 3, kWaterPrice,
       &LobbyManager::LoadScenesWater},
      {"Zombie", "Zombie", "sprites/lobby/machine_zombie.svg", kZombieSceneIndex, 0, 0,
       &LobbyManager::LoadScenesGame4},
      {"Monkey", "Monkey", "sprites/lobby/machine_monkey.svg", kMonkeySceneIndex, 0, 0,
       &LobbyManager::LoadScenes},
  };
  // Five cards 340 wide at steps of 370, from -740 to 740, leave gaps of 30 and centre the row on
  // 0.
  float x = -740;
  for (const Card& card : machines) {
    machineCard(scene, cards, lobby, card, x);
    x += 370;
  }

  SceneObject& more = ui::rect(scene, &main, "MoreGames", {0, -170}, {1900, 100});
  sceneButton(scene, more, lobby, "Balloon", "Balloon Pop", kBalloonSceneIndex, -810, kOrange);
  sceneButton(scene, more, lobby, "Runner", "Runner", kRunnerSceneIndex, -540, kOrange);
  sceneButton(scene, more, lobby, "ClassicMenu", "Classic", kMenuSceneIndex, -270, kOrange);
  Button& memory = button(scene, &more, "MemoryButton", {0, 0}, {250, 84}, "Memory", kOrange);
  Button& leaderboard =
      button(scene, &more, "Leaderboard", {270, 0}, {250, 84}, "Leaders", kOrange);
  // The leaderboard update is requested before the scene changes, while this lobby is still
  // loaded, and also when the board isn't built.
  leaderboard.onPress.add([&lobby] {
    lobby.UpdateLeaderboard();
    if (lobby.sceneBuilt(kLeaderboardSceneIndex))
      lobby.engine().loadScene(kLeaderboardSceneIndex);
    else
      lobby.showComingSoon();
  });
  sceneButton(scene, more, lobby, "Shop", "Shop", kShopSceneIndex, 540, kGreen);
  Button& kit = button(scene, &more, "KitSlots", {810, 0}, {250, 84}, "Kit Slots", kPurple);
  auto& toKit = kit.object().addComponent<LoadScene>();
  kit.onPress.add([&toKit] { toKit.LoadNewScene(kKitIntroIndex); });

  SceneObject& bottom = ui::rect(scene, &main, "BottomBar", {0, -400}, {1900, 140});
  Button& town = button(scene, &bottom, "TownButton", {-700, 0}, {340, 96}, "Town", kGreen);
  auto& toTown = town.object().addComponent<LoadSceneScript>();
  toTown.btnsound = lobby.ButtonSound;
  town.onPress.add([&toTown] { toTown.loadScene(kTownSceneIndex); });
  Button& pickBackground =
      button(scene, &bottom, "BackgroundsButton", {-330, 0}, {360, 96}, "Backgrounds");
  Button& pickIcon = button(scene, &bottom, "IconsButton", {20, 0}, {300, 96}, "Icons");
  Button& video =
      button(scene, &bottom, "VideoButton", {370, 0}, {360, 96}, "Watch video", kOrange);
  // Both video buttons ask for a video in the same way; only this one calls bttnfalse afterwards.
  video.onPress.add([&lobby] {
    lobby.videoBttnPress();
    lobby.bttnfalse();
  });
  lobby.VidepAdbttn = &video.object();
  Button& reward =
      button(scene, &bottom, "RewardButton", {740, 0}, {340, 96}, "Bonus video", kGold);
  if (SceneObject* l = reward.object().findChild("Label"))
    l->getComponent<TextLabel>()->color = Color::rgba8(60, 30, 0);
  reward.onPress.add([&lobby] { lobby.videoBttnPress(); });
  reward.object().addComponent<Pulse>();
  // Starts hidden; the manager holds it as rewardBttn and can show it.
  reward.object().setShown(false);
  lobby.rewardBttn = &reward.object();

  // Panels over the main screen, in drawing order.
  pickerPanel(scene, root, backgrounds, "BackgroundPanel", "Backgrounds", "Background",
              "sprites/lobby/background_{}.svg", {288, 162}, kBackgroundCost);
  pickerPanel(scene, root, icons, "IconPanel", "Icons", "Icon", "sprites/lobby/icon_{}.svg",
              {160, 160}, kIconCost);
  // The panel comes first because the button is bound to it. The button itself belongs to the main
  // screen and disappears with it.
  Tessaly::FortuneWheel& wheel = Tessaly::buildWheelPanel(scene, root);
  Button& wheelButton =
      button(scene, &main, "WheelButton", {790, 330}, {300, 90}, "Lucky Wheel", kOrange);
  Tessaly::bindWheelButton(scene, wheelButton, wheel);
  lobby.WheelObj = &wheelButton.object();
  // Looked up by the names given to pickerPanel above. The handlers use the results without a
  // test, so renaming one side alone would leave a null pointer to be used on the next press.
  SceneObject* backgroundPanel = root.findChild("BackgroundPanel");
  SceneObject* iconPanel = root.findChild("IconPanel");
  pickBackground.onPress.add([backgroundPanel] { backgroundPanel->setShown(true); });
  pickIcon.onPress.add([iconPanel] { iconPanel->setShown(true); });

  Image& welcome = modal(scene, root, "WelcomePanel", {1100, 620});
  text(scene, &welcome.object(), "Title", {0, 220}, {1000, 90},
       "Welcome to <color=yellow>Lumora</color>!", 64);
  text(scene, &welcome.object(), "Text", {0, 30}, {960, 240},
       "Spin the machines, rise in level and open new ones.\nBuild a town that earns coins "
       "while you play,\nand spend gems on backgrounds and icons.",
       36);
  Button& start =
      button(scene, &welcome.object(), "WelcomeClose", {0, -210}, {360, 100}, "Let's play", kGreen);
  SceneObject* welcomeCover = welcome.object().parent();
  // Closing the welcome also shows the main screen, so it appears even if it was hidden behind the
  // dialog.
  start.onPress.add([welcomeCover, &lobby] {
    welcomeCover->setShown(false);
    if (lobby.MainUIScreen) lobby.MainUIScreen->setShown(true);
  });
  lobby.welcomeScreen = welcomeCover;

  // The general screen, without a machine's name; the three below each name their own.
  lobby.LoadingScreen2 = &loadingScreen(scene, root, "LoadingScreen2", "your machine",
                                        "sprites/lobby/machine_bell.svg");
  lobby.Loadingscreen =
      &loadingScreen(scene, root, "Loadingscreen", "Water", "sprites/lobby/machine_water.svg");
  lobby.Loadingscreen3 =
      &loadingScreen(scene, root, "Loadingscreen3", "Vuruv", "sprites/lobby/machine_vuruv.svg");
  lobby.Loadingscreen4 =
      &loadingScreen(scene, root, "Loadingscreen4", "Zombie", "sprites/lobby/machine_zombie.svg");
  // Created after the four loading screens so that it draws over whichever is shown, and kept
  // outside them because they share it.
  Image& barBack = ui::panel(scene, &root, "LoadingBarBack", {0, -330}, {900, 44},
                             Color::rgba8(0, 0, 0, 170), "sprites/lobby/bar.svg");
  barBack.raycastTarget = false;
  Image& bar =
      picture(scene, &barBack.object(), "LoadingBar", {0, 0}, {900, 44}, "sprites/lobby/bar.svg");
  bar.color = kGold;
  bar.type = ImageType::Filled;
  bar.fillAmount = 0;
  lobby.loadingBar = &bar;
  barBack.object().setShown(false);
  // Ties the bar's visibility to the screens, so code that shows a loading screen needn't handle
  // the bar as well.
  auto& follow = root.addComponent<ShownWithAny>();
  follow.target = &barBack.object();
  // Reads the manager's four fields, so it has to stay below their assignments.
  for (SceneObject* s : {lobby.LoadingScreen2.get(), lobby.Loadingscreen.get(),
                         lobby.Loadingscreen3.get(), lobby.Loadingscreen4.get()})
    follow.watched.emplace_back(*s);

  // Before the account and memory panels, which open over it.
  SceneObject& daily = ui::rect(scene, &main, "DailyRow", {0, -285}, {1900, 80});

  // The account corner sits under the top bar, left of the heading.
  buildLoginPanel(main, {-640, 325});

  // The memory match opens over the lobby and closes back to it.
  addMemoryMatchPanel(scene, &main);
  // The panel is fetched by name right after it is added and used at once for the close button, so
  // the name has to match.
  SceneObject* memoryPanel = main.findChild("MemoryMatchPanel");
  Button& memoryClose = button(scene, memoryPanel, "MemoryClose", {640, 420}, {160, 70}, "Close");
  memoryClose.onPress.add([memoryPanel] { memoryPanel->setShown(false); });
  // Hidden once its close button is attached; from then on the Memory button and that button
  // switch it.
  memoryPanel->setShown(false);
  memory.onPress.add([memoryPanel] { memoryPanel->setShown(true); });

  MissionsPanel missions = buildMissionsPanel(scene, root);
  // Takes the main screen and the welcome cover, so it can't move above the welcome dialog.
  RewardPanel track = buildRewardPanel(scene, root, &main, welcomeCover);
  StatisticsPanel stats = buildStatisticsPanel(scene, root);
  buildClockCheckPanel(scene, root);
  // The handler copies the panel pointer, because the struct that holds it is local to this
  // function. The two buttons after it do the same.
  button(scene, &daily, "MissionsButton", {-320, 0}, {300, 76}, "Missions", kPurple)
      .onPress.add([p = missions.panel] { p->setShown(true); });
  button(scene, &daily, "DailyRewardButton", {0, 0}, {300, 76}, "Daily reward", kPurple)
      .onPress.add([p = track.panel] { p->setShown(true); });
  button(scene, &daily, "StatisticsButton", {320, 0}, {300, 76}, "Statistics", kPurple)
      .onPress.add([p = stats.panel, c = stats.counter] {
        // Refreshed before it is shown, so the panel doesn't open with old figures.
        c->UpdateUI();
        p->setShown(true);
      });

  // Drawn over the main screen and all panels built so far, since a press on several of the
  // lobby's buttons can bring it up.
  Image& soon =
      ui::panel(scene, &root, "ComingSoon", {0, 0}, {700, 200}, kPanel, "sprites/kit/panel.svg");
  text(scene, &soon.object(), "Text", {0, 20}, {660, 90}, "Coming soon", 64, kGold);
  text(scene, &soon.object(), "More", {0, -50}, {660, 50}, "This part of the game opens later.",
       30);
  soon.object().setShown(false);
  lobby.comingSoon = &soon.object();
  // The settings and the connection notice come last, which puts them above everything else in the
  // lobby.
  addLobbySettings(scene, root);
  addNoConnectionPanel(scene, root);
}

}  // namespace lumora
