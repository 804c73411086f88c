/*
 * Reads the command line and runs the game, unless parsing already gave an exit code; a standard
 * exception becomes 1.
 */
#include <cstdio>
#include <exception>

#include "app/game_runner.h"
#include "app/options.h"

int main(int argc, char** argv) {
  lumora::GameOptions options;
  if (auto code = lumora::parseGameOptions(argc, argv, options)) return *code;
  try {
    return lumora::runGame(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumora: %s\n", e.what());
    return 1;
  }
}
