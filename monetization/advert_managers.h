#pragma once

namespace lumora {

class Scene;

// Puts the persistent advert managers into a scene (the start-up scene),
// their unit ids taken from the settings. Registers the simulated
// advertising service when no service has been registered yet.
void addAdvertManagers(Scene& scene);

}  // namespace lumora
