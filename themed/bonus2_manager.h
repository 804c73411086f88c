#pragma once

#include <array>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/controls.h"
#include "engine/ui/widgets.h"

namespace lumora {

// The box round: shows five times where the gold lies among ten boxes, then
// takes one pick; the right box pays 10000 coins.
class Bonus2Manager : public Component {
 public:
  static constexpr int kBoxes = 10;
  static constexpr int kPrize = 10000;

  std::array<Ref<SceneObject>, kBoxes> BoxOpen, BoxClose, BoxGold;
  std::array<Ref<Button>, kBoxes> buttons;
  Ref<TextLabel> infotext;
  Ref<SceneObject> wintext;
  Ref<SceneObject> BonusPanel;
  Ref<SceneObject> MainPanel;
  int r = 0;
  int count = 0;

  void onCreate() override;
  void onShow() override;

  void guess(int n);
  void buttonsactive();
  void buttonsInActive();
  void Bonusfalse();

  bool picking() const { return picking_; }

 private:
  Sequence reveal();
  void pay();
  static void show(const Ref<SceneObject>& o, bool shown);

  bool picking_ = false;
};

}  // namespace lumora
