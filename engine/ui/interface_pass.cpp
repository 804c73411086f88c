/*
 * Records boxes and buttons as commands in call order and answers a button's click at once from
 * the pointer state.
 */
#include "engine/ui/interface_pass.h"

#include "engine/input_state.h"

namespace lumora {

void InterfacePass::box(const ScreenRect& rect, std::string_view text, const BoxStyle& style) {
  commands_.push_back({rect, std::string(text), style});
}

bool InterfacePass::button(const ScreenRect& rect, std::string_view text, const BoxStyle& style) {
  box(rect, text, style);
  // box() has just appended this button's command, so it is the last one.
  commands_.back().button = true;
  return input_.pointerReleasedThisFrame() && rect.contains(input_.pointer()) &&
         rect.contains(pressStart_);
}

// The pointers refer into commands_, so a later box() or button() can invalidate them.
std::vector<const InterfacePass::Command*> InterfacePass::buttons() const {
  std::vector<const Command*> out;
  for (const Command& c : commands_)
    if (c.button) out.push_back(&c);
  return out;
}

}  // namespace lumora
