// The purchase manager against the scripted store and the embedded backend.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <climits>

#include "lobby/diamond_counter.h"
#include "monetization/purchase_history.h"
#include "monetization/shop_manager.h"
#include "store_fixture.h"

namespace lumora::testing {
namespace {

using BuyingConsumablesTest = StoreFixture;

// The fixture clock's time as the records write it, with seven digits of a second.
const char* kDate = "2025-03-01T18:04:05.1234567Z";

TEST_F(BuyingConsumablesTest, EachPackCreditsItsCoinsOrDiamondsOnce) {
  struct Case {
    const char* product;
    int credit, diamonds;  // before
    int creditAfter, diamondsAfter;
    const char* line;  // empty: none expected
  };
  // Both balances are set before each purchase and compared after it, so a coin pack must leave
  // the diamonds alone and the reverse. In the first overflow case 2147483637 has room for 10 more
  // coins and ends at 2147483647, while the log line still names the pack's full 1000000.
  const std::vector<Case> cases = {
      {"pack1", 1200, 7, 51200, 7, "Added 50000 coins. Before: 1200, After: 51200"},
      {"pack2", 1200, 7, 101200, 7, "Added 100000 coins. Before: 1200, After: 101200"},
      {"pack3", 1200, 7, 501200, 7, "Added 500000 coins. Before: 1200, After: 501200"},
      {"pack4", 1200, 7, 1001200, 7, "Added 1000000 coins. Before: 1200, After: 1001200"},
      {"gems1", 1200, 7, 1200, 27, ""},
      {"gems2", 1200, 7, 1200, 57, ""},
      {"gems3", 1200, 7, 1200, 107, ""},
      // Sums stop at the top of the int range.
      {"pack4", INT_MAX - 10, 0, INT_MAX, 0,
       "Added 1000000 coins. Before: 2147483637, After: 2147483647"},
      {"gems3", 0, INT_MAX - 1, 0, INT_MAX, ""},
  };
  launch();
  int bought = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    engine.prefs().setInt("Credit", c.credit);
    // Diamonds are set through the counter and checked in the preference, for example 7 + 50 = 57
    // for gems2.
    DiamondCounter::Instance(engine).Diamonds(c.diamonds);
    logs.clear();
    buy(c.product);
    EXPECT_EQ(engine.prefs().getInt("Credit"), c.creditAfter);
    EXPECT_EQ(engine.prefs().getInt("PlayerDiamonds"), c.diamondsAfter);
    // Not reset between cases, so it rises by one with each purchase, coins or diamonds, from 1 to
    // 9.
    EXPECT_EQ(engine.prefs().getInt("Bought Items"), ++bought);
    if (*c.line) {
      EXPECT_TRUE(logged(c.line));
    }
    EXPECT_TRUE(logged("Processing purchase: " + std::string(c.product)));
    // Diamond packs log this line as well, with the coin total unchanged: gems1 gives 1200.
    EXPECT_TRUE(logged(
        fmt::format("Purchase Complete - Product: {}, Total coins: {}", c.product, c.creditAfter)));
    // A guest is credited with nothing written to the backend.
    EXPECT_TRUE(logged("Purchase tracking skipped: the player is not logged in"));
    // Each transaction must be closed with the store, or it would remain open for another
    // delivery.
    EXPECT_TRUE(store->unfinished().empty());
  }
  EXPECT_EQ(manager->GetPurchaseAmount("gems2"), 50);
  // An unknown product is worth 0.
  EXPECT_EQ(manager->GetPurchaseAmount("other"), 0);
}

TEST_F(BuyingConsumablesTest, ARedeliveredTransactionIsCreditedOnceAndSavedWithItsCredit) {
  launch();
  engine.prefs().setInt("Credit", 1000);
  // Called directly, as the store would, to choose the transaction id.
  EXPECT_EQ(manager->ProcessPurchase({"pack1", "T-77"}), PurchaseProcessingResult::Complete);
  // What a restart would read: the credit and the id in one save.
  {
    Logger quiet;
    // A second store on the same file sees what has reached the disk, not what the running engine
    // holds in memory. If the credit were saved without the id, a restart could credit the pack
    // twice.
    PrefStore reopened(dir.file("prefs.db"), quiet);
    EXPECT_EQ(reopened.getInt("Credit"), 51000);
    // The quotes are part of the search, so a longer id that starts the same would not match.
    EXPECT_NE(reopened.getString(BuyingConsumables::kProcessedKey).find("\"T-77\""),
              std::string::npos);
  }
  logs.clear();
  // The repeat is answered Complete as well, which tells the store to stop delivering it, but it
  // adds neither credit nor a bought item.
  EXPECT_EQ(manager->ProcessPurchase({"pack1", "T-77"}), PurchaseProcessingResult::Complete);
  EXPECT_EQ(engine.prefs().getInt("Credit"), 51000);
  EXPECT_EQ(engine.prefs().getInt("Bought Items"), 1);
  EXPECT_FALSE(logged("Processing purchase: pack1"));
  // Another transaction of the same pack is a new purchase.
  EXPECT_EQ(manager->ProcessPurchase({"pack1", "T-78"}), PurchaseProcessingResult::Complete);
  // 51000 + 50000: the id decides what is a repeat, not the product.
  EXPECT_EQ(engine.prefs().getInt("Credit"), 101000);
}

TEST_F(BuyingConsumablesTest, CancelledDeclinedAndFailedPurchasesCreditNothing) {
  launch();
  engine.prefs().setInt("Credit", 300);
  struct Case {
    std::function<void(ScriptedStore&)> end;
    const char* line;
  };
  const std::vector<Case> cases = {
      {[](ScriptedStore& s) { s.cancel(); },
       "Purchase failed - Product: 'pack2', Reason: UserCancelled, Details: The player cancelled."},
      {[](ScriptedStore& s) { s.decline(); },
       "Purchase failed - Product: 'pack2', Reason: PaymentDeclined, Details: The payment was "
       "declined."},
      {[](ScriptedStore& s) { s.failWith(PurchaseFailureReason::Unknown, ""); },
       "Purchase failed - Product: 'pack2', Reason: Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    logs.clear();
    // Each round starts its own purchase, since the one before has already ended.
    manager->Pack2();
    EXPECT_TRUE(logged("Purchasing product: pack2"));
    c.end(*store);
    step();
    EXPECT_TRUE(logged(c.line));
    // An unfinished purchase is an ordinary outcome and must not be logged as an error.
    EXPECT_EQ(logs.count(LogLevel::Error), 0);
    EXPECT_EQ(engine.prefs().getInt("Credit"), 300);
    EXPECT_EQ(engine.prefs().getInt("Bought Items"), 0);
  }
}

TEST_F(BuyingConsumablesTest, NoPurchaseStartsBeforeTheStoreIsReadyOrForAnUnavailablePack) {
  // Set before the scene loads, because the manager starts the store from there. launch is not
  // used, as it insists on a ready store.
  store->failStart(InitializationFailureReason::PurchasingUnavailable, "No store here.");
  ASSERT_TRUE(engine.loadSceneNow(0));
  manager = BuyingConsumables::Instance.get();
  step();
  EXPECT_TRUE(logs.contains(LogLevel::Error,
                            "IAP Initialization Failed: PurchasingUnavailable. Message: No store "
                            "here."));
  EXPECT_FALSE(manager->IsIAPReady());

  // A press starts the store again and buys nothing.
  store->succeedStart();
  store->setUnavailable("gems3");
  manager->Pack1();
  EXPECT_TRUE(logs.contains(LogLevel::Error, "Store not initialized. Cannot purchase: pack1"));
  // One start came from the scene and one from the press.
  EXPECT_EQ(store->starts(), 2);
  step();
  EXPECT_TRUE(manager->IsIAPReady());
  EXPECT_TRUE(logged("IAP Successfully Initialized!"));
  EXPECT_TRUE(logged("Product: pack1, Available: True"));
  EXPECT_TRUE(logged("Product: gems3, Available: False"));
  // The refused press is not kept for later: the store is ready now and still has not been asked
  // for pack1.
  EXPECT_TRUE(store->asked().empty());

  // A ready store is not enough. The product's own availability is checked before the store is
  // asked.
  manager->BuyGems3();
  EXPECT_TRUE(logs.contains(LogLevel::Error, "Product gems3 not available for purchase"));
  EXPECT_TRUE(store->asked().empty());

  // A second manager leaves the first in charge.
  ASSERT_TRUE(engine.loadSceneNow(0));
  step();
  EXPECT_EQ(BuyingConsumables::Instance.get(), manager);
  EXPECT_EQ(engine.findComponents<BuyingConsumables>().size(), 1u);
}

TEST_F(BuyingConsumablesTest, TheNamedButtonsAndTheLabelOfANewSceneAreBound) {
  launch();
  engine.prefs().setInt("Credit", 1200);
  // This load is queued, unlike loadSceneNow, and the binding follows it, so a few frames pass
  // before the label is read.
  ASSERT_TRUE(engine.loadScene(5));
  step();
  step();
  step();
  SceneObject* label = engine.findObject("GoldCountText");
  ASSERT_TRUE(label);
  // Filled on entering the scene, before any purchase.
  EXPECT_EQ(label->getComponent<TextLabel>()->text, "1,200");

  engine.findObject("BuyPack2")->getComponent<Button>()->press();
  // The press reaches the store at once, without a frame in between.
  ASSERT_EQ(store->asked(), std::vector<std::string>{"pack2"});
  store->buy();
  step();
  // 1,200 + 100,000. The label shows separators, while the log line has plain digits.
  EXPECT_EQ(label->getComponent<TextLabel>()->text, "101,200");
  EXPECT_TRUE(logged("UI Updated: Displaying 101200 coins"));

  engine.findObject("GemsOne")->getComponent<Button>()->press();
  // The list keeps earlier requests, so it also shows that one press asks once.
  EXPECT_EQ(store->asked(), (std::vector<std::string>{"pack2", "gems1"}));
  store->cancel();
  step();

  // Without a manager a handler's press does nothing but say so.
  manager->object().destroy();
  // Lets the destruction take effect before the handler looks for the manager.
  step();
  engine.findObject("GemsOne")->getComponent<Button>()->press();
  EXPECT_TRUE(logs.contains(LogLevel::Error, "BuyingConsumables instance not found!"));
}

TEST_F(BuyingConsumablesTest, PurchasesOfASignedInPlayerAreRecordedInOrderWithTheBuyerMark) {
  launch();
  signIn("mia");
  buy("pack3");
  buy("gems2");
  ASSERT_TRUE(pump([&] {
    return logs.contains("Purchase tracked successfully") &&
           logs.contains("Purchased badge type true set successfully");
  }));
  // Both appends have gone out in order; one more read sees them both.
  UserData data = read({"purchase_history", "PurchasedBadge"});
  ASSERT_TRUE(data.count("purchase_history"));
  std::string error;
  auto history = PurchaseHistory::parse(data["purchase_history"].value, error);
  ASSERT_TRUE(history) << error;
  ASSERT_EQ(history->purchases.size(), 2u);
  EXPECT_EQ(history->purchases[0].product_id, "pack3");
  EXPECT_EQ(history->purchases[0].amount, 500000);
  // The clock stands still in these tests, so the date can be compared exactly.
  EXPECT_EQ(history->purchases[0].date, kDate);
  EXPECT_EQ(history->purchases[1].product_id, "gems2");
  EXPECT_EQ(history->purchases[1].amount, 50);
  // The history is private to the player, while the mark is public so that others can see it.
  EXPECT_FALSE(data["purchase_history"].isPublic);
  EXPECT_EQ(data["PurchasedBadge"].value, "true");
  EXPECT_TRUE(data["PurchasedBadge"].isPublic);
  // Credit started from nothing, and the diamond pack added no coins.
  EXPECT_EQ(engine.prefs().getInt("Credit"), 500000);

  // The same transaction handed over again adds no second record.
  manager->ProcessPurchase({"pack3", "T1"});
  ASSERT_TRUE(waitFor("Purchase T1 was tracked before"));
  EXPECT_EQ(PurchaseHistory::parse(read({"purchase_history"})["purchase_history"].value, error)
                ->purchases.size(),
            2u);
}

TEST_F(BuyingConsumablesTest, AGuestPurchaseLeavesNoHistoryAndNoBuyerMark) {
  launch();
  // Bought before the sign-in. The credit stays on the device, and signing in later does not send
  // the purchase after it.
  buy("pack1");
  EXPECT_EQ(engine.prefs().getInt("Credit"), 50000);
  signIn("guest");
  EXPECT_TRUE(read({"purchase_history", "PurchasedBadge"}).empty());
}

TEST_F(BuyingConsumablesTest, AnUnreadableHistoryIsKeptAsideAndANewOneStarted) {
  launch();
  signIn("noa");
  bool stored = false;
  // Stores a history that breaks off in the middle. The wait below matters: a purchase made
  // earlier could still find no history at all.
  backend->updateUserData(
      {{"purchase_history", "{\"purchases\": 12"}}, DataPermission::Private, [&] { stored = true; },
      [&](const BackendError& e) { ADD_FAILURE() << e.details; });
  ASSERT_TRUE(pump([&] { return stored; }));

  buy("pack1");
  ASSERT_TRUE(waitFor("Purchase tracked successfully"));
  EXPECT_TRUE(logs.contains(LogLevel::Error, "Failed to parse purchase history: "));
  // The second key ends in the clock's time, so 2025-03-01 18:04:05 becomes 20250301180405.
  UserData data = read({"purchase_history", "purchase_history_unreadable_20250301180405"});
  EXPECT_EQ(data["purchase_history"].value,
            std::string("{\"purchases\":[{\"product_id\":\"pack1\",\"amount\":50000,\"date\":\"") +
                kDate + "\",\"platform\":\"Linux\"}]}");
  // The old text is kept unchanged and private, so nothing of it is lost when the new history
  // takes its place.
  EXPECT_EQ(data["purchase_history_unreadable_20250301180405"].value, "{\"purchases\": 12");
  EXPECT_FALSE(data["purchase_history_unreadable_20250301180405"].isPublic);
}

TEST(PurchaseHistoryText, KeepsTheMembersInOrderAndReadsItsOwnText) {
  PurchaseHistory h;
  // The platform is taken from the record as given, whatever system the test runs on.
  h.purchases.push_back({"pack1", 50000, "2025-03-01T18:04:05.1234567Z", "Android"});
  const std::string text =
      "{\"purchases\":[{\"product_id\":\"pack1\",\"amount\":50000,\"date\":\"2025-03-01T18:04:05."
      "1234567Z\",\"platform\":\"Android\"}]}";
  // The whole text is compared, so a change in member order or spacing fails here.
  EXPECT_EQ(h.toText(), text);
  std::string error;
  auto back = PurchaseHistory::parse(text, error);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->toText(), text);
  // Empty text is a valid history without purchases, as for a player who has none stored.
  EXPECT_TRUE(PurchaseHistory::parse("", error)->purchases.empty());
  // Text that is cut off, a list at the top level and a word where a number belongs are all
  // rejected, not read as empty.
  for (const char* bad : {"{\"purchases\": 12", "[1]", "{\"purchases\":[{\"amount\":\"x\"}]}"})
    EXPECT_FALSE(PurchaseHistory::parse(bad, error)) << bad;
}

// The menu shop keeps its coins in NewAllGold and its gems in Gems, apart from the keys that the
// purchase manager credits.
TEST(ShopManagerTest, PacksAddToTheMenuBalanceAndTheBackButtonReadsLastScene) {
  Engine engine;
  int loaded = 0;
  engine.buildTable().add(0, "Startup", [&](Scene&) { ++loaded; });
  engine.buildTable().add(14, "MenuShop",
                          [](Scene& s) { s.createObject("Shop").addComponent<ShopManager>(); });
  engine.prefs().setInt("NewAllGold", INT_MAX - 5);
  engine.prefs().setInt("Level", 7);
  ASSERT_TRUE(engine.loadSceneNow(14));
  ShopManager* shop = engine.findComponent<ShopManager>();
  SceneObject& labels = engine.createObject("Labels");
  // Has to be set before the first frame, which writes the level into it.
  shop->leveltext = labels.addComponent<TextLabel>();
  engine.frame(1.0 / 60);
  EXPECT_EQ(shop->coins, INT_MAX - 5);
  EXPECT_EQ(shop->leveltext->text, "LEVEL 7");
  shop->Coinpack_1();
  // Five below the top, so the pack adds 5 and the sum stops there instead of wrapping to a
  // negative number.
  EXPECT_EQ(engine.prefs().getInt("NewAllGold"), INT_MAX);
  shop->GemsPack_2();
  shop->GemsPack_3();
  // The two packs together, starting from no gems.
  EXPECT_EQ(engine.prefs().getInt("Gems"), 1200);
  // lastscene was never set, so it reads as 0 and leads to Startup. The change happens in the next
  // frame.
  shop->lastsceneload();
  engine.frame(1.0 / 60);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(engine.activeSceneName(), "Startup");
}

}  // namespace
}  // namespace lumora::testing
