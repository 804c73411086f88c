#pragma once

namespace lumora {

class Autoplay;

// The zombie bonus, the pick-a-prize games and the panels leading to them
// (app/autoplay_bonusgames.cpp). Added before the machines' screens, as the
// panels cover the machines.
void addBonusGameScreens(Autoplay& bot);

}  // namespace lumora
