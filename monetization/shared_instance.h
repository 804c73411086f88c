#pragma once

#include <concepts>

#include "engine/component.h"
#include "engine/ref.h"

namespace lumora {

// The live component behind an interface, for components in other folders
// that the advert reward reaches: the component registers itself when it is
// created, and reads as absent once it is freed with its scene.
template <class Interface>
class SharedInstance {
 public:
  template <class C>
  requires std::derived_from<C, Component> && std::derived_from<C, Interface>
  static void set(C& component) {
    ref_ = Ref<Component>(static_cast<Component&>(component));
    target_ = &component;
  }
  static void clear() {
    ref_.reset();
    target_ = nullptr;
  }
  static Interface* get() {
    Component* c = ref_.get();
    if (!c || c->object().isDestroyed()) return nullptr;
    return target_;
  }

 private:
  static inline Ref<Component> ref_;
  static inline Interface* target_ = nullptr;
};

// The advert missions' counter (WatchAdsMission).
class AdWatchCounter {
 public:
  virtual ~AdWatchCounter() = default;
  virtual void OnAdWatched() = 0;
};

// The diamond exchange's conversion effect (DiamondToCoinConverter).
class CoinConversionEffect {
 public:
  virtual ~CoinConversionEffect() = default;
  virtual void TryConvertDiamondsToCoins() = 0;
};

using WatchAdsMissionInstance = SharedInstance<AdWatchCounter>;
using DiamondToCoinConverterInstance = SharedInstance<CoinConversionEffect>;

}  // namespace lumora
