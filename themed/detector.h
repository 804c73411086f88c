#pragma once

#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"

namespace lumora {

// A point over a reel cell: learns, from the trigger overlaps of its area,
// the tag of the symbol sprite under it.
class Detector : public Component {
 public:
  std::string BlockName = "...";
  Ref<TextLabel> t;

  void onShow() override;
  void onContactEnter(Collider& other) override;
  void onContactStay(Collider& other) override;

 private:
  void read(Collider& other);
};

}  // namespace lumora
