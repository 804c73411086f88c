#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ui/controls.h"

namespace Kiro {

// One gold pack of the kit shop.
struct ShopItemDef {
  std::string name;
  std::int32_t coin = 0;
  std::int32_t bonus = 0;  // percent
  std::int32_t total = 0;  // gold credited
  std::string price;

  ShopItemDef(std::string _name, std::int32_t _coin, std::int32_t _bonus, std::string _price);
};

// The kit's gold shop: six packs on toggles; buying credits the chosen
// pack's gold to the kit's gold. No store or payment takes part.
class UISGShop : public lumora::Component {
 public:
  static inline lumora::Ref<UISGShop> instance;
  std::vector<lumora::Ref<lumora::Toggle>> Toggles;
  lumora::Ref<lumora::Image> Dialog;
  std::vector<ShopItemDef> ItemList;
  std::int32_t Selected = -1;

  static void Show();
  void ItemSelected(int value);
  void OnButtonBuy();
  void Hide();

  void onCreate() override;
  void onFrame() override;

 private:
  void open();
};

}  // namespace Kiro
