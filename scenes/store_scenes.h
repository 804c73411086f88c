#pragma once

namespace lumora {

class Scene;

// The coin and diamond store: seven packs sold through the phone's store,
// the balances, and a way back to the scene that opened it ("lastscene").
void buildShop(Scene& scene);
// The older menu family's shop: its packs add to that family's balance.
void buildMenuShop(Scene& scene);
// The persistent purchase manager with its sound; later copies remove
// themselves, so every scene that may come first can hold one.
void addPurchaseManager(Scene& scene);

inline constexpr int kShopIndex = 5;
inline constexpr const char* kShopName = "Shop";
inline constexpr int kMenuShopIndex = 14;
inline constexpr const char* kMenuShopName = "MenuShop";

}  // namespace lumora
