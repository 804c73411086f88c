#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/sequence.h"
#include "engine/ui/widgets.h"
#include "slot/kiro_number.h"
#include "slot/kiro_utilities.h"

namespace lumora {
class Transform;
}

namespace Kiro {

// The kit's pop-in scale animation and its text, date, path and cipher
// helpers (the ones that need no engine come from KiroUtilities).
class KiroUtil : public lumora::Component, public KiroUtilities {
 public:
  static inline lumora::Ref<KiroUtil> instance;

  void onCreate() override;

  // Pops an image in: scale from ScaleStart up to ScaleMax and back to
  // ScaleEnd within ScaleTime, in steps of 0.03 s, after fDelay.
  lumora::SequenceHandle ImageScale(lumora::Image& img, lumora::Color color, float ScaleStart,
                                    float ScaleMax, float ScaleEnd, float ScaleTime, float fDelay);
  lumora::SequenceHandle ObjectScale(lumora::Transform& tr, float ScaleStart, float ScaleMax,
                                     float ScaleEnd, float ScaleTime, float fDelay);

  // Moves a widget back inside the screen by the first of its corners found
  // outside (bottom left, top left, top right, bottom right); true when it moved.
  static bool MakeUIInsideScreen(lumora::Transform& tr);

  // With the engine's clock, data folder and cipher key setting.
  std::string DateStringChange(std::string_view Regdate);
  std::string pathForDocumentsFile(std::string_view filename);
  std::optional<std::string> Encrypt(std::string_view toEncrypt);
  std::optional<std::string> Decrypt(std::string_view toDecrypt);

  // The shown scale for a running scale value: mirrored at ScaleMax.
  static float shownScale(float scale, float ScaleMax) {
    return scale > ScaleMax ? ScaleMax - (scale - ScaleMax) : scale;
  }

 private:
  lumora::Sequence scaleSequence(lumora::Ref<lumora::SceneObject> target,
                                 lumora::Ref<lumora::Image> img, lumora::Color color,
                                 float ScaleStart, float ScaleMax, float ScaleEnd, float ScaleTime,
                                 float fDelay);
};

}  // namespace Kiro
