#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver/game_clock.h"
#include "engine/driver/script.h"
#include "engine/log.h"

namespace lumora {

// What the command line of lumora asks for.
struct GameOptions {
  bool headless = false;
  std::optional<long long> frames;
  std::optional<double> seconds;
  std::string scene;  // a name or a build index; empty: the start scene
  std::optional<std::uint32_t> seed;
  std::string dataDir;
  std::string configFile;
  std::string backendUrl;  // empty: as the settings say
  std::string screenshot;  // a PNG of the last frame, saved when the run ends
  bool autoplay = false;   // the bot plays through the screens
  std::string scriptFile;  // empty: no script
  std::vector<ScriptAction> script;
  std::string dumpUi;  // a JSON dump of what is on screen, written when the run ends
  // The local clock starts here and runs with game time; empty: the machine's clock.
  std::optional<SystemTime> clockStart;
  std::optional<ClockFile> clockFile;  // read every frame; moves the clock when it changes
  LogLevel logLevel = LogLevel::Info;
  // --permission notifications=ANSWER: "granted", "denied" or "ask"; empty
  // keeps the answer the player gave.
  std::string notificationPermission;
  std::string openLink;  // handed to the running game, or followed at start
};

// Parses the command line. Returns an exit code when the program should stop
// at once (0 after --help, 2 after a bad option, with one line on stderr).
std::optional<int> parseGameOptions(int argc, char** argv, GameOptions& out);

// $XDG_DATA_HOME/lumora, else ~/.local/share/lumora.
std::string defaultDataDir();

}  // namespace lumora
