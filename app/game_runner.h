#pragma once

#include "app/options.h"

namespace lumora {

// Runs the game loop as the options ask and returns the exit code.
int runGame(const GameOptions& options);

}  // namespace lumora
