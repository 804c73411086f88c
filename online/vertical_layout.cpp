/*
 * Places the rows in one downward pass with a running y, whose negative gives the height.
 */
#include "online/vertical_layout.h"

#include "engine/scene_object.h"
#include "engine/ui/ui_rect.h"

namespace lumora {

void VerticalLayout::arrange() {
  float y = -paddingTop;
  bool first = true;
  for (const auto& child : object().children()) {
    if (!child->shownSelf() || child->isDestroyed()) continue;
    auto* rect = child->getComponent<UiRect>();
    if (!rect) continue;
    // Spacing goes only between rows: paddings of 10, spacing 5 and heights 20 and 30 put the tops
    // at -10 and -35 and make the height 75.
    if (!first) y -= spacing;
    first = false;
    // Each row hangs from the top edge by its own top.
    rect->anchorMin = {rect->anchorMin.x, 1};
    rect->anchorMax = {rect->anchorMax.x, 1};
    rect->pivot = {rect->pivot.x, 1};
    Vec3 p = child->transform().localPosition();
    child->transform().setLocalPosition({p.x, y, p.z});
    y -= rect->size.y;
  }
  if (auto* own = object().getComponent<UiRect>()) own->size.y = -y + paddingBottom;
}

}  // namespace lumora
