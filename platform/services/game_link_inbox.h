#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/event.h"
#include "engine/log.h"
#include "engine/services.h"

namespace lumora {

// Links to the game itself handed over from outside: `lumora --open-link URL`
// passes them to the running game through a socket in its data folder, or
// starts the game with one.
class GameLinks : public Service {
 public:
  // The link the game was started with; given out once.
  virtual std::optional<std::string> takeLaunchLink() = 0;
  // Reads links handed over since the last frame.
  virtual void poll() {}

  Event<const std::string&> received;
};

// Listens on `link.sock` in the data folder. Only the game that holds the
// data folder's lock creates it, so a socket left by a crash is replaced.
class SocketGameLinks final : public GameLinks {
 public:
  SocketGameLinks(Logger& log, const std::filesystem::path& dataDir,
                  std::optional<std::string> launchLink);
  ~SocketGameLinks() override;
  SocketGameLinks(const SocketGameLinks&) = delete;
  SocketGameLinks& operator=(const SocketGameLinks&) = delete;

  std::optional<std::string> takeLaunchLink() override;
  void poll() override;
  bool listening() const { return listener_ >= 0; }

 private:
  Logger& log_;
  std::filesystem::path path_;
  int listener_ = -1;
  std::optional<std::string> launch_;
};

// The longest link handed over; longer ones are refused.
inline constexpr std::size_t kMaxGameLinkBytes = 4096;

// Hands the link to the game running on this data folder. False when no
// game listens there (then this process starts the game with the link).
bool handLinkToRunningGame(const std::filesystem::path& dataDir, const std::string& link);

}  // namespace lumora
