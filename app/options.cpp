/*
 * Turns the command line into GameOptions, or into an exit code when the game should not start.
 * CLI11 splits the arguments; numbers, moments and similar values arrive as text and are checked
 * afterwards, so that a wrong one gets a message of the same form. Files to be read and folders to
 * be written into are tried here too, so a mistake shows before the run rather than at its end.
 */
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace lumora {

namespace {

// The whole text must be the number: "12x", " 12", "+12" and empty text fail, as does a value too
// large for long long. "-5" passes, so callers check the range.
bool parseWhole(const std::string& text, long long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// from_chars also reads "inf" and "nan"; the isfinite test turns them away.
bool parseNumber(const std::string& text, double& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Far beyond any script a person writes; keeps a wrong file from filling memory.
constexpr std::size_t kMaxScriptBytes = 16u << 20;

bool readScriptFile(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  // Opening a folder as a stream can succeed on some systems, so it is ruled out first, with a
  // message of its own.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + " is a folder, not a script";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  // One byte more than the limit: a file of exactly 16777216 bytes fits, and a larger one shows
  // itself by filling the extra byte. No file size has to be asked for.
  text.resize(kMaxScriptBytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the end and fail flags, which is normal here; bad() tells
  // a real read error from that.
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxScriptBytes) {
    error = path + " is larger than 16 MiB";
    return false;
  }
  return true;
}

// A file the run writes goes into a folder that exists: found out before
// the run rather than after it.
bool folderMissing(const std::string& file, std::string& folder) {
  // A bare name such as "out.png" has no parent and means the current folder, so it is not
  // reported. If the folder cannot be examined, it counts as missing.
  std::filesystem::path dir = std::filesystem::path(file).parent_path();
  std::error_code ec;
  folder = dir.string();
  return !dir.empty() && !std::filesystem::is_directory(dir, ec);
}

}  // namespace

// A variable that is set but empty counts as unset. With neither variable the folder is relative
// to where the game was started.
std::string defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/lumora";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/lumora";
  return ".lumora";
}

// An empty result means "go on and run"; otherwise the value is the exit code, 0 after the help
// and 2 for an error. On an error some fields of out may already be filled, so it should not be
// used then.
std::optional<int> parseGameOptions(int argc, char** argv, GameOptions& out) {
  CLI::App app{"Lumora, a social casino game.", "lumora"};
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.footer(
      "Exit status: 0 when the run ends well; 1 when no window can be opened and the run asked "
      "for one, when the autoplay bot finds a balance that does not add up, or on an "
      "unexpected failure; 2 for a bad "
      "command line, script, settings file or data folder (one in use by another game, or a "
      "preference store that cannot be opened).");
  std::string logLevel = "info";
  // Kept as text so that the checks below can name the option and the value expected. Empty text
  // stands for an option not given.
  std::string frames, seconds, seed, clock, clockFile;

  app.add_flag("--headless", out.headless,
               "Run without a window or sound, rendering into memory (default: a 1280x720 window)");
  app.add_option("--frames", frames, "Stop after N frames")->type_name("N");
  app.add_option("--seconds", seconds,
                 "Stop after S seconds of game time, unscaled (a script's stall counts as one "
                 "frame)")
      ->type_name("S");
  app.add_option("--scene", out.scene, "Start in this scene (name or build index)")
      ->type_name("NAME|INDEX");
  app.add_option("--seed", seed, "Seed every random draw, for repeatable runs")->type_name("N");
  app.add_option("--data-dir", out.dataDir,
                 "Where saved preferences and the embedded backend live (default: " +
                     defaultDataDir() + ")")
      ->type_name("DIR");
  app.add_option("--config", out.configFile, "Settings file (JSON) over the built-in defaults")
      ->type_name("FILE");
  app.add_option("--screenshot", out.screenshot, "Save the last frame as a PNG when the run ends")
      ->type_name("FILE.png");
  app.add_option("--backend", out.backendUrl,
                 "Use lumora-server at this address instead of the embedded backend")
      ->type_name("http://HOST:PORT");
  app.add_flag("--autoplay", out.autoplay,
               "A bot plays through the screens like a person and ends with a summary");
  app.add_option("--script", out.scriptFile,
                 "Play the actions of this file at their moments of game time (taps, keys, "
                 "typing, pause and focus, stalls, shots, dumps; see docs/driver.md). Headless "
                 "without --frames or --seconds, the run ends after the last action")
      ->type_name("FILE");
  app.add_option("--dump-ui", out.dumpUi,
                 "Write what is on screen (scene, objects, texts, states, sounds) as JSON when "
                 "the run ends")
      ->type_name("FILE.json");
  // Kept so that --clock-file can exclude it: giving both is a parse error.
  auto* clockOption =
      app.add_option("--clock", clock,
                     "Start the local clock at MOMENT (ISO 8601 with a UTC offset or Z, such as "
                     "2024-10-27T00:00:50+02:00); it runs on with unscaled game time, in the zone "
                     "of TZ")
          ->type_name("MOMENT");
  app.add_option("--clock-file", clockFile,
                 "Like --clock with the moment in FILE, read again every frame: the clock jumps "
                 "to the moment written there whenever the file changes")
      ->type_name("FILE")
      ->excludes(clockOption);
  std::string permission;
  app.add_option("--permission", permission,
                 "Set the answer to the notification question as if the player gave it: "
                 "granted, denied (for good) or ask (forget it, so the game asks again)")
      ->type_name("notifications=granted|denied|ask");
  app.add_option("--open-link", out.openLink,
                 "Follow this link to the game (yourapp://promo, yourapp://play?level=7 …): in the "
                 "game already running on the data folder, else in a game started with it")
      ->type_name("URL");
  app.add_option("--log-level", logLevel, "Least level logged: info, warning, error or off")
      ->type_name("LEVEL");

  try {
    // CallForHelp is itself a kind of ParseError, so its handler has to come first, or --help
    // would end as an error with status 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "lumora: " << e.what() << " (see --help)\n";
    return 2;
  }
  if (!parseLogLevel(logLevel, out.logLevel)) {
    std::cerr << "lumora: --log-level: '" << logLevel
              << "' is not one of info, warning, error, off (see --help)\n";
    return 2;
  }
  // Prints the message and returns the exit code, so a check can end with "return bad(...)".
  auto bad = [](const char* option, const std::string& value, const char* expected) {
    std::cerr << "lumora: " << option << ": '" << value << "' is not " << expected
              << " (see --help)\n";
    return 2;
  };
  if (!permission.empty()) {
    const std::string prefix = "notifications=";
    // Without the prefix the answer becomes empty, which the next test refuses like any other
    // unknown word.
    std::string answer = permission.starts_with(prefix) ? permission.substr(prefix.size()) : "";
    if (answer != "granted" && answer != "denied" && answer != "ask")
      return bad("--permission", permission,
                 "notifications=granted, notifications=denied or notifications=ask");
    out.notificationPermission = answer;
  }
  // Asks whether the option was given, not whether its text is empty, so that an empty link is
  // refused rather than ignored.
  if (app.count("--open-link")) {
    bool control = std::any_of(out.openLink.begin(), out.openLink.end(), [](char c) {
      // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text, would be
      // negative and pass for control characters.
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    if (out.openLink.empty() || out.openLink.size() > 4096 || control)
      return bad("--open-link", out.openLink,
                 "a link of 1 to 4096 characters without control characters");
  }
  if (!frames.empty()) {
    long long n = 0;
    if (!parseWhole(frames, n) || n < 1)
      return bad("--frames", frames, "a whole number of 1 or more");
    out.frames = n;
  }
  if (!seconds.empty()) {
    double s = 0;
    if (!parseNumber(seconds, s) || !(s > 0)) return bad("--seconds", seconds, "a number above 0");
    out.seconds = s;
  }
  if (!seed.empty()) {
    long long n = 0;
    // Read into a wider type first, so that 4294967296 is refused instead of wrapping to 0 in the
    // 32-bit seed.
    if (!parseWhole(seed, n) || n < 0 || n > 0xFFFFFFFFLL)
      return bad("--seed", seed, "a whole number from 0 to 4294967295");
    out.seed = static_cast<std::uint32_t>(n);
  }
  // Just these two spellings are taken; "last.Png" is refused.
  if (!out.screenshot.empty() && !out.screenshot.ends_with(".png") &&
      !out.screenshot.ends_with(".PNG")) {
    std::cerr << "lumora: --screenshot: '" << out.screenshot
              << "' does not end in .png (see --help)\n";
    return 2;
  }
  if (!out.screenshot.empty()) {
    std::string folder;
    if (folderMissing(out.screenshot, folder)) {
      std::cerr << "lumora: --screenshot: no folder " << folder << " to write into\n";
      return 2;
    }
  }
  if (!out.dumpUi.empty()) {
    std::string folder;
    if (folderMissing(out.dumpUi, folder)) {
      std::cerr << "lumora: --dump-ui: no folder " << folder << " to write into\n";
      return 2;
    }
  }
  if (!clock.empty()) {
    out.clockStart = parseMoment(clock);
    if (!out.clockStart)
      return bad("--clock", clock,
                 "a moment with a UTC offset, such as 2024-10-27T00:00:50+02:00 or "
                 "2024-10-26T22:00:50Z");
  }
  if (!clockFile.empty()) {
    ClockFile file(clockFile);
    std::string error;
    // The first reading happens here, so an unreadable file or moment stops the start. The same
    // ClockFile object is then moved into the options for the run.
    out.clockStart = file.read(error);
    if (!out.clockStart) {
      std::cerr << "lumora: --clock-file: " << error << "\n";
      return 2;
    }
    out.clockFile = std::move(file);
  }
  if (!out.scriptFile.empty()) {
    std::string text, error;
    if (!readScriptFile(out.scriptFile, text, error)) {
      std::cerr << "lumora: --script: " << error << "\n";
      return 2;
    }
    auto actions = parseScript(text, error);
    if (!actions) {
      std::cerr << error << "\n";
      return 2;
    }
    // Shots and dumps write files, so one missing folder refuses the whole script, with the line
    // of the action in the message. The actions are stored after all of them have passed.
    for (const ScriptAction& a : *actions) {
      std::string folder;
      if ((a.kind == ScriptAction::Kind::Shot || a.kind == ScriptAction::Kind::Dump) &&
          folderMissing(a.target, folder)) {
        std::cerr << "script:" << a.line << ": " << scriptActionName(a.kind) << " " << a.target
                  << ": no folder " << folder << " to write into\n";
        return 2;
      }
    }
    out.script = std::move(*actions);
  }
  // An empty name given on purpose is an error, while an option left out gets the default below.
  if (app.count("--data-dir") && out.dataDir.empty()) {
    std::cerr << "lumora: --data-dir: the folder name is empty (see --help)\n";
    return 2;
  }
  if (out.dataDir.empty()) out.dataDir = defaultDataDir();
  return std::nullopt;
}

}  // namespace lumora
