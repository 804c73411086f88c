#pragma once

namespace lumora {

class Autoplay;

// The screens of the five themed machines: the machine, its dialogs, the
// prize wheel and the box round.
void addThemedScreens(Autoplay& bot);

}  // namespace lumora
