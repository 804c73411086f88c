#pragma once

#include <array>
#include <string>

#include "engine/audio/sound.h"
#include "engine/component.h"
#include "engine/ref.h"

namespace lumora {

class Detector;

// Counts two kinds of bonus symbol on a machine's 15 cells a second after
// each stop and, from three upwards, opens one of the bonus panel's levels.
// It sits on an object the machine shows at every stop.
class monkeyminidetect : public Component {
 public:
  static constexpr int kCells = 15;

  std::array<Ref<Detector>, kCells> Ds;
  std::array<Ref<SceneObject>, kCells> animated, animated2;
  // Its first three children are the three levels.
  Ref<SceneObject> minipanel;
  int streak = 0;
  int streak2 = 0;
  Ref<SoundSource> freespinsound1, freespinsound2, freespinsound3;
  // The symbol tags counted; a machine without symbols of these names
  // names its own.
  std::string symbol = "monkeymini";
  std::string symbol2 = "monkeymini2";

  void onCreate() override;
  void onShow() override;

  void checkstreak();
  void checkstreak2();

 private:
  void openLevel(int level, const Ref<SoundSource>& sound);
  void hideAll(std::array<Ref<SceneObject>, kCells>& highlights);
};

}  // namespace lumora
