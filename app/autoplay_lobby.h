#pragma once

namespace lumora {

class Autoplay;

// The start-up scene, the lobby with its panels, the town, and the way home
// from the kit's screens once the bot has played there a while.
void addLobbyScreens(Autoplay& bot);

}  // namespace lumora
