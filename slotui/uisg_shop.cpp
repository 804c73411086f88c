/*
 * Offers gold packs on toggles and adds the chosen one's total to the kit's gold. onCreate writes
 * the labels and ties toggle i to ItemList[i], so both lists must keep the same order. A change on
 * a toggle ends in ItemSelected, which stores the index in Selected; OnButtonBuy then credits that
 * pack, saves the settings and closes the dialog.
 */
#include "slotui/uisg_shop.h"

#include <cmath>

#include "engine/engine.h"
#include "slot/kiro_setting.h"
#include "slotui/kit_dialog.h"
#include "slotui/scene_slot_game.h"

namespace Kiro {

// The total is the coins plus the bonus percentage with the fraction cut off: 50 coins at 15
// percent give 50 * 115 / 100 = 57.5, stored as 57.
ShopItemDef::ShopItemDef(std::string _name, std::int32_t _coin, std::int32_t _bonus,
                         std::string _price)
    : name(std::move(_name)),
      coin(_coin),
      bonus(_bonus),
      total(static_cast<std::int32_t>(std::trunc(_coin * (_bonus + 100.0) / 100.0))),
      price(std::move(_price)) {}

void UISGShop::onCreate() {
  instance = this;
  object().setShown(false);
  ItemList = {{"shopitem0", 100, 30, "99.99$"}, {"shopitem0", 65, 20, "49.99$"},
              {"shopitem0", 50, 15, "19.99$"},  {"shopitem0", 35, 10, "9.99$"},
              {"shopitem0", 25, 5, "4.99$"},    {"shopitem0", 15, 2, "1.99$"}};
  const lumora::Culture& culture = engine().culture();
  for (std::size_t i = 0; i < Toggles.size() && i < ItemList.size(); ++i) {
    lumora::Toggle* toggle = Toggles[i].get();
    if (!toggle) continue;
    const ShopItemDef& item = ItemList[i];
    auto write = [toggle](const char* child, const std::string& text) {
      if (lumora::SceneObject* o = toggle->object().findChild(child))
        if (auto* label = o->getComponent<lumora::TextLabel>()) label->setText(text);
    };
    write("LabelGold", culture.format(item.coin, "##0,0"));
    write("LabelBonus", std::to_string(item.bonus) + " % Bonus");
    write("LabelTotal", culture.format(item.total, "##0,0"));
    write("LabelPrice", item.price);
    toggle->onChange.add([this, i](bool) { ItemSelected(static_cast<int>(i)); });
  }
}

void UISGShop::Show() {
  if (instance) instance->open();
}

void UISGShop::open() {
  // Nothing is chosen at first. The toggles are cleared before the dialog opens, as ItemSelected
  // ignores changes while uiState is 0.
  Selected = -1;
  for (auto& toggle : Toggles)
    if (toggle) toggle->setOn(false);
  openKitDialog(*this, Dialog.get());
}

void UISGShop::ItemSelected(int value) {
  if (SceneSlotGame::uiState == 0) return;
  kitClick();
  // A toggle also reports being switched off; isOn lets only one that is switched on become the
  // choice.
  if (value >= 0 && value < static_cast<int>(Toggles.size()) && Toggles[value] &&
      Toggles[value]->isOn)
    Selected = value;
}

void UISGShop::OnButtonBuy() {
  kitClick();
  if (Selected < 0 || Selected >= static_cast<int>(ItemList.size())) return;
  KiroSetting::Gold.ChangeDelta(ItemList[Selected].total);
  if (KiroSetting::instance) KiroSetting::instance->Save();
  Hide();
}

void UISGShop::Hide() {
  closeKitDialog(*this);
}

void UISGShop::onFrame() {
  if (takeBackKey(engine(), this)) Hide();
}

}  // namespace Kiro
