// The shop scenes as the game builds them, drawn headless: the packs with
// the store's prices, the purchase sheet over them, and the ways back.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/presentation.h"
#include "engine/render/render_system.h"
#include "engine/ui/controls.h"
#include "platform/services/simulated_store.h"
#include "scenes/build_table.h"

namespace lumora {
namespace {

// Runs the registered scenes with their presentation and the simulated store. Tests find objects
// by name and read labels and preferences, so renaming a scene object breaks them.
class ShopSceneTest : public ::testing::Test {
 protected:
  ShopSceneTest() {
    PresentationOptions po;
    po.assetDir = LUMORA_ASSET_DIR;
    std::string error;
    // ASSERT cannot be used in a constructor, so a failed installation is reported with EXPECT and
    // construction goes on.
    EXPECT_TRUE(installPresentation(engine, po, error)) << error;
    registerScenes(engine.buildTable());
    engine.services().install<Purchasing>(std::make_unique<SimulatedStore>(engine, ""));
  }
  std::string text(const std::string& name, const char* child = nullptr) {
    SceneObject* o = engine.findObject(name);
    if (o && child) o = o->findChild(child);
    TextLabel* l = o ? o->getComponent<TextLabel>() : nullptr;
    return l ? l->text : "<none>";
  }
  void press(const std::string& name) {
    SceneObject* o = engine.findObject(name);
    ASSERT_TRUE(o && o->getComponent<Button>()) << name;
    o->getComponent<Button>()->press();
    // Gives the press a tenth of a second to take effect, such as a sheet opening or a scene
    // change, before the next check.
    engine.advance(0.1);
  }
  void shot(const std::string& file) {
    std::filesystem::create_directories(LUMORA_SCREENSHOT_DIR);
    std::string error;
    EXPECT_TRUE(engine.system<RenderSystem>()->saveScreenshot(
        std::string(LUMORA_SCREENSHOT_DIR) + "/" + file, error))
        << error;
  }

  // The log level is passed at construction, and logs comes after engine because it captures that
  // engine's log.
  Engine engine{[] {
    EngineOptions o;
    o.logLevel = LogLevel::Info;
    return o;
  }()};
  LogCapture logs{engine.log()};
};

TEST_F(ShopSceneTest, APackBoughtWithTheSheetIsCreditedAndShown) {
  engine.prefs().setInt("Credit", 1200);
  engine.prefs().setInt("PlayerDiamonds", 30);
  ASSERT_TRUE(engine.loadSceneNow("Shop"));
  engine.advance(0.5);
  EXPECT_EQ(text("GoldCountText"), "1,200");
  EXPECT_EQ(text("DiamondText"), "30");
  EXPECT_EQ(text("BuyPack3", "Label"), "$4.99");
  EXPECT_EQ(text("GemsPack3", "Label"), "$3.99");
  shot("shop.png");

  press("BuyPack3");
  ASSERT_TRUE(engine.findObject("PurchaseSheet"));
  EXPECT_EQ(text("SheetTitle"), "500,000 Coins");
  shot("purchase-sheet.png");
  // The back key closes the sheet, not the shop.
  engine.input().pressKey(Key::Escape);
  engine.advance(0.1);
  EXPECT_FALSE(engine.findObject("PurchaseSheet"));
  EXPECT_EQ(engine.activeSceneName(), "Shop");
  EXPECT_EQ(engine.prefs().getInt("Credit"), 1200);

  press("BuyPack3");
  press("SheetBuy");
  // The stored 1,200 plus the pack's 500,000. The cancelled sheet before it added nothing.
  EXPECT_EQ(engine.prefs().getInt("Credit"), 501200);
  EXPECT_EQ(text("GoldCountText"), "501,200");

  press("GemsPack2");
  press("SheetBuy");
  engine.advance(1);
  // The stored 30 plus the 50 of the second gems pack. The preference and the label must agree.
  EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), 80);
  EXPECT_EQ(text("DiamondText"), "80");
}

TEST_F(ShopSceneTest, TheLobbysShopButtonOpensTheShopAndItsBackButtonReturns) {
  ASSERT_TRUE(engine.loadSceneNow("Game_Lobby"));
  engine.advance(1);
  press("Shop");
  engine.advance(0.5);
  ASSERT_EQ(engine.activeSceneName(), "Shop");
  press("BackButton");
  EXPECT_EQ(engine.activeSceneName(), "Game_Lobby");
  EXPECT_EQ(logs.count(LogLevel::Error), 0);
}

TEST_F(ShopSceneTest, TheShopsGoBackWhereTheyLead) {
  // The shop's way back depends on this preference: 14 leads to MenuShop, from where the back
  // button leads on to Menu.
  engine.prefs().setInt("lastscene", 14);
  ASSERT_TRUE(engine.loadSceneNow("Shop"));
  engine.advance(0.2);
  engine.input().pressKey(Key::Escape);
  engine.advance(0.1);
  ASSERT_EQ(engine.activeSceneName(), "MenuShop");

  engine.findObject("Coinpack5")->getComponent<Button>()->press();
  engine.advance(0.1);
  // No balance was stored, so the menu shop counts from 100,000 and this pack adds 3,000,000. It
  // keeps its balance in NewAllGold, apart from the Credit of the other shop, and shows it without
  // separators.
  EXPECT_EQ(engine.prefs().getInt("NewAllGold"), 100000 + 3000000);
  EXPECT_EQ(text("coinstext"), "3100000");
  shot("menu-shop.png");
  press("BackButton");
  EXPECT_EQ(engine.activeSceneName(), "Menu");
}

}  // namespace
}  // namespace lumora
