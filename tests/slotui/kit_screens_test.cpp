/*
 * Runs the kit's message box, shop, options, lobby and intro in a small scene put together by
 * hand, and checks their texts, answers and effect on gold, settings and the active scene. The
 * fixture's build step wires the dialogs to plain panels, labels and toggles each time the "Lobby"
 * scene is loaded, and adds a lobby or an intro according to two flags. A test therefore sets the
 * flags and stored preferences first, then calls start(), then works the dialogs through their
 * static instances. Gold, volumes and uiState are static and shared by all tests, so they must be
 * put back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/ui_builder.h"
#include "engine/ui/ui_system.h"
#include "slot/kiro_audio_manager.h"
#include "slot/kiro_setting.h"
#include "slot/kiro_util.h"
#include "slotui/scene_lobby.h"
#include "slotui/scene_slot_game.h"
#include "slotui/uisg_message.h"
#include "slotui/uisg_option.h"
#include "slotui/uisg_shop.h"

namespace Kiro {
namespace {

using namespace lumora;

// The kit's services and dialogs in one scene, and the kit lobby on top
// when a test asks for it.
class KitScreensTest : public ::testing::Test {
 protected:
  KitScreensTest() : engine(options()), logs(engine.log()) {
    engine.addSystem(std::make_unique<UiSystem>(engine));
    // The builder runs at each load and reads the flags then, not when it is registered here. The
    // other two scenes stay empty: the tests look at nothing but their names.
    engine.buildTable().add(21, "Lobby", [this](Scene& s) { build(s); });
    engine.buildTable().add(22, "SlotGame", [](Scene&) {});
    engine.buildTable().add(23, "scene", [](Scene&) {});
  }
  // uiState outlives the engine, so a dialog left open by one test would be counted in the next.
  ~KitScreensTest() override { SceneSlotGame::uiState = 0; }
  static EngineOptions options() {
    EngineOptions o;
    o.logLevel = LogLevel::Off;
    return o;
  }

  void build(Scene& s) {
    SceneObject& root = ui::fill(s, nullptr, "Canvas");
    root.addComponent<KiroSetting>();
    root.addComponent<KiroUtil>();
    auto& audio = root.addComponent<KiroAudioManager>();
    auto clip = std::make_shared<SoundClip>();
    // One short silent clip fills all four places, so a sound asked for by any of these indices
    // finds something to play.
    clip->samples.assign(441, 0);
    audio.audioClip.assign(4, clip);

    Image& box = ui::panel(s, &root, "Message", {0, 0}, {700, 400}, lumora::Color::white());
    auto& message = box.object().addComponent<UISGMessage>();
    message.Dialog = &box;
    message.Title = &ui::label(s, &box.object(), "Title", {0, 140}, {600, 60}, "");
    message.Info = &ui::label(s, &box.object(), "Info", {0, 30}, {600, 120}, "");
    // Both buttons are built at x 0. Showing the box places them: OK stays at 0 when alone, and
    // the pair moves to -100 and 100.
    message.buttonOk = &ui::button(s, &box.object(), "MsgOk", {0, -120}, {180, 70}, "OK");
    message.buttonCancel =
        &ui::button(s, &box.object(), "MsgCancel", {0, -120}, {180, 70}, "Cancel");

    Image& shopPanel = ui::panel(s, &root, "Shop", {0, 0}, {1000, 800}, lumora::Color::white());
    auto& shop = shopPanel.object().addComponent<UISGShop>();
    shop.Dialog = &shopPanel;
    auto& group = shopPanel.object().addComponent<ToggleGroup>();
    // Lets the group have no toggle on, as the shop opens with no pack chosen.
    group.allowSwitchOff = true;
    for (int i = 0; i < 6; ++i) {
      Image& row = ui::panel(s, &shopPanel.object(), "Pack" + std::to_string(i),
                             {0, 300 - i * 100.0f}, {900, 90}, lumora::Color::white());
      // The shop is handed the toggles but no pointers to these labels, so the names are what ties
      // them to a pack. The tests read the filled texts back by the same names.
      for (const char* name : {"LabelGold", "LabelBonus", "LabelTotal", "LabelPrice"})
        ui::label(s, &row.object(), name, {0, 0}, {100, 40}, "");
      Toggle& t = row.object().addComponent<Toggle>();
      t.group = &group;
      shop.Toggles.emplace_back(t);
    }
    shop.object().addComponent<Button>();

    Image& optionPanel = ui::panel(s, &root, "Option", {0, 0}, {600, 500}, lumora::Color::white());
    auto& option = optionPanel.object().addComponent<UISGOption>();
    option.Dialog = &optionPanel;
    Image& music =
        ui::panel(s, &optionPanel.object(), "Music", {0, 100}, {80, 80}, lumora::Color::white());
    option.uiMusicToggle = &music.object().addComponent<Toggle>();
    Image& sound =
        ui::panel(s, &optionPanel.object(), "Sound", {0, 0}, {80, 80}, lumora::Color::white());
    option.uiSoundToggle = &sound.object().addComponent<Toggle>();

    if (withLobby) {
      auto& lobby = root.addComponent<SceneLobby>();
      lobby.textGold = &ui::label(s, &root, "Gold", {0, 480}, {400, 60}, "");
    }
    if (withIntro) {
      SceneObject& logo = ui::rect(s, &root, "Logo", {0, 0}, {400, 200});
      auto& alpha = logo.addComponent<GroupAlpha>();
      root.addComponent<SceneIntro>().Logo = &alpha;
    }
  }
  // Loads the scene anew and runs one frame so that its components have started. Calling it again
  // in a test rebuilds the scene, and pointers into the old one must not be used after that.
  void start() {
    ASSERT_TRUE(engine.loadSceneNow("Lobby"));
    step();
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.frame(1.0 / 60);
  }
  void back() {
    engine.input().pressKey(Key::Escape);
    step();
  }
  // There is no check for a missing object or component: the name must exist in the loaded scene
  // and carry a T.
  template <class T>
  T& component(const std::string& name) {
    return *engine.findObject(name)->getComponent<T>();
  }
  // The path starts below Canvas. A missing object reads as a placeholder, so it cannot be taken
  // for an empty label.
  std::string text(const std::string& path) {
    SceneObject* canvas = engine.findObject("Canvas");
    SceneObject* o = canvas ? canvas->findChild(path) : nullptr;
    return o ? o->getComponent<TextLabel>()->text : "<none>";
  }
  bool shown(const std::string& path) {
    SceneObject* o = engine.findObject("Canvas")->findChild(path);
    return o && o->shownInHierarchy();
  }

  // Set these before the scene is loaded; a change takes effect at the next load.
  bool withLobby = false;
  bool withIntro = false;
  Engine engine;
  // Declared after engine, whose log it captures, so it is built later and destroyed first.
  LogCapture logs;
};

TEST_F(KitScreensTest, DialogsStartHiddenAndTheShopLabelsShowEachPack) {
  start();
  for (const char* name : {"Message", "Shop", "Option"}) EXPECT_FALSE(shown(name)) << name;
  const UISGShop& shop = *UISGShop::instance;
  std::vector<int> totals;
  for (const ShopItemDef& item : shop.ItemList) {
    totals.push_back(item.total);
    EXPECT_EQ(item.name, "shopitem0");
  }
  // Pack 0 is 100 gold with 30 % on top, 130 in all; the last pack has no bonus and stays at 15.
  EXPECT_EQ(totals, (std::vector<int>{130, 78, 57, 38, 26, 15}));
  EXPECT_EQ(text("Shop/Pack0/LabelGold"), "100");
  EXPECT_EQ(text("Shop/Pack0/LabelBonus"), "30 % Bonus");
  EXPECT_EQ(text("Shop/Pack0/LabelTotal"), "130");
  EXPECT_EQ(text("Shop/Pack5/LabelPrice"), "1.99$");
  EXPECT_EQ(text("Shop/Pack5/LabelGold"), "15");
}

TEST_F(KitScreensTest, BuyingPackTwoAddsItsTotalAndOpeningAgainForgetsTheChoice) {
  start();
  UISGShop& shop = *UISGShop::instance;
  double before = KiroSetting::Gold.Target();
  // Chosen while the shop is closed, a toggle selects nothing.
  shop.Toggles[1]->setOn(true);
  EXPECT_EQ(shop.Selected, -1);

  UISGShop::Show();
  step();
  EXPECT_EQ(SceneSlotGame::uiState, 1);
  // This toggle was switched on while the shop was closed; opening has to clear it, or the screen
  // would show a choice that Selected does not hold.
  EXPECT_FALSE(shop.Toggles[1]->isOn);
  shop.Toggles[2]->setOn(true);
  EXPECT_EQ(shop.Selected, 2);
  shop.OnButtonBuy();
  // 57 is the total of the third pack, bonus included.
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), before + 57);
  EXPECT_FALSE(shown("Shop"));
  EXPECT_EQ(SceneSlotGame::uiState, 0);

  UISGShop::Show();
  // Nothing is chosen after reopening, so buying changes no gold and leaves the shop open.
  shop.OnButtonBuy();
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), before + 57);
  EXPECT_TRUE(shown("Shop"));
  back();
  EXPECT_FALSE(shown("Shop"));
  EXPECT_EQ(SceneSlotGame::uiState, 0);
}

TEST_F(KitScreensTest, MessageBoxAnswersOkWithZeroAndTheBackKeyClosesItWithoutAnAnswer) {
  start();
  std::vector<int> answers;
  UISGMessage::Show("Error", "Buy more coins from Menu.", MsgType::Ok,
                    [&](int v) { answers.push_back(v); });
  step();
  EXPECT_EQ(text("Message/Title"), "Error");
  EXPECT_EQ(text("Message/Info"), "Buy more coins from Menu.");
  EXPECT_TRUE(shown("Message/MsgOk"));
  EXPECT_FALSE(shown("Message/MsgCancel"));
  EXPECT_EQ(component<Button>("MsgOk").transform().localPosition().x, 0);
  EXPECT_EQ(SceneSlotGame::uiState, 1);
  ASSERT_TRUE(engine.system<UiSystem>()->tap("MsgOk"));
  step(10);
  // OK answers 0. The later listeners add 10, which tells their answers apart from this one's.
  EXPECT_EQ(answers, std::vector<int>{0});
  EXPECT_FALSE(shown("Message"));
  EXPECT_EQ(SceneSlotGame::uiState, 0);

  // A second box drops the first one's listener.
  UISGMessage::Show("Quit", "Do you want to quit this program ?", MsgType::OkCancel,
                    [&](int v) { answers.push_back(10 + v); });
  step();
  EXPECT_EQ(component<Button>("MsgOk").transform().localPosition().x, -100);
  EXPECT_EQ(component<Button>("MsgCancel").transform().localPosition().x, 100);
  back();
  step(10);
  EXPECT_FALSE(shown("Message"));
  // The back key closed the box without calling the listener: an answer would have added 10 or 11
  // here.
  EXPECT_EQ(answers, std::vector<int>{0});

  UISGMessage::Show("Quit", "?", MsgType::OkCancel, [&](int v) { answers.push_back(10 + v); });
  step();
  UISGMessage::instance->OnButtonCancel();
  // Cancel answers 1, so the listener records 10 + 1 = 11.
  EXPECT_EQ(answers, (std::vector<int>{0, 11}));
}

TEST_F(KitScreensTest, TheKitLobbyAddsTheStoredKitCoinsAtEachStartAndItsShopButtonAddsHundred) {
  // Stored before start(), because the values are read as the scene comes up: 1000 credit and 250
  // kit coins give 1250.
  engine.prefs().setInt("mk_slot_coins", 250);
  engine.prefs().setInt("MusicVolume", 100);
  engine.prefs().setFloat("Credit", 1000);
  withLobby = true;
  start();
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), 1250);
  int reads = 0;
  for (const LogLine& l : logs.lines()) reads += l.text == "mk_slot_coins: 250";
  // The stored coins are logged twice during one start, yet the gold above has grown by 250 just
  // once.
  EXPECT_EQ(reads, 2);
  // Target() holds the new amount at once; the label gets a second of frames to show it.
  step(60);
  EXPECT_EQ(text("Gold"), "1,250");

  SceneLobby& lobby = component<SceneLobby>("Canvas");
  lobby.OnButtonShop();
  lobby.OnButtonShop();
  // Two presses at 100 each on top of 1250.
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), 1450);

  // The gold is made afresh with each kit scene: the stored coins come again.
  start();
  EXPECT_DOUBLE_EQ(KiroSetting::Gold.Target(), 1250);
}

TEST_F(KitScreensTest, TheBackKeyInTheKitLobbyAsksToQuitAndOkQuits) {
  withLobby = true;
  start();
  back();
  EXPECT_TRUE(shown("Message"));
  EXPECT_EQ(text("Message/Title"), "Quit");
  EXPECT_EQ(text("Message/Info"), "Do you want to quit this program ?");
  // One press of the back key closes the box and does not ask again.
  back();
  step(10);
  EXPECT_FALSE(shown("Message"));
  EXPECT_FALSE(engine.quitRequested());
  back();
  UISGMessage::instance->OnButtonOk();
  step();
  EXPECT_TRUE(engine.quitRequested());
}

TEST_F(KitScreensTest, TheLobbyButtonsOpenTheMachineScenes) {
  withLobby = true;
  // Values 0 and 1 both open SlotGame and 3 opens the other machine. The lobby is loaded again for
  // each value, since the press before has left it.
  for (auto [value, scene] :
       std::vector<std::pair<int, std::string>>{{3, "scene"}, {0, "SlotGame"}, {1, "SlotGame"}}) {
    start();
    component<SceneLobby>("Canvas").OnButtonSelected(value);
    step();
    EXPECT_EQ(engine.activeSceneName(), scene) << value;
  }
}

TEST_F(KitScreensTest, OptionsShowTheSettingsAndTheirSwitchesMuteAndSave) {
  // The statics and the stored preferences are set to the same values, so the expectations hold
  // whichever of them the options take.
  KiroSetting::SoundVolume = 0;
  KiroSetting::MusicVolume = 100;
  engine.prefs().setInt("MusicVolume", 100);
  engine.prefs().setInt("SoundVolume", 0);
  start();
  UISGOption& option = *UISGOption::instance;
  UISGOption::Show();
  // The toggles mean muted: music at 100 shows as off and sound at 0 as on. Opening the dialog
  // must not write the stored volume either.
  EXPECT_FALSE(option.uiMusicToggle->isOn);
  EXPECT_TRUE(option.uiSoundToggle->isOn);
  EXPECT_EQ(engine.prefs().getInt("SoundVolume"), 0);

  option.uiMusicToggle->setOn(true);
  EXPECT_EQ(KiroSetting::MusicVolume, 0);
  EXPECT_EQ(engine.prefs().getInt("MusicVolume"), 0);
  option.uiSoundToggle->setOn(false);
  EXPECT_EQ(KiroSetting::SoundVolume, 100);
  EXPECT_EQ(engine.prefs().getInt("SoundVolume"), 100);
  back();
  EXPECT_FALSE(shown("Option"));
  // The volumes are static, so they are put back for the tests that follow.
  KiroSetting::MusicVolume = KiroSetting::SoundVolume = 100;
}

TEST_F(KitScreensTest, TheIntroFadesTheLogoInAndOpensTheKitLobbyAfterThreeSeconds) {
  withIntro = true;
  start();
  GroupAlpha& logo = component<GroupAlpha>("Logo");
  EXPECT_EQ(logo.alpha, 0);
  engine.advance(1.5);
  EXPECT_NEAR(logo.alpha, 0.5f, 0.05f);
  engine.advance(1.0);
  EXPECT_NEAR(logo.alpha, 1.0f, 1e-6);
  // The intro opens the same "Lobby" entry that built it. Without clearing the flag, the reload
  // would build a second intro with a new logo, and the last check would fail.
  withIntro = false;
  // This brings the time to 3.1 s, just past the change of scene. The logo reference belongs to
  // the old scene and must not be read from here on.
  engine.advance(0.6);
  EXPECT_EQ(engine.activeSceneName(), "Lobby");
  EXPECT_EQ(engine.findObject("Logo"), nullptr);
}

}  // namespace
}  // namespace Kiro
