#pragma once

namespace lumora {

class Autoplay;

// The notification consent dialog over any scene: allowed as soon as it
// shows.
void addNotificationScreens(Autoplay& bot);

}  // namespace lumora
