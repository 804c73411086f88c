/*
 * Carries purchases from request to completion for the stores built on StoreBase, and holds a
 * scripted store whose answers are set beforehand. initialize builds the product list and must
 * succeed before initiatePurchase is accepted. One purchase at a time is open, and pay,
 * leavePending or fail settles it. Paid and pending purchases sit in unfinished_, mirrored to a
 * file, until the listener completes them or they are confirmed later. Listener calls go through
 * the main thread queue and use whichever listener is set when the task runs.
 */
#include "platform/services/purchasing.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/json_text.h"

namespace lumora {

const char* toString(InitializationFailureReason reason) {
  switch (reason) {
    case InitializationFailureReason::PurchasingUnavailable:
      return "PurchasingUnavailable";
    case InitializationFailureReason::NoProductsAvailable:
      return "NoProductsAvailable";
    case InitializationFailureReason::AppNotKnown:
      return "AppNotKnown";
  }
  // Reached only when the value matches no enumerator, for instance after a cast from a number.
  return "Unknown";
}

const char* toString(PurchaseFailureReason reason) {
  switch (reason) {
    case PurchaseFailureReason::PurchasingUnavailable:
      return "PurchasingUnavailable";
    case PurchaseFailureReason::ExistingPurchasePending:
      return "ExistingPurchasePending";
    case PurchaseFailureReason::ProductUnavailable:
      return "ProductUnavailable";
    case PurchaseFailureReason::SignatureInvalid:
      return "SignatureInvalid";
    case PurchaseFailureReason::UserCancelled:
      return "UserCancelled";
    case PurchaseFailureReason::PaymentDeclined:
      return "PaymentDeclined";
    case PurchaseFailureReason::DuplicateTransaction:
      return "DuplicateTransaction";
    case PurchaseFailureReason::Unknown:
      return "Unknown";
  }
  return "Unknown";
}

StoreBase::StoreBase(MainThreadQueue& mainThread, Logger& log, std::filesystem::path file)
    : log_(log), mainThread_(mainThread), file_(std::move(file)) {
  load();
}

StoreBase::~StoreBase() {
  *alive_ = false;
}

void StoreBase::post(std::function<void()> task) {
  // The task shares ownership of the flag, so one still queued after the store is destroyed reads
  // false and does not touch the store.
  mainThread_.post([alive = alive_, task = std::move(task)] {
    if (*alive) task();
  });
}

void StoreBase::initialize(const std::vector<ProductDefinition>& catalogue,
                           PurchasingListener& listener) {
  listener_ = &listener;
  std::string message;
  // A value means that the store cannot start. Products from an earlier start stay listed, but
  // with ready_ false every purchase is refused.
  if (auto problem = startProblem(message)) {
    ready_ = false;
    InitializationFailureReason reason = *problem;
    post([this, reason, message] {
      if (listener_) listener_->OnInitializeFailed(reason, message);
    });
    return;
  }
  products_.clear();
  order_.clear();
  for (const ProductDefinition& d : catalogue) {
    // An id given twice keeps its first place but takes its last definition: a, b, a lists a, b,
    // with a described by the third entry.
    if (products_.count(d.id) == 0) order_.push_back(d.id);
    products_[d.id] = describe(d);
  }
  ready_ = true;
  // Queued ahead of the deliveries below, which are for a listener that has been told the store is
  // ready.
  post([this] {
    if (listener_) listener_->OnInitialized(*this);
  });
  // What was paid and never completed is handed over once the game listens.
  for (const Unfinished& u : unfinished_)
    if (u.paid && !u.delivering) deliver(u.purchase.transactionId);
}

void StoreBase::detach(PurchasingListener& listener) {
  // A listener that has already been replaced cannot detach its successor.
  if (listener_ == &listener) listener_ = nullptr;
}

// The pointer leads into products_, which initialize clears, so it must not be kept across a
// restart.
const Product* StoreBase::findProduct(const std::string& id) const {
  auto it = products_.find(id);
  return it == products_.end() ? nullptr : &it->second;
}

std::vector<Product> StoreBase::products() const {
  std::vector<Product> all;
  for (const std::string& id : order_) all.push_back(products_.at(id));
  return all;
}

void StoreBase::initiatePurchase(const std::string& productId) {
  // productId is captured by reference because the lambda runs only within this call. The posted
  // task outlives the call and therefore takes copies. An unknown id is reported with a
  // placeholder product, so the listener still gets one.
  auto refuse = [this, &productId](PurchaseFailureReason reason, std::string message) {
    const Product* known = findProduct(productId);
    Product product =
        known ? *known : Product{productId, ProductType::Consumable, false, productId, ""};
    PurchaseFailureDescription failure{productId, reason, std::move(message)};
    post([this, product, failure] {
      if (listener_) listener_->OnPurchaseFailed(product, failure);
    });
  };
  if (!ready_)
    return refuse(PurchaseFailureReason::PurchasingUnavailable, "The store is not started.");
  const Product* product = findProduct(productId);
  if (!product || !product->availableToPurchase)
    return refuse(PurchaseFailureReason::ProductUnavailable,
                  "The product is not available for purchase.");
  // One pending payment blocks purchases of every product. A paid purchase that merely waits for
  // confirmation does not.
  bool pendingPayment = std::any_of(unfinished_.begin(), unfinished_.end(),
                                    [](const Unfinished& u) { return !u.paid; });
  if (open_ || pendingPayment)
    return refuse(PurchaseFailureReason::ExistingPurchasePending,
                  "Another purchase is still open.");
  // Set before begin, since pay, leavePending and fail return at once when nothing is open. This
  // lets begin settle the purchase right away.
  open_ = productId;
  begin(*product);
}

void StoreBase::pay() {
  if (!open_) return;
  Unfinished u{{*open_, newTransactionId()}, true, false};
  open_.reset();
  // Copied out first, because u is moved into the list on the next line.
  std::string id = u.purchase.transactionId;
  unfinished_.push_back(std::move(u));
  // Saved before delivery is queued, so a purchase already paid for can be handed over in the next
  // run if this one stops first.
  save();
  deliver(id);
}

// Records the purchase without delivering it. While the entry is unpaid, initiatePurchase refuses
// further purchases.
void StoreBase::leavePending() {
  if (!open_) return;
  Unfinished u{{*open_, newTransactionId()}, false, false};
  log_.info(fmt::format("Store: the payment for {} is pending ({})", u.purchase.productId,
                        u.purchase.transactionId));
  open_.reset();
  unfinished_.push_back(std::move(u));
  save();
}

void StoreBase::fail(PurchaseFailureReason reason, std::string message) {
  if (!open_) return;
  const Product* known = findProduct(*open_);
  Product product = known ? *known : Product{*open_, ProductType::Consumable, false, *open_, ""};
  PurchaseFailureDescription failure{*open_, reason, std::move(message)};
  // Cleared before the listener hears of the failure, so it can start another purchase from its
  // callback. The product and the failure were copied from open_ above for this reason.
  open_.reset();
  post([this, product, failure] {
    if (listener_) listener_->OnPurchaseFailed(product, failure);
  });
}

// The result points into unfinished_ and must not be used after that list changes.
StoreBase::Unfinished* StoreBase::find(const std::string& transactionId) {
  for (Unfinished& u : unfinished_)
    if (u.purchase.transactionId == transactionId) return &u;
  return nullptr;
}

void StoreBase::deliver(const std::string& transactionId) {
  // Marked before posting, so another initialize in the meantime skips this entry and does not
  // deliver it twice.
  if (Unfinished* u = find(transactionId)) u->delivering = true;
  post([this, transactionId] {
    // Looked up again by id, because the purchase may have been confirmed while the task was
    // waiting.
    Unfinished* u = find(transactionId);
    if (!u) return;
    u->delivering = false;
    // Nobody listens: it stays unfinished for the next listener.
    if (!listener_) return;
    // A copy, since the listener may call confirmPendingPurchase from inside ProcessPurchase and
    // erase the entry. The confirmation below then finds nothing and returns. With a result other
    // than Complete, the entry stays until it is confirmed or a later initialize delivers it
    // again.
    PurchasedProduct purchase = u->purchase;
    if (listener_->ProcessPurchase(purchase) == PurchaseProcessingResult::Complete)
      confirmPendingPurchase(transactionId);
  });
}

void StoreBase::confirmPendingPurchase(const std::string& transactionId) {
  auto it = std::find_if(unfinished_.begin(), unfinished_.end(), [&](const Unfinished& u) {
    return u.purchase.transactionId == transactionId;
  });
  // An unknown or already confirmed id is ignored, without rewriting the file.
  if (it == unfinished_.end()) return;
  unfinished_.erase(it);
  save();
}

// Includes payments still pending as well as paid purchases.
std::vector<PurchasedProduct> StoreBase::unfinished() const {
  std::vector<PurchasedProduct> all;
  for (const Unfinished& u : unfinished_) all.push_back(u.purchase);
  return all;
}

void StoreBase::load() {
  if (file_.empty()) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;  // nothing left unfinished
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto doc = parseJsonText(text, error);
  if (doc && doc->is_object() && doc->contains("unfinished") && (*doc)["unfinished"].is_array()) {
    try {
      for (const auto& entry : (*doc)["unfinished"]) {
        // A payment pending when the game stopped has gone through since.
        unfinished_.push_back({{entry.at("product_id").get<std::string>(),
                                entry.at("transaction_id").get<std::string>()},
                               true,
                               false});
      }
      return;
    } catch (const nlohmann::json::exception& e) {
      // Discards the entries read before the faulty one, so no half-read list is delivered.
      unfinished_.clear();
      error = e.what();
    }
  }
  // Kept aside for a person to look at, rather than overwritten.
  std::filesystem::path aside = file_;
  aside += ".unreadable";
  std::error_code ec;
  std::filesystem::rename(file_, aside, ec);
  log_.warning(fmt::format("Store: {} cannot be read ({}); moved to {}", file_.string(),
                           error.empty() ? "not a purchase file" : error, aside.string()));
}

void StoreBase::save() {
  if (file_.empty()) return;
  nlohmann::json list = nlohmann::json::array();
  for (const Unfinished& u : unfinished_)
    list.push_back({{"product_id", u.purchase.productId},
                    {"transaction_id", u.purchase.transactionId},
                    {"paid", u.paid}});
  // Text that is not valid UTF-8 is replaced, as dump would otherwise throw and the purchases
  // would not be saved.
  std::string text = nlohmann::json{{"unfinished", list}}.dump(
      2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // The new list is completed in a side file and then renamed over the old one, so a failed write
  // leaves the last good list untouched. The stream is closed by its block before the rename.
  std::filesystem::path partial = file_;
  partial += ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    if (!out.flush()) {
      log_.error(fmt::format("Store: cannot write {}", partial.string()));
      return;
    }
  }
  std::filesystem::rename(partial, file_, ec);
  if (ec) log_.error(fmt::format("Store: cannot keep {}: {}", file_.string(), ec.message()));
}

// --- ScriptedStore ---------------------------------------------------------------------

std::optional<InitializationFailureReason> ScriptedStore::startProblem(std::string& message) {
  ++starts_;
  // Set even when the start succeeds; initialize uses it only for a failure.
  message = startMessage_;
  return startFailure_;
}

Product ScriptedStore::describe(const ProductDefinition& d) {
  // Read when the catalogue is described, so a change to the list shows only after the next
  // initialize.
  bool available = std::find(unavailable_.begin(), unavailable_.end(), d.id) == unavailable_.end();
  return {d.id, d.type, available, d.id, "$0.99"};
}

std::string ScriptedStore::newTransactionId() {
  // A preset id is used once, as the exchange empties it, and it does not advance the counter:
  // with "X" preset on a new store the ids run X, T1, T2.
  if (!nextId_.empty()) return std::exchange(nextId_, {});
  return "T" + std::to_string(++counter_);
}

}  // namespace lumora
