/*
 * Sells products from a fixed list through a sheet built in the persistent scene. begin shows the
 * sheet, and its buttons, the back key and outside callers end in pressBuy or pressCancel. Those
 * close the sheet and pass one outcome to the base class: paid, pending or failed. The sheet's
 * callbacks hold a weak reference to sheetAlive_, which dies with the store, so a sheet that
 * outlasts the store for a moment calls nothing.
 */
#include "platform/services/simulated_store.h"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <random>

#include "engine/engine.h"
#include "engine/ui/ui_builder.h"

namespace lumora {

namespace {

struct Listing {
  const char* title;
  const char* price;
};

// The store's own listing; ids it does not list cannot be bought.
const std::map<std::string, Listing>& listings() {
  static const std::map<std::string, Listing> kListings = {
      {"pack1", {"50,000 Coins", "$0.99"}},  {"pack2", {"100,000 Coins", "$1.99"}},
      {"pack3", {"500,000 Coins", "$4.99"}}, {"pack4", {"1,000,000 Coins", "$9.99"}},
      {"gems1", {"20 Diamonds", "$0.99"}},   {"gems2", {"50 Diamonds", "$1.99"}},
      {"gems3", {"100 Diamonds", "$3.99"}},
  };
  return kListings;
}

constexpr float kCanvasWidth = 1920, kCanvasHeight = 1080;

}  // namespace

void PurchaseSheetView::onFrame() {
  // cancel may be unset, and then the back key does nothing here.
  if (cancel && engine().input().backPressed()) cancel();
}

SimulatedStore::SimulatedStore(Engine& engine, std::filesystem::path file)
    : StoreBase(engine.mainThread(), engine.log(), std::move(file)), engine_(engine) {}

SimulatedStore::~SimulatedStore() {
  // The sheet belongs to the persistent scene, not to the store, so it has to be removed here.
  if (sheet_) sheet_->destroy();
}

std::string SimulatedStore::priceOf(const std::string& productId) {
  auto it = listings().find(productId);
  return it == listings().end() ? std::string() : it->second.price;
}

std::optional<InitializationFailureReason> SimulatedStore::startProblem(std::string& message) {
  if (!engine_.settings().storeStartFails) return std::nullopt;
  message = "The store is not available on this device.";
  return InitializationFailureReason::PurchasingUnavailable;
}

Product SimulatedStore::describe(const ProductDefinition& d) {
  auto it = listings().find(d.id);
  // An id outside the list is still described, with the flag false, the id as its title and no
  // price, so the caller gets an answer for it too.
  if (it == listings().end()) return {d.id, d.type, false, d.id, ""};
  return {d.id, d.type, true, it->second.title, it->second.price};
}

std::string SimulatedStore::newTransactionId() {
  // Unique across runs: the moment, a count and a random part.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                engine_.clock().utcNow().time_since_epoch())
                .count();
  std::random_device device;
  // Ids made in the same millisecond differ by the count, which starts over in each run; the
  // random part then tells runs apart. The first id of a run looks like
  // SIM-1700000000000-1-00c0ffee.
  return fmt::format("SIM-{}-{}-{:08x}", ms, ++counter_, device());
}

void SimulatedStore::begin(const Product& product) {
  // sheet_ can refer to only one sheet, so an older one has to go first or it would stay on the
  // screen.
  closeSheet();
  Scene& scene = engine_.persistentScene();
  Engine::Construction construction(engine_);
  SceneObject& root = ui::fill(scene, nullptr, "PurchaseSheet");
  // The loaded scene's immediate-mode pass is neither drawn nor clicked
  // beneath the sheet, and the shade takes every press meant for it.
  root.addComponent<ScreenCover>();
  auto& view = root.addComponent<PurchaseSheetView>();
  view.productId = product.id;
  std::weak_ptr<bool> alive = sheetAlive_;
  view.cancel = [this, alive] {
    if (!alive.expired()) pressCancel();
  };
  // The shade is a button without a handler, as large as the canvas: a press beside the card is
  // swallowed and does not cancel.
  ui::button(scene, &root, "Shade", {0, 0}, {kCanvasWidth, kCanvasHeight}, "",
             Color::rgba8(0, 0, 0, 170));
  Image& card = ui::panel(scene, &root, "Card", {0, -60}, {980, 600}, Color::rgba8(248, 248, 252),
                          "store/sheet_card.svg");
  SceneObject* face = &card.object();
  ui::label(scene, face, "SheetStore", {0, 240}, {900, 60}, "Lumora Store", 34,
            Color::rgba8(90, 96, 120));
  ui::label(scene, face, "SheetTitle", {0, 140}, {900, 90}, product.title, 60,
            Color::rgba8(30, 32, 48));
  ui::label(scene, face, "SheetPrice", {0, 50}, {900, 70}, product.priceText, 48,
            Color::rgba8(20, 120, 70));
  ui::label(scene, face, "SheetNote", {0, -30}, {900, 50}, "Simulated purchase: no money is taken",
            28, Color::rgba8(120, 124, 140));
  Button& buy =
      ui::button(scene, face, "SheetBuy", {0, -130}, {820, 110}, "Buy", Color::rgba8(30, 150, 80));
  Button& cancel = ui::button(scene, face, "SheetCancel", {0, -240}, {820, 80}, "Cancel",
                              Color::rgba8(150, 154, 170));
  buy.onPress.add([this, alive] {
    if (!alive.expired()) pressBuy();
  });
  cancel.onPress.add([this, alive] {
    if (!alive.expired()) pressCancel();
  });
  sheet_ = root;
}

void SimulatedStore::closeSheet() {
  if (sheet_) sheet_->destroy();
  sheet_.reset();
}

void SimulatedStore::pressBuy() {
  // A press that comes after the purchase has ended, such as a late one from the driver, finds no
  // open purchase and changes nothing.
  if (!openPurchase()) return;
  closeSheet();
  const Settings& s = engine_.settings();
  // The first setting that is on wins: with both decline and fail set, the payment is declined.
  if (s.storeDecline)
    return fail(PurchaseFailureReason::PaymentDeclined, "The payment was declined.");
  if (s.storeFail)
    return fail(PurchaseFailureReason::Unknown, "The store could not complete the purchase.");
  if (s.storePending) return leavePending();
  pay();
}

void SimulatedStore::pressCancel() {
  if (!openPurchase()) return;
  closeSheet();
  fail(PurchaseFailureReason::UserCancelled, "The player cancelled the purchase.");
}

}  // namespace lumora
