/*
 * Runs purchases from button press to credit. PurchaseProduct hands an id to the store, which
 * later calls ProcessPurchase; that queues a history record, credits coins or diamonds, saves the
 * preferences and sets the badge. Records go to the backend one at a time through tracks_, with
 * trackDone moving the queue on. The object outlives scene loads, so onFrame detects a new scene
 * and connects its label and buttons again.
 */
#include "monetization/buying_consumables.h"

#include <fmt/format.h>

#include <climits>
#include <exception>
#include <random>

#include "engine/engine.h"
#include "engine/json_text.h"
#include "engine/ui/controls.h"
#include "lobby/diamond_counter.h"
#include "monetization/ad_manager.h"
#include "platform/backend_system.h"

namespace lumora {

namespace {

constexpr const char* kHistoryKey = "purchase_history";
constexpr const char* kBadgeKey = "PurchasedBadge";
// Redelivery only concerns purchases still unfinished in the store, so the
// newest few hundred ids are plenty.
constexpr std::size_t kProcessedKept = 200;

// Adds in 64 bits and clamps to the int range, so 2147483000 + 50000 gives 2147483647 instead of
// wrapping to a negative balance.
int saturatedSum(int a, int b) {
  long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

std::string report(const BackendError& e) {
  // Details are appended only when they say more than the message does.
  if (e.details.empty() || e.details == e.message) return e.message;
  return fmt::format("{} ({})", e.message, e.details);
}

const char* runningPlatformName() {
#if defined(__linux__)
  return "Linux";
#elif defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#else
  return "Desktop";
#endif
}

}  // namespace

BuyingConsumables::BuyingConsumables() {
  expose("Pack1", &BuyingConsumables::Pack1);
  expose("Pack2", &BuyingConsumables::Pack2);
  expose("Pack3", &BuyingConsumables::Pack3);
  expose("Pack4", &BuyingConsumables::Pack4);
  expose("BuyGems1", &BuyingConsumables::BuyGems1);
  expose("BuyGems2", &BuyingConsumables::BuyGems2);
  expose("BuyGems3", &BuyingConsumables::BuyGems3);
  expose("UpdateUI", &BuyingConsumables::UpdateUI);
}

BackendClient* BuyingConsumables::backend() {
  return BackendSystem::of(engine());
}

// Until the account controller holds the game-wide flag, the backend
// client's own session is what "logged in" means.
bool BuyingConsumables::loggedIn() {
  // A missing client counts as logged out, so a caller may use backend() without a null test once
  // this has returned true.
  BackendClient* client = backend();
  return client && client->isLoggedIn();
}

// --- lifecycle -------------------------------------------------------------------------

void BuyingConsumables::onCreate() {
  // The isDestroyed test lets a new manager take over while Instance still refers to one already
  // destroyed.
  if (Instance && Instance.get() != this && !Instance->object().isDestroyed()) {
    object().destroy();
    return;
  }
  Instance = this;
  engine().keepAcrossScenes(object());
  InitializePurchasing();
}

void BuyingConsumables::onDestroy() {
  if (Purchasing* store = engine().services().find<Purchasing>()) store->detach(*this);
  // A rejected duplicate also passes through here; the comparison keeps it from clearing the live
  // manager's Instance.
  if (Instance.get() == this) Instance.reset();
}

void BuyingConsumables::onFirstFrame() {
  engine().setTimeScale(1);
  coins = engine().prefs().getInt("Credit", 0);
  UpdateUI();
  sceneRefresh();
}

// A scene load frees the mark left in the loaded scene (the first scene has
// none yet); the new scene's references are taken one frame later, once its
// objects have all started.
void BuyingConsumables::onFrame() {
  // One frame creates the mark and returns, the next refreshes, and later frames do nothing until
  // a scene load frees the mark again. The mark must therefore not be kept across scenes.
  if (!sceneMark_) {
    sceneMark_ = engine().createObject("BuyingConsumablesSceneMark");
    refreshPending_ = true;
    return;
  }
  if (refreshPending_) {
    refreshPending_ = false;
    refreshReferences();
    sceneRefresh();
  }
}

void BuyingConsumables::bind(const char* objectName, void (BuyingConsumables::*operation)()) {
  SceneObject* o = engine().findObject(objectName);
  Button* button = o ? o->getComponent<Button>() : nullptr;
  // A missing object or button is skipped silently, because a scene need not hold all of the names
  // that refreshReferences tries.
  if (!button) return;
  // Clearing first keeps repeated refreshes from stacking handlers, which would start several
  // purchases with one press. It also drops handlers that other code put on the same button.
  button->onPress.removeAll();
  Ref<BuyingConsumables> self(this);
  button->onPress.add([self, operation] {
    if (self) ((*self).*operation)();
  });
}

void BuyingConsumables::refreshReferences() {
  try {
    // Dropped before the search, so a scene without this label leaves the reference empty and
    // UpdateUI returns early.
    GoldCountText.reset();
    if (SceneObject* o = engine().findObject("GoldCountText"))
      GoldCountText = o->getComponent<TextLabel>();
    // Two sets of object names lead to the same seven purchases; a scene may use either.
    bind("Pack1Button", &BuyingConsumables::Pack1);
    bind("Pack2Button", &BuyingConsumables::Pack2);
    bind("Pack3Button", &BuyingConsumables::Pack3);
    bind("Pack4Button", &BuyingConsumables::Pack4);
    bind("Gems1Button", &BuyingConsumables::BuyGems1);
    bind("Gems2Button", &BuyingConsumables::BuyGems2);
    bind("Gems3Button", &BuyingConsumables::BuyGems3);
    bind("BuyPack1", &BuyingConsumables::Pack1);
    bind("BuyPack2", &BuyingConsumables::Pack2);
    bind("BuyPack3", &BuyingConsumables::Pack3);
    bind("BuyPack4", &BuyingConsumables::Pack4);
    bind("BuyGems1", &BuyingConsumables::BuyGems1);
    bind("BuyGems2", &BuyingConsumables::BuyGems2);
    bind("BuyGems3", &BuyingConsumables::BuyGems3);
  } catch (const std::exception& e) {
    // An exception ends the remaining bindings of this pass, but the label is still updated below.
    log().warning(std::string("Error refreshing UI references: ") + e.what());
  }
  UpdateUI();
}

void BuyingConsumables::sceneRefresh() {
  // The saved balance is the authority and coins only a copy for display, so it is read again
  // here.
  coins = engine().prefs().getInt("Credit", 0);
  if (GoldCountText) GoldCountText->setText(engine().culture().format(coins, "N0"));
  if (AdManager::Instance) AdManager::Instance->ShowBannerAd();
}

void BuyingConsumables::UpdateUI() {
  // Without a label coins keeps its old value too, so code that needs the current balance must
  // read it itself.
  if (!GoldCountText) return;
  coins = engine().prefs().getInt("Credit", 0);
  GoldCountText->setText(engine().culture().format(coins, "N0"));
  log().info(fmt::format("UI Updated: Displaying {} coins", coins));
}

// --- the store -------------------------------------------------------------------------

void BuyingConsumables::InitializePurchasing() {
  // Does nothing once the store is ready. The outcome arrives through OnInitialized or
  // OnInitializeFailed, and only the former sets the flag.
  if (m_IsInitialized) return;
  Purchasing* store = engine().services().find<Purchasing>();
  if (!store) {
    log().error(fmt::format("IAP Initialization Failed: {}",
                            toString(InitializationFailureReason::PurchasingUnavailable)));
    return;
  }
  std::vector<ProductDefinition> catalogue;
  // These ids come from fields, while GetPurchaseAmount and ProcessPurchase compare against
  // literal ids. A changed or added product needs its id in all three places, or it is sold with
  // an amount of 0.
  for (const std::string* id :
       {&ProductId1, &ProductId2, &ProductId3, &ProductId4, &ProductId7, &ProductId8, &ProductId9})
    catalogue.push_back({*id, ProductType::Consumable});
  store->initialize(catalogue, *this);
}

void BuyingConsumables::OnInitialized(Purchasing& controller) {
  log().info("IAP Successfully Initialized!");
  // The pointer is not owned; PurchaseProduct compares it with the registered service before using
  // it.
  m_StoreController = &controller;
  m_IsInitialized = true;
  for (const Product& p : controller.products())
    log().info(
        fmt::format("Product: {}, Available: {}", p.id, p.availableToPurchase ? "True" : "False"));
}

void BuyingConsumables::OnInitializeFailed(InitializationFailureReason reason,
                                           const std::string& message) {
  if (message.empty()) {
    log().error(fmt::format("IAP Initialization Failed: {}", toString(reason)));
  } else {
    log().error(
        fmt::format("IAP Initialization Failed: {}. Message: {}", toString(reason), message));
  }
  // With the flag false, the next purchase attempt starts initialization again.
  m_IsInitialized = false;
}

void BuyingConsumables::PurchaseProduct(const std::string& productId) {
  // A store replaced since it was started (tests swap it) must start again.
  if (m_StoreController != engine().services().find<Purchasing>()) {
    m_StoreController = nullptr;
    m_IsInitialized = false;
  }
  if (!m_IsInitialized || !m_StoreController) {
    log().error("Store not initialized. Cannot purchase: " + productId);
    // The request is not remembered: this press only starts the store, and the player has to press
    // again once it is ready.
    InitializePurchasing();
    return;
  }
  const Product* product = m_StoreController->findProduct(productId);
  if (!product || !product->availableToPurchase) {
    log().error("Product " + productId + " not available for purchase");
    return;
  }
  log().info("Purchasing product: " + productId);
  // Nothing is credited here; the result comes back through ProcessPurchase or OnPurchaseFailed.
  m_StoreController->initiatePurchase(productId);
}

int BuyingConsumables::GetPurchaseAmount(const std::string& productId) const {
  // Packs are counted in coins and gem ids in diamonds, so the caller must know which wallet the
  // number belongs to. With the default gemAmounts, "gems2" gives 50; an unknown id gives 0.
  if (productId == "pack1") return 50000;
  if (productId == "pack2") return 100000;
  if (productId == "pack3") return 500000;
  if (productId == "pack4") return 1000000;
  if (productId == "gems1") return gemAmounts[0];
  if (productId == "gems2") return gemAmounts[1];
  if (productId == "gems3") return gemAmounts[2];
  return 0;
}

bool BuyingConsumables::alreadyCredited(const std::string& transactionId) const {
  // A purchase without an id cannot be recognised again and counts as new.
  if (transactionId.empty()) return false;
  std::string error;
  auto list = parseJsonText(engine().prefs().getString(kProcessedKey, "[]"), error);
  // A list that is missing or unreadable reads as nothing credited yet.
  if (!list || !list->is_array()) return false;
  for (const auto& id : *list)
    if (id.is_string() && id.get<std::string>() == transactionId) return true;
  return false;
}

void BuyingConsumables::rememberCredited(const std::string& transactionId) {
  if (transactionId.empty()) return;
  std::string error;
  auto stored = parseJsonText(engine().prefs().getString(kProcessedKey, "[]"), error);
  // An unreadable list is replaced by a fresh one, so this purchase at least is remembered.
  nlohmann::json list = stored && stored->is_array() ? *stored : nlohmann::json::array();
  // New ids go to the end and the oldest leave from the front: with 200 stored, the 201st pushes
  // out the first.
  list.push_back(transactionId);
  while (list.size() > kProcessedKept) list.erase(list.begin());
  engine().prefs().setString(kProcessedKey, list.dump());
}

PurchaseProcessingResult BuyingConsumables::ProcessPurchase(const PurchasedProduct& purchase) {
  const std::string& id = purchase.productId;
  if (alreadyCredited(purchase.transactionId)) {
    log().info(fmt::format("Purchase {} of {} was credited before; completed without credit",
                           purchase.transactionId, id));
    // The record lands once under its transaction id, so asking again only
    // fills in one a crash kept from the backend.
    TrackPurchase(id, GetPurchaseAmount(id), purchase.transactionId);
    // Complete lets the store finish the purchase, so it stops being handed over.
    return PurchaseProcessingResult::Complete;
  }
  if (purchasesound) purchasesound->play();
  log().info("Processing purchase: " + id);
  PrefStore& prefs = engine().prefs();
  int before = prefs.getInt("Credit", 0);
  log().info(fmt::format("Coins before purchase: {}", before));

  TrackPurchase(id, GetPurchaseAmount(id), purchase.transactionId);

  // The id goes into the same save as the credit: a crash leaves both or
  // neither, and a redelivered purchase finds its id.
  rememberCredited(purchase.transactionId);
  // An id in neither group adds nothing to a wallet, yet it is still remembered, counted and
  // completed.
  if (id == "pack1" || id == "pack2" || id == "pack3" || id == "pack4") {
    int packCoins = GetPurchaseAmount(id);
    int after = saturatedSum(before, packCoins);
    prefs.setInt("Credit", after);
    log().info(fmt::format("Added {} coins. Before: {}, After: {}", packCoins, before, after));
  } else if (id == "gems1" || id == "gems2" || id == "gems3") {
    DiamondCounter& diamonds = DiamondCounter::Instance(engine());
    // The clamped total minus the current count is what still fits: 30 held plus 50 adds 50, while
    // 2147483640 held plus 50 adds only 7. At the limit the result is 0 and the call is skipped.
    int add = saturatedSum(diamonds.Diamonds(), GetPurchaseAmount(id)) - diamonds.Diamonds();
    if (add > 0) diamonds.AddDiamonds(add);
  }
  // The days-in-game statistics count every purchase.
  prefs.setInt("Bought Items", saturatedSum(prefs.getInt("Bought Items", 0), 1));
  prefs.save();

  SetPurchasedBadge("true");
  // Set here because UpdateUI leaves coins alone in a scene without the label, and the log line
  // below reports it.
  coins = prefs.getInt("Credit", 0);
  UpdateUI();
  log().info(fmt::format("Purchase Complete - Product: {}, Total coins: {}", id, coins));
  return PurchaseProcessingResult::Complete;
}

void BuyingConsumables::OnPurchaseFailed(const Product& product,
                                         const PurchaseFailureDescription& failure) {
  // Only logs: credit and history are written in ProcessPurchase alone, so there is nothing to
  // undo.
  if (failure.message.empty()) {
    log().info(fmt::format("Purchase failed - Product: '{}', Reason: {}", product.id,
                           toString(failure.reason)));
  } else {
    log().info(fmt::format("Purchase failed - Product: '{}', Reason: {}, Details: {}", product.id,
                           toString(failure.reason), failure.message));
  }
}

// --- the backend -----------------------------------------------------------------------

void BuyingConsumables::TrackPurchase(const std::string& productId, int amount,
                                      const std::string& transactionId) {
  // A skipped record is not queued for a later login.
  if (!loggedIn()) {
    log().info("Purchase tracking skipped: the player is not logged in");
    return;
  }
  Track track;
  // The time is taken now, so a record that waits in the queue keeps its purchase time rather than
  // its sending time.
  track.record = {productId, amount, engine().culture().roundTripUtc(engine().clock().utcNow()),
                  runningPlatformName()};
  track.transactionId = transactionId;
  if (track.transactionId.empty()) {
    std::random_device device;
    // Time, a running counter and a random number together keep generated ids apart, even for two
    // purchases in the same instant or after a restart resets the counter.
    track.transactionId =
        fmt::format("local-{}-{}-{:08x}", track.record.date, ++idCounter_, device());
  }
  tracks_.push_back(std::move(track));
  // While a request is under way the record just waits; trackDone will reach it.
  if (!tracking_) runNextTrack();
}

void BuyingConsumables::runNextTrack() {
  BackendClient* client = backend();
  if (tracks_.empty() || !client) {
    // Without a client the waiting records are dropped and the queue is left idle, ready for the
    // next TrackPurchase.
    tracks_.clear();
    tracking_ = false;
    return;
  }
  tracking_ = true;
  // The record stays at the front until trackDone removes it, because the callbacks below read it
  // from there.
  const Track& track = tracks_.front();
  AppendRequest request;
  request.key = kHistoryKey;
  request.item = track.record.toJson();
  // The backend recognises a repeated append by this id and reports false, which also ends the
  // record's turn.
  request.clientId = track.transactionId;
  request.field = "purchases";
  request.permission = DataPermission::Private;
  Ref<BuyingConsumables> self(this);
  client->appendUserData(
      request,
      [self](bool appended) {
        if (!self) return;
        if (appended) {
          self->log().info("Purchase tracked successfully");
        } else {
          self->log().info("Purchase " + self->tracks_.front().transactionId +
                           " was tracked before");
        }
        self->trackDone();
      },
      [self](const BackendError& e) {
        if (!self) return;
        // This path leaves without trackDone, so the queue stays held until the recovery finishes.
        // After other errors the record is given up and the next one starts.
        if (e.code == "not_a_list") return self->replaceUnreadableHistory(self->tracks_.front(), e);
        self->log().error("Failed to update purchase history: " + report(e));
        self->trackDone();
      });
}

void BuyingConsumables::trackDone() {
  // While the component lives, each append or recovery must end here once: missing it would leave
  // tracking_ set and stall the queue, and calling it twice would drop a waiting record.
  if (!tracks_.empty()) tracks_.pop_front();
  tracking_ = false;
  runNextTrack();
}

// The stored history is no list of purchases: it is copied aside under a key
// of its own, and a history holding only the new record takes its place.
void BuyingConsumables::replaceUnreadableHistory(const Track& track,
                                                 const BackendError& appendError) {
  BackendClient* client = backend();
  if (!client) return trackDone();
  log().error("Failed to parse purchase history: " + appendError.details);
  PurchaseHistory fresh;
  fresh.purchases.push_back(track.record);
  // The text is made before the request, so the callbacks carry their own copy and do not depend
  // on the queued record.
  std::string text = fresh.toText();
  Ref<BuyingConsumables> self(this);
  client->getUserData(
      {kHistoryKey},
      [self, text](const UserData& data) {
        if (!self) return;
        BackendClient* c = self->backend();
        if (!c) return self->trackDone();
        // The fresh history and the copy of the old one travel in the same update, rather than the
        // old text being overwritten first. If no old value is found, only the fresh history is
        // written.
        std::map<std::string, std::string> values = {{kHistoryKey, text}};
        auto stored = data.find(kHistoryKey);
        if (stored != data.end()) {
          const Engine& e = self->engine();
          // The key ends in the current UTC time to the second, so recoveries at different seconds
          // keep separate copies.
          std::string aside = fmt::format(
              "{}_unreadable_{}", kHistoryKey,
              e.culture().formatDate(LocalTime(self->engine().clock().utcNow().time_since_epoch()),
                                     "yyyyMMddHHmmss"));
          values[aside] = stored->second.value;
          self->log().warning("The unreadable purchase history is kept as " + aside);
        }
        c->updateUserData(
            values, DataPermission::Private,
            [self] {
              if (!self) return;
              self->log().info("Purchase tracked successfully");
              self->trackDone();
            },
            [self](const BackendError& e) {
              if (!self) return;
              self->log().error("Failed to update purchase history: " + report(e));
              self->trackDone();
            });
      },
      [self](const BackendError& e) {
        if (!self) return;
        // When the old text cannot be read nothing is written, so the stored history stays as it
        // was.
        self->log().error("Failed to get purchase history: " + report(e));
        self->trackDone();
      });
}

void BuyingConsumables::SetPurchasedBadge(const std::string& badgeType) {
  // Also guarantees that backend() below is not null. The badge is written as public data, unlike
  // the private history, and a failed write is only logged.
  if (!loggedIn()) return;
  Ref<BuyingConsumables> self(this);
  backend()->updateUserData(
      {{kBadgeKey, badgeType}}, DataPermission::Public,
      [self, badgeType] {
        if (self) self->log().info("Purchased badge type " + badgeType + " set successfully");
      },
      [self](const BackendError& e) {
        if (self) self->log().error("Failed to set badge: " + report(e));
      });
}

}  // namespace lumora
