#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/ui/widgets.h"

namespace Kiro {

// The big announcement of a result (five in a row, free spins won, the end
// of a free-spin series). It closes by itself after fLife seconds and then
// tells the slot screen, which lets the machine go on.
class UISGSplash : public lumora::Component {
 public:
  static inline lumora::Ref<UISGSplash> instance;
  lumora::Ref<lumora::Image> Dialog;
  lumora::Ref<lumora::TextLabel> Title;
  lumora::Ref<lumora::TextLabel> Info;
  lumora::Ref<lumora::TextLabel> Info2;
  std::int32_t Type = -1;
  float fAge = 0;
  float fLife = 1.6f;

  static void Show(int type);
  void Hide();

  void onCreate() override;
  void onFrame() override;

 private:
  void open(int type);
};

}  // namespace Kiro
