#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/services.h"

namespace lumora {

// Opens web pages and mail links outside the game.
class Links : public Service {
 public:
  // False, with a warning in the log, when the link is refused or cannot be
  // handed to the desktop.
  virtual bool open(const std::string& url) = 0;
};

// Why a link is not opened, or nothing when it may be: only http:, https:
// and mailto: links are, and none that could pass for an option or holds
// control characters.
std::optional<std::string> linkRefusal(std::string_view url);

// The text with control characters written as \xNN, so that a refused link
// cannot forge lines in the log.
std::string printableLink(std::string_view url);

}  // namespace lumora
