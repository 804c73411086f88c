#pragma once

#include "engine/scene.h"

namespace lumora {

// The notification manager and the permission requester, for the start-up
// scene.
void addNotificationManagers(Scene& scene);

}  // namespace lumora
