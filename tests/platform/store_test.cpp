// The phone store as the game meets it: the simulated store's sheet and
// settings, one purchase at a time, and purchases kept until completed.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/engine.h"
#include "engine/ui/controls.h"
#include "platform/services/platform_services.h"
#include "platform/services/purchasing.h"
#include "platform/services/simulated_store.h"
#include "service_fixture.h"

namespace lumora {
namespace {

using testing::quietEngine;

const std::vector<ProductDefinition> kCatalogue = {{"pack1"}, {"pack3"}, {"gems2"}, {"nope"}};

// Writes down what the store says; completes purchases unless told to keep them.
class Recorder : public PurchasingListener {
 public:
  void OnInitialized(Purchasing&) override { said.push_back("ready"); }
  void OnInitializeFailed(InitializationFailureReason r, const std::string& m) override {
    said.push_back(std::string("start failed ") + toString(r) + ": " + m);
  }
  PurchaseProcessingResult ProcessPurchase(const PurchasedProduct& p) override {
    said.push_back("paid " + p.productId);
    ids.push_back(p.transactionId);
    return keep ? PurchaseProcessingResult::Pending : PurchaseProcessingResult::Complete;
  }
  void OnPurchaseFailed(const Product& product, const PurchaseFailureDescription& f) override {
    said.push_back("failed " + product.id + " " + toString(f.reason));
  }
  std::vector<std::string> take() { return std::exchange(said, {}); }

  std::vector<std::string> said;
  std::vector<std::string> ids;
  bool keep = false;
};

class SimulatedStoreTest : public ::testing::Test {
 protected:
  void open(bool start = true) {
    store.reset();
    store = std::make_unique<SimulatedStore>(engine, dir.path() / "store" / "unfinished.json");
    if (start) {
      store->initialize(kCatalogue, listener);
      engine.frame(1.0 / 60);
    }
  }
  void press(const std::string& name) {
    SceneObject* o = engine.findObject(name);
    ASSERT_TRUE(o) << name;
    o->getComponent<Button>()->press();
    engine.frame(1.0 / 60);
  }
  std::string text(const std::string& name) {
    SceneObject* o = engine.findObject(name);
    return o ? o->getComponent<TextLabel>()->text : "<none>";
  }
  ~SimulatedStoreTest() override {
    if (store) store->detach(listener);
  }

  testing::TempDir dir;
  Recorder listener;  // outlives the engine and the store
  Engine engine{quietEngine()};
  std::unique_ptr<SimulatedStore> store;
};

TEST_F(SimulatedStoreTest, StartsWithTheListedProductsAndAnswersOnALaterFrame) {
  open(false);
  store->initialize(kCatalogue, listener);
  EXPECT_TRUE(listener.said.empty());
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), std::vector<std::string>{"ready"});
  ASSERT_EQ(store->products().size(), 4u);
  EXPECT_EQ(store->products()[1].id, "pack3");
  EXPECT_EQ(store->findProduct("pack3")->priceText, "$4.99");
  EXPECT_TRUE(store->findProduct("gems2")->availableToPurchase);
  EXPECT_FALSE(store->findProduct("nope")->availableToPurchase);

  store->initiatePurchase("nope");
  store->initiatePurchase("unknown");
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"failed nope ProductUnavailable",
                                                       "failed unknown ProductUnavailable"}));
  EXPECT_FALSE(engine.findObject("PurchaseSheet"));

  engine.settings().storeStartFails = true;
  open();
  EXPECT_FALSE(store->ready());
  EXPECT_EQ(listener.take(),
            std::vector<std::string>{
                "start failed PurchasingUnavailable: The store is not available on this device."});
  store->initiatePurchase("pack1");
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), std::vector<std::string>{"failed pack1 PurchasingUnavailable"});
}

