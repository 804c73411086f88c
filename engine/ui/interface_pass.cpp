#include "engine/ui/interface_pass.h"

#include "engine/input_state.h"

namespace lumora {

void InterfacePass::box(const ScreenRect& rect, std::string_view text, const BoxStyle& style) {
  commands_.push_back({rect, std::string(text), style});
}

bool InterfacePass::button(const ScreenRect& rect, std::string_view text, const BoxStyle& style) {
  box(rect, text, style);
  return input_.pointerReleasedThisFrame() && rect.contains(input_.pointer()) &&
         rect.contains(pressStart_);
}

}  // namespace lumora
