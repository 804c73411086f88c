#pragma once

#include <array>
#include <string>

#include "engine/animation/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/widgets.h"
#include "themed/detector.h"

namespace lumora {

// A pay line over five detectors. Each time it is shown (at a stop) it reads
// them 0.5 s later; a win raises both controllers' win flags and adds its
// points to their sums. Its class is kept from one check to the next.
class WinningLine : public Component {
 public:
  std::array<Ref<Detector>, 5> Ds;
  Ref<Sprite> sp;
  bool win = false;
  int streak = 1;
  Ref<Animator> lineanim;
  std::string animationname;
  std::string Priority;
  std::string IconName;
  float points = 0;

  void onCreate() override;
  void onFirstFrame() override;
  void onShow() override;
  void onHide() override;

  void check();
  void newanimation();
  void hidesp();
};

}  // namespace lumora
