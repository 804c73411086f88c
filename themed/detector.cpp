#include "themed/detector.h"

#include "engine/physics/collider.h"
#include "themed/model/stop_model.h"
#include "themed/model/themed_machine.h"

namespace lumora {

void Detector::onShow() {
  BlockName = themed::kNoSymbol;
}

void Detector::onContactEnter(Collider& other) {
  read(other);
}
void Detector::onContactStay(Collider& other) {
  read(other);
}

void Detector::read(Collider& other) {
  // Only symbol sprites count; a coin flying past is no symbol.
  if (themed::isKnownTag(other.tag())) BlockName = other.tag();
}

}  // namespace lumora
