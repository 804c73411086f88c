#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input_state.h"
#include "engine/ui/interface_pass.h"

namespace lumora {

class Engine;
class Autoplay;

// One thing a player may do on a screen. The bot picks among the possible
// actions of the screen in front, by weight.
struct BotAction {
  std::string name;
  int weight = 1;
  std::function<bool(Autoplay&)> possible;  // empty: always
  std::function<void(Autoplay&)> act;
};

// A screen the bot knows: a scene or a dialog over it. Screens are asked in
// the order they were added, so dialogs are added before their scenes.
struct BotScreen {
  std::string name;
  std::function<bool(Autoplay&)> inFront;
  std::vector<BotAction> actions;
  // Seconds of game time a player takes to look before acting here.
  float thinkMin = 0.4f, thinkMax = 1.2f;
};

struct GameTally {
  long rounds = 0;
  long winnings = 0;
};

// A button of the immediate-mode interface, as drawn in the last frame.
struct DrawnButton {
  std::string text;
  ScreenRect rect;  // window pixels
};

// What happened on one screen over the run. Coins and diamonds are what the
// preference store saw change while the screen was in front.
struct ScreenTally {
  long visits = 0;
  long actions = 0;
  double seconds = 0;  // in front, unscaled
  // Per followed balance, in the order of Autoplay::balances().
  std::array<long long, 3> won{}, spent{};
};

// A stored balance followed through the store's change event, so that every
// change is counted whoever makes it.
struct FollowedBalance {
  std::string key;
  std::string label;  // the table's word for it
  // What the game takes while the key is not stored; none when its readers
  // disagree: the balance then opens with its first stored value.
  std::optional<int> missing;
  bool open = false;
  long long start = 0, last = 0;
  long long won = 0, spent = 0;
};

struct AutoplayStats {
  long spins = 0;
  long wins = 0;
  long freeSpins = 0;
  double balance = 0;
  // Rounds played and coins won per mini-game, by the game's name.
  std::map<std::string, GameTally> games;
};

// A bot that plays like a person through the screens: it taps buttons by
// object name and presses keys between frames, logs a line per action and
// ends with a summary. Folders register the screens they own.
class Autoplay {
 public:
  // shotDir: where the moments worth a look are saved (empty: nowhere).
  Autoplay(Engine& engine, std::string shotDir);
  ~Autoplay();
  Autoplay(const Autoplay&) = delete;
  Autoplay& operator=(const Autoplay&) = delete;

  void addScreen(BotScreen screen);
  // Runs after every frame, for counting spins and wins and asking for shots.
  void addObserver(std::function<void(Autoplay&)> observer);

  // Called by the game loop around each engine frame.
  void beforeFrame();
  void afterFrame();
  // Logs and returns the summary: its line, the table of screens and the
  // balance chains, checked.
  std::string finish();
  // False once something went wrong that a player would call a fault
  // (coins lost or created); the run then exits with a failure.
  bool ok() const { return faults_ == 0; }
  // Logs the fault as an error.
  void fault(const std::string& text);

  // --- for the screen tables --------------------------------------------
  Engine& engine() { return engine_; }
  AutoplayStats& stats() { return stats_; }
  // Taps the shown object of that name: its widget, or its collider through
  // the scene's camera. False when there is none.
  bool tap(const std::string& objectName);
  // Taps a window point (pixels, y down) in the next frame.
  void tapAt(Vec2 windowPoint);
  // Taps a world point through the scene's camera; false without a camera.
  bool tapWorld(Vec2 world);
  void pressKey(Key key);
  void pressBack() { pressKey(Key::Escape); }
  std::vector<DrawnButton> drawnButtons() const;
  // Taps the middle of the drawn button with that text; false when the last
  // frame drew none.
  bool tapDrawnButton(std::string_view text);
  bool shown(const std::string& objectName) const;
  // A whole number in [min, max) from the engine's generator.
  int pick(int min, int max);
  void note(const std::string& text);
  // Saves the next drawn frame as <shotDir>/<name>.png, once per name.
  void shot(const std::string& name);
  const std::string& lastScreen() const { return lastScreen_; }
  const std::map<std::string, ScreenTally>& tallies() const { return tallies_; }
  // The game's coins ("Credit"), its diamonds and the older menu's gold,
  // which its mini-games and shop pay.
  const std::array<FollowedBalance, 3>& balances() const { return balances_; }
  const std::map<std::string, std::string>& shots() const { return saved_; }

 private:
  const BotScreen* screenInFront();
  void storeChanged(std::string_view key);
  bool chainHolds(std::size_t balance, std::string& text) const;

  Engine& engine_;
  std::string shotDir_;
  std::vector<BotScreen> screens_;
  std::vector<std::function<void(Autoplay&)>> observers_;
  AutoplayStats stats_;
  std::string lastScreen_;
  double nextActionAt_ = 0;
  double screenSince_ = 0;
  std::vector<std::string> wantedShots_;
  std::map<std::string, std::string> saved_;
  long actions_ = 0;
  long faults_ = 0;
  std::map<std::string, ScreenTally> tallies_;
  std::vector<std::string> screenOrder_;  // by first visit
  // Actions chosen so far per screen: one not tried yet is preferred.
  std::map<std::string, std::set<std::string>> tried_;
  std::array<FollowedBalance, 3> balances_;
  std::size_t storeToken_ = 0;
};

// Adds the screens of every part of the game the bot can play.
void addGameScreens(Autoplay& bot);
// The mini-games' screens (app/autoplay_minigames.cpp).
void addMinigameScreens(Autoplay& bot);

}  // namespace lumora
