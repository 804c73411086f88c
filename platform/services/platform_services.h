#pragma once

#include <optional>
#include <string>

#include "engine/engine.h"

namespace lumora {

struct PlatformServiceOptions {
  bool headless = false;
  // Where the secure store, the social scores and the picture cache live;
  // empty keeps them in memory (pictures in a temporary folder).
  std::string dataDir;
  // The notification permission's kept answer is set to this: "granted",
  // "denied" or "ask" (forgotten, so the player is asked); empty keeps it.
  std::string notificationPermission = {};
  // A link to the game it was started with (--open-link).
  std::optional<std::string> launchLink = {};
};

// Installs the program's platform services in the engine. Both forms reach
// the network for web requests and pictures, keep credentials sealed and
// scores in the data folder, and record vibrations; a windowed run opens
// links with the desktop, a headless one only records them.
void installPlatformServices(Engine& engine, const PlatformServiceOptions& options);

}  // namespace lumora