TEST_F(SimulatedStoreTest, TheSheetShowsTheProductAndBuyPaysIt) {
  open();
  listener.take();
  store->initiatePurchase("pack3");
  engine.frame(1.0 / 60);
  ASSERT_TRUE(engine.findObject("PurchaseSheet"));
  EXPECT_EQ(text("SheetTitle"), "500,000 Coins");
  EXPECT_EQ(text("SheetPrice"), "$4.99");
  // Only one purchase at a time, as on a phone.
  store->initiatePurchase("pack1");
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), std::vector<std::string>{"failed pack1 ExistingPurchasePending"});
  EXPECT_EQ(text("SheetTitle"), "500,000 Coins");

  press("SheetBuy");
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), std::vector<std::string>{"paid pack3"});
  EXPECT_FALSE(engine.findObject("PurchaseSheet"));
  EXPECT_TRUE(store->unfinished().empty());
  // The sheet lives in the persistent scene: a scene load leaves it in place.
  store->initiatePurchase("gems2");
  engine.frame(1.0 / 60);
  ASSERT_TRUE(engine.persistentScene().findShown("PurchaseSheet"));
}

TEST_F(SimulatedStoreTest, CancelTheBackKeyAndTheSettingsEndThePurchaseUnpaid) {
  struct Case {
    const char* how;
    bool Settings::*setting;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {"Cancel", nullptr, {"failed gems2 UserCancelled"}},
      {"back key", nullptr, {"failed gems2 UserCancelled"}},
      {"decline", &Settings::storeDecline, {"failed gems2 PaymentDeclined"}},
      {"fail", &Settings::storeFail, {"failed gems2 Unknown"}},
      {"pending", &Settings::storePending, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    engine.settings() = Settings{};
    if (c.setting) engine.settings().*(c.setting) = true;
    std::filesystem::remove_all(dir.path() / "store");
    open();
    listener.take();
    store->initiatePurchase("gems2");
    engine.frame(1.0 / 60);
    if (std::string(c.how) == "back key") {
      engine.input().pressKey(Key::Escape);
      engine.frame(1.0 / 60);
    } else {
      press(c.how == std::string("Cancel") ? "SheetCancel" : "SheetBuy");
    }
    engine.frame(1.0 / 60);
    EXPECT_EQ(listener.take(), c.said);
    EXPECT_FALSE(engine.findObject("PurchaseSheet"));
    EXPECT_FALSE(store->openPurchase());
  }
  // The pending payment still blocks a new purchase, and goes through by
  // the next start.
  store->initiatePurchase("pack1");
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), std::vector<std::string>{"failed pack1 ExistingPurchasePending"});
  engine.settings() = Settings{};
  open();
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"ready", "paid gems2"}));
}

TEST_F(SimulatedStoreTest, APurchaseTheGameDidNotCompleteIsDeliveredAgainAtTheNextStart) {
  open();
  store->initiatePurchase("pack1");
  engine.frame(1.0 / 60);
  listener.keep = true;
  press("SheetBuy");
  engine.frame(1.0 / 60);
  ASSERT_EQ(listener.ids.size(), 1u);
  std::string id = listener.ids[0];
  ASSERT_EQ(store->unfinished().size(), 1u);

  // Paid, but the game stopped before it was handed over: delivered too.
  store->initiatePurchase("pack3");
  engine.frame(1.0 / 60);
  listener.keep = false;
  store->pressBuy();
  store.reset();
  engine.frame(1.0 / 60);

  listener.take();
  listener.ids.clear();
  open();
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), (std::vector<std::string>{"ready", "paid pack1", "paid pack3"}));
  EXPECT_EQ(listener.ids[0], id);
  EXPECT_TRUE(store->unfinished().empty());
  open();
  engine.frame(1.0 / 60);
  EXPECT_EQ(listener.take(), std::vector<std::string>{"ready"});
}

TEST_F(SimulatedStoreTest, AnUnreadablePurchaseFileIsMovedAside) {
  std::filesystem::create_directories(dir.path() / "store");
  std::ofstream(dir.path() / "store" / "unfinished.json")
      << "{\"unfinished\": [{\"product_id\": 3}]}";
  LogCapture logs(engine.log());
  open();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "store" / "unfinished.json.unreadable"));
  EXPECT_EQ(logs.count(LogLevel::Warning), 1);
  EXPECT_EQ(listener.take(), std::vector<std::string>{"ready"});
}

TEST(PlatformServices, TheProgramSellsThroughTheSimulatedStore) {
  testing::TempDir dir;
  Engine engine(quietEngine());
  installPlatformServices(engine, {true, dir.path().string()});
  EXPECT_TRUE(dynamic_cast<SimulatedStore*>(engine.services().find<Purchasing>()));
}

}  // namespace
}  // namespace lumora
