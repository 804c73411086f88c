#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/log.h"
#include "platform/services/notifications.h"

namespace lumora {

// Push messages dropped as JSON files into a folder of the data folder
// ({"title": …, "body": …, "data": {…}}), read every 30 s and when the game
// asks; each file is delivered once and removed.
class FolderPushMessaging final : public PushMessaging {
 public:
  FolderPushMessaging(Logger& log, std::filesystem::path folder);

  bool start(std::string& error) override;
  void stop() override { started_ = false; }
  void refresh() override { due_ = true; }
  void poll() override;

  static constexpr std::chrono::seconds kInterval{30};

 private:
  void deliver(const std::filesystem::path& file);

  Logger& log_;
  std::filesystem::path folder_;
  bool started_ = false;
  bool due_ = false;
  std::chrono::steady_clock::time_point next_{};
};

// A push message from JSON text; nothing, with the reason, when the text is
// not one.
std::optional<PushMessage> parsePushMessage(const std::string& text, std::string& error);

}  // namespace lumora
