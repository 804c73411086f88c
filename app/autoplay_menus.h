#pragma once

namespace lumora {

class Autoplay;

// The classic menu with its panels, and the lobby's settings and
// no-connection panels.
void addMenuScreens(Autoplay& bot);

}  // namespace lumora
