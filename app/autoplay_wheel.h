#pragma once

namespace lumora {

class Autoplay;

// The fortune wheel in the lobby: opened when its free spin is ready, spun,
// watched until it pays, and closed.
void addWheelScreens(Autoplay& bot);

}  // namespace lumora
