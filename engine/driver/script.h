#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input_state.h"

namespace lumora {

// One thing a script does at a moment of game time.
struct ScriptAction {
  enum class Kind {
    Tap,
    TapDrawn,
    Key,
    Type,
    Pause,
    Resume,
    Focus,
    Blur,
    Stall,
    Seed,
    Shot,
    Dump,
    Quit
  };

  int line = 0;   // in the script, for messages
  double at = 0;  // seconds of game time since the start
  Kind kind = Kind::Quit;
  std::string target;  // tap, type: an object path or name; tapdrawn: a button's text;
                       // shot, dump: a file
  std::string text;    // type: what is typed
  Key key = Key::None;
  double seconds = 0;  // stall: the length of the frame
  std::uint32_t seed = 0;
};

// The action's word as a script writes it ("tap", "stall" …).
const char* scriptActionName(ScriptAction::Kind kind);

// The latest moment a script may name and the longest stall (a year, the
// longest frame the engine takes), in seconds.
inline constexpr double kMaxScriptTime = 1e7;
inline constexpr double kMaxStallSeconds = 365.0 * 24 * 3600;

// Reads a script: one action a line, "at SECONDS ACTION …", blank lines and
// lines starting with '#' skipped. The actions come back in time order,
// those at the same moment in the order of the file. On a malformed line
// returns nothing and error reads "script:LINE: what is wrong".
std::optional<std::vector<ScriptAction>> parseScript(std::string_view text, std::string& error);

}  // namespace lumora
