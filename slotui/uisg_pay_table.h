#pragma once

#include <memory>

#include "engine/component.h"
#include "engine/scene.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/widgets.h"
#include "slot/slot_game.h"

namespace Kiro {

// The pay table of a machine: what each paying symbol pays for 2 to 6 in a
// row, and every line drawn on a small grid, two lines per row. The lists
// are built once, on the first frame after the table was first shown.
class UISGPayTable : public lumora::Component {
 public:
  static inline lumora::Ref<UISGPayTable> instance;
  lumora::Ref<SlotGame> game;
  std::shared_ptr<const lumora::Template> symbolItemTemplate;
  std::shared_ptr<const lumora::Template> lineItemTemplate;
  lumora::Ref<lumora::Image> Dialog;
  lumora::Ref<lumora::UiRect> rtSymbolScrollContent;
  lumora::Ref<lumora::UiRect> rtLineScrollContent;

  static void Show(SlotGame& game);
  void Hide();
  void OnButtonPrev();
  void OnButtonNext();
  void OnButtonBackToGame();
  void ImageShow(int id);

  void onCreate() override;
  void onFirstFrame() override;
  void onFrame() override;

 private:
  void open(SlotGame& slot);
  void buildSymbols(SlotGame& slot);
  void buildLines(SlotGame& slot);
  std::string spriteOf(const Symbol& symbol);
};

}  // namespace Kiro
