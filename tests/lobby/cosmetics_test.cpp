/*
 * Builds small lobby scenes in code and checks what diamonds buy: coins through the exchange
 * button, and backgrounds and icons through their selectors. Tests store preferences first and
 * load the scene afterwards, so the components start from those values. They then press buttons or
 * call the components directly and compare the diamond count, the stored values and what is shown.
 * DiamondCounter keeps a shared instance, which has to be reset when one test needs a scene with a
 * different stored count.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"
#include "lobby/cosmetic_selector.h"
#include "lobby/diamond_to_coin_converter.h"
#include "lobby_fixture.h"
#include "monetization/shared_instance.h"

namespace lumora::testing {
namespace {

class ExchangeTest : public LobbyFixture {
 protected:
  // Either flag removes or adds one thing the converter depends on. Every call builds a new scene
  // and points button and converter at its objects, so pointers taken from an earlier scene must
  // not be used.
  void exchangeScene(bool withLobby = true, bool withEffect = false) {
    load([=, this](Scene& s) {
      s.createObject("DiamondText").addComponent<TextLabel>();
      s.createObject("Counter").addComponent<DiamondCounter>();
      if (withLobby) s.createObject("Lobby").addComponent<LobbyManager>();
      SceneObject& b = s.createObject("Exchange");
      button = &b.addComponent<Button>();
      converter = &b.addComponent<DiamondToCoinConverter>();
      if (withEffect) converter->conversionParticles = &s.createObject("Sparkle", &b);
    });
    step(2);
  }
  Button* button = nullptr;
  DiamondToCoinConverter* converter = nullptr;
};

TEST_F(ExchangeTest, TenDiamondsBuyOneExchangeAndTheButtonFollowsTheCount) {
  engine.prefs().setInt("PlayerDiamonds", 10);
  exchangeScene();
  EXPECT_TRUE(button->interactable);
  EXPECT_TRUE(logs.contains("Button state: ENABLED (Diamonds: 10)"));
  button->press();
  // One exchange costs 10 diamonds and pays 1000 coins, and both results are already stored when
  // press returns.
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 0);
  EXPECT_EQ(durableInt("PlayerDiamonds"), 0);
  EXPECT_EQ(durableInt("Credit"), 1000);
  EXPECT_FALSE(button->interactable);
  EXPECT_TRUE(logs.contains("Converted 10 diamonds to 1000 coins"));

  // Hidden, it stops following; shown again, it looks at the count afresh.
  button->object().setShown(false);
  DiamondCounter::Instance(engine).AddDiamonds(10);
  // The count is back at 10, but a hidden button keeps the state it had. Showing it updates it at
  // once, without a frame.
  EXPECT_FALSE(button->interactable);
  button->object().setShown(true);
  EXPECT_TRUE(button->interactable);
  // This leaves 10 - 5 = 5 diamonds, below the price of 10, so the button is disabled again.
  DiamondCounter::Instance(engine).SpendDiamonds(5);
  EXPECT_FALSE(button->interactable);
}

TEST_F(ExchangeTest, NineDiamondsOrNoLobbyOrAFullBalanceSpendNothing) {
  engine.prefs().setInt("PlayerDiamonds", 9);
  exchangeScene();
  EXPECT_FALSE(button->interactable);
  // Calling the converter directly goes round the disabled button and shows that it checks the
  // price itself.
  converter->ConvertDiamondsToCoins();
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 9);
  EXPECT_FALSE(engine.prefs().hasKey("Credit"));

  engine.prefs().setInt("PlayerDiamonds", 30);
  // Adding 1000 coins here would exceed the largest int. The exchange must be refused before any
  // diamond is taken, or the player would pay for nothing.
  engine.prefs().setInt("Credit", INT_MAX - 10);
  // The shared counter still holds 9, so it is dropped to let the next scene's counter pick up the
  // stored 30.
  DiamondCounter::_instance.reset();
  exchangeScene();
  converter->ConvertDiamondsToCoins();
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 30);
  EXPECT_EQ(engine.prefs().getInt("Credit"), INT_MAX - 10);

  DiamondCounter::_instance.reset();
  // Without a lobby the exchange reports an error and the 30 diamonds stay.
  exchangeScene(false);
  converter->ConvertDiamondsToCoins();
  EXPECT_TRUE(logs.contains(LogLevel::Error, "Missing core systems!"));
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 30);
}

TEST_F(ExchangeTest, TheAdvertRewardPlaysTheEffectOnlyWhenThereIsOne) {
  exchangeScene();
  EXPECT_FALSE(converter->TryConvertDiamondsToCoins());
  exchangeScene(true, true);
  // The effect object exists but starts hidden, and findObject does not return hidden objects.
  EXPECT_EQ(engine.findObject("Sparkle"), nullptr);
  CoinConversionEffect* effect = DiamondToCoinConverterInstance::get();
  ASSERT_NE(effect, nullptr);
  effect->TryConvertDiamondsToCoins();
  EXPECT_NE(engine.findObject("Sparkle"), nullptr);
  // The effect hides itself again within this time.
  seconds(3.1);
  EXPECT_EQ(engine.findObject("Sparkle"), nullptr);
  // The effect is for show: the 5 diamonds of a new player are untouched and no coins are stored.
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 5);
  EXPECT_FALSE(engine.prefs().hasKey("Credit"));
}

// Three items of each kind, with their buttons and locks.
class CosmeticsTest : public LobbyFixture {
 protected:
  // Serves both selectors, whose button and lock lists have the same names. Item 1 of kind "Icon"
  // becomes Icon1, Icon1Choose, Icon1Lock and Icon1Unlock. Each list gets one entry per pass, so
  // the same index means the same item in all of them.
  template <class Selector>
  void row(Scene& s, Selector& sel, std::vector<Ref<SceneObject>>& items, const char* kind) {
    for (int i = 0; i < 3; ++i) {
      const std::string n = kind + std::to_string(i);
      items.emplace_back(s.createObject(n));
      SceneObject& choose = s.createObject(n + "Choose");
      sel.selectionButtons.emplace_back(choose.addComponent<Button>());
      auto& text = s.createObject("Label", &choose).addComponent<TextLabel>();
      text.text = "Choose";
      sel.lockImages.emplace_back(s.createObject(n + "Lock").addComponent<Image>());
      auto& unlock = s.createObject(n + "Unlock").addComponent<Button>();
      // A green of its own lets a test tell the restored colour from the red of a button whose
      // turn has not come.
      unlock.colors.normal = Color{0, 1, 0, 1};
      sel.unlockButtons.emplace_back(unlock);
    }
  }
  void cosmeticsScene() {
    load([this](Scene& s) {
      s.createObject("Counter").addComponent<DiamondCounter>();
      SceneObject& o = s.createObject("Cosmetics");
      backgrounds = &o.addComponent<BackgroundSelector>();
      icons = &o.addComponent<IconSelector>();
      row(s, *backgrounds, backgrounds->backgrounds, "Background");
      row(s, *icons, icons->icons, "Icon");
    });
    step(2);
  }
  Button& button(const std::string& name) {
    SceneObject* o = engine.activeScene().findShown(name);
    if (!o) o = engine.findObject("Cosmetics");  // hidden: any button fails the test below
    return *o->getComponent<Button>();
  }
  // Hidden objects are not found, so this answers whether the object is visible, not whether it
  // exists.
  bool shown(const std::string& name) { return engine.findObject(name) != nullptr; }
  std::string labelOf(const std::string& name) {
    return engine.findObject(name)->findChild("Label")->getComponent<TextLabel>()->text;
  }
  BackgroundSelector* backgrounds = nullptr;
  IconSelector* icons = nullptr;
};

TEST_F(CosmeticsTest, AFreshPlayerOwnsTheFirstItemsAndUnlocksTheRestInOrder) {
  cosmeticsScene();
  EXPECT_TRUE(shown("Background0"));
  EXPECT_FALSE(shown("Background1"));
  EXPECT_FALSE(shown("Background0Lock"));
  EXPECT_TRUE(shown("Background1Lock"));
  EXPECT_FALSE(shown("Background0Unlock"));
  EXPECT_TRUE(button("Background1Unlock").interactable);  // 5 diamonds held
  Button& third = button("Background2Unlock");
  // The player holds enough diamonds for one item, but item 1 is still locked, so item 2 stays
  // disabled and red.
  EXPECT_FALSE(third.interactable);
  EXPECT_EQ(third.colors.normal, (Color{1, 0, 0, 1}));
  EXPECT_EQ(labelOf("Background0Choose"), "SELECTED");

  // Out of order: a message, nothing spent.
  backgrounds->UnlockBackground(2);
  EXPECT_TRUE(logs.contains("You must unlock background 2 first!"));
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 5);

  // Unlocking takes the 5 diamonds and also selects the item, so both the unlock and the choice
  // are stored.
  button("Background1Unlock").press();
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 0);
  EXPECT_EQ(durableInt("BackgroundUnlocked_1"), 1);
  EXPECT_EQ(durableInt("SelectedBackground"), 1);
  EXPECT_TRUE(shown("Background1"));
  EXPECT_FALSE(shown("Background0"));
  EXPECT_FALSE(shown("Background1Unlock"));
  // Item 2 is next in line now: its button is back to its own colour.
  EXPECT_EQ(third.colors.normal, (Color{0, 1, 0, 1}));
  EXPECT_FALSE(third.interactable);  // no diamonds left

  // Choosing and unlocking again what is owned spends nothing.
  button("Background0Choose").press();
  EXPECT_TRUE(shown("Background0"));
  // For an item already owned, unlocking amounts to choosing it, so the selection moves back to 1
  // at no cost.
  backgrounds->UnlockBackground(1);
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 0);
  EXPECT_EQ(durableInt("SelectedBackground"), 1);
  EXPECT_TRUE(shown("Background1"));
  EXPECT_EQ(labelOf("Background0Choose"), "Choose");

  // A locked item cannot be chosen.
  backgrounds->SelectBackground(2);
  EXPECT_EQ(backgrounds->_currentSelectedIndex, 1);
}

TEST_F(CosmeticsTest, IconsShowTheChoiceByColourAndScaleAndAStoredChoiceOutOfRangeShowsTheFirst) {
  engine.prefs().setInt("PlayerDiamonds", 20);
  // Valid indexes run from 0 to 2, so 7 is past the end and -1 is before the start. Both fall back
  // to item 0.
  engine.prefs().setInt("SelectedIcon", 7);
  engine.prefs().setInt("SelectedBackground", -1);
  cosmeticsScene();
  EXPECT_TRUE(shown("Icon0"));
  EXPECT_TRUE(shown("Background0"));
  icons->UnlockIcon(1);
  // One icon costs 5 diamonds, which leaves 20 - 5 = 15.
  EXPECT_EQ(DiamondCounter::Instance(engine).Diamonds(), 15);
  EXPECT_TRUE(shown("Icon1"));
  Button& chosen = button("Icon1Choose");
  Button& other = button("Icon0Choose");
  EXPECT_FLOAT_EQ(chosen.object().transform().localScale().x, 1.1f);
  EXPECT_FLOAT_EQ(other.object().transform().localScale().x, 1.0f);
  EXPECT_EQ(chosen.colors.normal, icons->selectedColor);
  EXPECT_EQ(other.colors.normal, icons->unselectedColor);
  EXPECT_FLOAT_EQ(other.colors.highlighted.r, 0.77f);
  EXPECT_FLOAT_EQ(other.colors.pressed.a, 0.72f);
  // Icon labels keep their text.
  EXPECT_EQ(labelOf("Icon1Choose"), "Choose");
  // The unlock buttons follow the diamonds each frame.
  DiamondCounter::Instance(engine).SpendDiamonds(15);
  // Icon 2 is next in line, so only the empty balance can disable its button. Unlike the exchange
  // button, it needs a frame to notice the change.
  step();
  EXPECT_FALSE(button("Icon2Unlock").interactable);
}

}  // namespace
}  // namespace lumora::testing
