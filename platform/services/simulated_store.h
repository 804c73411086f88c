#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"
#include "platform/services/purchasing.h"

namespace lumora {

class Engine;

// The purchase sheet's behaviour: the back key cancels, like "Cancel".
class PurchaseSheetView : public Component {
 public:
  std::string productId;
  std::function<void()> cancel;
  void onFrame() override;
};

// A phone's store on the desktop. A purchase opens a sheet in the persistent
// scene ("PurchaseSheet": the product, its price, "Buy" and "Cancel"; the
// back key cancels). What "Buy" does follows the settings at that moment:
// `store.simulated.decline` declines the payment, `store.simulated.fail`
// fails the purchase, `store.simulated.pending` leaves the payment pending
// until the next start; otherwise the purchase is paid. With
// `store.simulated.startFails` the store never starts. Unfinished purchases
// are kept in the given file.
class SimulatedStore final : public StoreBase {
 public:
  SimulatedStore(Engine& engine, std::filesystem::path file);
  ~SimulatedStore() override;

  // The price the store lists for a product id.
  static std::string priceOf(const std::string& productId);

  // The sheet's answers, also for the game driver.
  void pressBuy();
  void pressCancel();

 protected:
  std::optional<InitializationFailureReason> startProblem(std::string& message) override;
  Product describe(const ProductDefinition& definition) override;
  void begin(const Product& product) override;
  std::string newTransactionId() override;

 private:
  void closeSheet();

  Engine& engine_;
  Ref<SceneObject> sheet_;
  std::shared_ptr<bool> sheetAlive_ = std::make_shared<bool>(true);
  int counter_ = 0;
};

}  // namespace lumora
