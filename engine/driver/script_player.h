#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/driver/script.h"

namespace lumora {

class Engine;

// Plays a parsed script into a running engine between frames. An action at
// moment t runs before the first frame whose game time reaches t. Taps,
// keys and typing go into the engine's input like a player's and take a
// frame each: what comes after one waits for the next frame, so that it
// sees the input's effect.
class ScriptPlayer {
 public:
  ScriptPlayer(Engine& engine, std::vector<ScriptAction> actions);

  // Runs what is due before a frame of that many seconds of real time. When
  // a stall is due it returns its length: the caller runs that frame with
  // Engine::stall instead, and later actions wait for the frame after it.
  std::optional<double> beforeFrame(double frameSeconds);

  bool done() const { return next_ >= actions_.size(); }
  // The next action to play, null when done.
  const ScriptAction* next() const { return done() ? nullptr : &actions_[next_]; }
  std::size_t remaining() const { return actions_.size() - next_; }
  // Shots and dumps that could not be written (each also logged as an error).
  int failures() const { return failures_; }

 private:
  void run(const ScriptAction& action, std::optional<double>& stall);
  void tap(const ScriptAction& action);
  void tapDrawn(const ScriptAction& action);
  void type(const ScriptAction& action);
  void shot(const ScriptAction& action);
  void dump(const ScriptAction& action);

  Engine& engine_;
  std::vector<ScriptAction> actions_;
  std::size_t next_ = 0;
  int failures_ = 0;
};

}  // namespace lumora
