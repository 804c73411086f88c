/*
 * Checks each link with linkRefusal, then either logs and counts the refusal or records the link
 * and reports success; nothing is opened.
 */
#include "platform/services/recording_links.h"

#include <fmt/format.h>

namespace lumora {

bool RecordingLinks::open(const std::string& url) {
  if (auto refusal = linkRefusal(url)) {
    log_.warning(fmt::format("Link not opened ({}): {}", *refusal, printableLink(url)));
    ++refused_;
    return false;
  }
  log_.info("Link recorded, not opened (no desktop): " + url);
  opened_.push_back(url);
  return true;
}

}  // namespace lumora
