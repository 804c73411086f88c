#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/services.h"

namespace lumora {

enum class ProductType { Consumable };

// One entry of the catalogue the game registers with the store.
struct ProductDefinition {
  std::string id;
  ProductType type = ProductType::Consumable;
};

// A product as the store knows it.
struct Product {
  std::string id;
  ProductType type = ProductType::Consumable;
  bool availableToPurchase = false;
  std::string title;
  std::string priceText;  // e.g. "$4.99"
};

// A paid product handed to the game; it stays unfinished (and is handed over
// again at the next start) until the game completes it.
struct PurchasedProduct {
  std::string productId;
  std::string transactionId;
};

enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };

enum class PurchaseFailureReason {
  PurchasingUnavailable,
  ExistingPurchasePending,
  ProductUnavailable,
  SignatureInvalid,
  UserCancelled,
  PaymentDeclined,
  DuplicateTransaction,
  Unknown,
};

struct PurchaseFailureDescription {
  std::string productId;
  PurchaseFailureReason reason = PurchaseFailureReason::Unknown;
  std::string message;
};

const char* toString(InitializationFailureReason reason);
const char* toString(PurchaseFailureReason reason);

enum class PurchaseProcessingResult { Complete, Pending };

class Purchasing;

// What the store tells the game. Every call arrives on the main thread at
// step 1 of a later frame, never inside the call that caused it.
class PurchasingListener {
 public:
  virtual ~PurchasingListener() = default;
  virtual void OnInitialized(Purchasing& controller) = 0;
  // message is empty when the store gives none.
  virtual void OnInitializeFailed(InitializationFailureReason reason,
                                  const std::string& message) = 0;
  // Complete finishes the purchase; Pending keeps it until
  // confirmPendingPurchase.
  virtual PurchaseProcessingResult ProcessPurchase(const PurchasedProduct& purchase) = 0;
  virtual void OnPurchaseFailed(const Product& product,
                                const PurchaseFailureDescription& failure) = 0;
};

// The phone's store: a catalogue of consumables, one purchase open at a time,
// and paid purchases kept until the game completes them.
class Purchasing : public Service {
 public:
  // Registers the catalogue and starts the store; the listener hears whether
  // it is ready. The listener must be detached before it goes away.
  virtual void initialize(const std::vector<ProductDefinition>& catalogue,
                          PurchasingListener& listener) = 0;
  virtual void detach(PurchasingListener& listener) = 0;
  virtual bool ready() const = 0;

  virtual const Product* findProduct(const std::string& id) const = 0;
  virtual std::vector<Product> products() const = 0;
  // The answer comes through the listener.
  virtual void initiatePurchase(const std::string& productId) = 0;
  virtual void confirmPendingPurchase(const std::string& transactionId) = 0;
  // Paid purchases the game has not completed yet.
  virtual std::vector<PurchasedProduct> unfinished() const = 0;
};

// The store's bookkeeping shared by the simulated and the scripted store:
// the catalogue, the one open purchase, and the unfinished purchases, kept in
// a JSON file (written to a side file and renamed) so that a purchase paid
// but not completed when the game stopped is handed over at the next start.
class StoreBase : public Purchasing {
 public:
  // file empty: unfinished purchases live in memory only.
  StoreBase(MainThreadQueue& mainThread, Logger& log, std::filesystem::path file);
  ~StoreBase() override;

  void initialize(const std::vector<ProductDefinition>& catalogue,
                  PurchasingListener& listener) override;
  void detach(PurchasingListener& listener) override;
  bool ready() const override { return ready_; }
  const Product* findProduct(const std::string& id) const override;
  std::vector<Product> products() const override;
  void initiatePurchase(const std::string& productId) override;
  void confirmPendingPurchase(const std::string& transactionId) override;
  std::vector<PurchasedProduct> unfinished() const override;

  // The product whose purchase is open, if any.
  const std::optional<std::string>& openPurchase() const { return open_; }

 protected:
  // Why the start fails (nullopt: it succeeds), and the message with it.
  virtual std::optional<InitializationFailureReason> startProblem(std::string& message) = 0;
  // How the store lists a product of the catalogue.
  virtual Product describe(const ProductDefinition& definition) = 0;
  // A purchase was opened: ask the player (or the test).
  virtual void begin(const Product& product) = 0;
  virtual std::string newTransactionId() = 0;

  // Ends the open purchase: paid (handed to the game), left pending (paid
  // later: kept on disk, handed over at the next start), or failed.
  void pay();
  void leavePending();
  void fail(PurchaseFailureReason reason, std::string message);

  Logger& log_;

 private:
  struct Unfinished {
    PurchasedProduct purchase;
    // False while the payment is still pending: not handed over this run.
    bool paid = true;
    bool delivering = false;
  };
  void post(std::function<void()> task);
  void deliver(const std::string& transactionId);
  void load();
  void save();
  Unfinished* find(const std::string& transactionId);

  MainThreadQueue& mainThread_;
  std::filesystem::path file_;
  PurchasingListener* listener_ = nullptr;
  bool ready_ = false;
  std::map<std::string, Product> products_;
  std::vector<std::string> order_;
  std::optional<std::string> open_;
  std::vector<Unfinished> unfinished_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The store for tests: every purchase waits for the test's answer
// (buy/cancel/decline/fail/leavePending); the start can be made to fail;
// products can be made unavailable; transaction ids are "T1", "T2", ….
class ScriptedStore final : public StoreBase {
 public:
  explicit ScriptedStore(MainThreadQueue& mainThread, Logger& log, std::filesystem::path file = {})
      : StoreBase(mainThread, log, std::move(file)) {}

  void failStart(InitializationFailureReason reason, std::string message = {}) {
    startFailure_ = reason;
    startMessage_ = std::move(message);
  }
  void succeedStart() { startFailure_.reset(); }
  void setUnavailable(const std::string& productId) { unavailable_.push_back(productId); }
  // The next transaction id handed out, for redelivery tests.
  void setNextTransactionId(std::string id) { nextId_ = std::move(id); }

  int starts() const { return starts_; }
  const std::vector<std::string>& asked() const { return asked_; }

  void buy() { pay(); }
  void cancel() { fail(PurchaseFailureReason::UserCancelled, "The player cancelled."); }
  void decline() { fail(PurchaseFailureReason::PaymentDeclined, "The payment was declined."); }
  void failWith(PurchaseFailureReason reason, std::string message) {
    fail(reason, std::move(message));
  }
  void keepPending() { leavePending(); }

 protected:
  std::optional<InitializationFailureReason> startProblem(std::string& message) override;
  Product describe(const ProductDefinition& definition) override;
  void begin(const Product& product) override { asked_.push_back(product.id); }
  std::string newTransactionId() override;

 private:
  std::optional<InitializationFailureReason> startFailure_;
  std::string startMessage_;
  std::vector<std::string> unavailable_;
  std::vector<std::string> asked_;
  std::string nextId_;
  int starts_ = 0;
  int counter_ = 0;
};

}  // namespace lumora
