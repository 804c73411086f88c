/*
 * Decides from a link's text alone whether it may be opened, and makes text fit for a log line.
 * linkRefusal checks the first character, then control characters, then the scheme, and the first
 * failing check gives the reason. No value means the link passed them all.
 */
#include "platform/services/links.h"

#include <fmt/format.h>

#include <cctype>

namespace lumora {

std::optional<std::string> linkRefusal(std::string_view url) {
  if (url.empty()) return "the link is empty";
  if (url.front() == '-') return "the link starts with '-', so it could pass for an option";
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return "the link holds control characters";
  std::size_t colon = url.find(':');
  std::string scheme;
  if (colon != std::string_view::npos)
    for (char c : url.substr(0, colon))
      scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Without a colon the scheme stays empty and the last return refuses the link.
  std::string_view rest = colon == std::string_view::npos ? url : url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (!rest.starts_with("//") || rest.size() < 3 || rest[2] == '/')
      return "a web link must name a host";
    return std::nullopt;
  }
  if (scheme == "mailto") {
    if (rest.empty() || rest.front() == '-') return "a mail link must name an address";
    return std::nullopt;
  }
  return "only http, https and mailto links are opened";
}

std::string printableLink(std::string_view url) {
  constexpr std::size_t kShown = 300;
  std::string out;
  for (unsigned char c : url.substr(0, kShown)) {
    if (c < 0x20 || c == 0x7f || c == '\\') {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (url.size() > kShown) out += "…";
  return out;
}

}  // namespace lumora
