#pragma once

#include <array>
#include <deque>
#include <string>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"
#include "monetization/purchase_history.h"
#include "platform/backend_client.h"
#include "platform/services/purchasing.h"

namespace lumora {

// The one purchase manager of the run: registers the packs with the phone's
// store, starts purchases, credits what was paid to the wallet, and keeps
// the purchase history and the buyer mark on the backend.
class BuyingConsumables : public Component, public PurchasingListener {
 public:
  static inline Ref<BuyingConsumables> Instance;

  Purchasing* m_StoreController = nullptr;
  bool m_IsInitialized = false;

  std::string ProductId1 = "pack1";
  std::string ProductId2 = "pack2";
  std::string ProductId3 = "pack3";
  std::string ProductId4 = "pack4";
  std::string ProductId7 = "gems1";
  std::string ProductId8 = "gems2";
  std::string ProductId9 = "gems3";

  Ref<SoundSource> purchasesound;
  std::array<int, 3> gemAmounts = {20, 50, 100};
  Ref<TextLabel> GoldCountText;
  int coins = 0;

  // Where the transactions already credited are kept, in the preference
  // store, so that a purchase handed over again is not credited twice.
  static constexpr const char* kProcessedKey = "ProcessedPurchases";

  BuyingConsumables();

  void Pack1() { PurchaseProduct(ProductId1); }
  void Pack2() { PurchaseProduct(ProductId2); }
  void Pack3() { PurchaseProduct(ProductId3); }
  void Pack4() { PurchaseProduct(ProductId4); }
  void BuyGems1() { PurchaseProduct(ProductId7); }
  void BuyGems2() { PurchaseProduct(ProductId8); }
  void BuyGems3() { PurchaseProduct(ProductId9); }

  void PurchaseProduct(const std::string& productId);
  void InitializePurchasing();
  bool IsIAPReady() const { return m_IsInitialized; }
  void UpdateUI();
  int GetPurchaseAmount(const std::string& productId) const;

  // The history record is appended under transactionId, so that a repeated
  // append lands once; an empty id gets a fresh one.
  void TrackPurchase(const std::string& productId, int amount,
                     const std::string& transactionId = {});
  void SetPurchasedBadge(const std::string& badgeType);

  // The purchasing service's listener.
  void OnInitialized(Purchasing& controller) override;
  void OnInitializeFailed(InitializationFailureReason reason, const std::string& message) override;
  PurchaseProcessingResult ProcessPurchase(const PurchasedProduct& purchase) override;
  void OnPurchaseFailed(const Product& product, const PurchaseFailureDescription& failure) override;

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onDestroy() override;

 private:
  struct Track {
    PurchaseRecord record;
    std::string transactionId;
  };
  BackendClient* backend();
  bool loggedIn();
  void refreshReferences();
  void sceneRefresh();
  void bind(const char* objectName, void (BuyingConsumables::*operation)());
  bool alreadyCredited(const std::string& transactionId) const;
  void rememberCredited(const std::string& transactionId);
  void runNextTrack();
  void trackDone();
  void replaceUnreadableHistory(const Track& track, const BackendError& appendError);

  Ref<SceneObject> sceneMark_;
  bool refreshPending_ = false;
  // One history update at a time, so that a recovery's read and write are
  // not overtaken by the next purchase.
  std::deque<Track> tracks_;
  bool tracking_ = false;
  int idCounter_ = 0;
};

}  // namespace lumora
