#pragma once

#include <sys/types.h>

#include <vector>

#include "engine/log.h"
#include "platform/services/links.h"

namespace lumora {

// Hands links to the desktop's opener (`xdg-open`), started directly with
// an argument vector (no shell) in a session of its own, so the browser
// outlives the game. Exit codes are collected and failures logged on later
// calls and when this goes.
class DesktopLinks final : public Links {
 public:
  explicit DesktopLinks(Logger& log, std::string opener = "xdg-open")
      : log_(log), opener_(std::move(opener)) {}
  ~DesktopLinks() override;

  bool open(const std::string& url) override;

 private:
  // Collects openers that have ended, without waiting for the others.
  void reap();

  Logger& log_;
  std::string opener_;
  std::vector<pid_t> children_;
};

}  // namespace lumora
