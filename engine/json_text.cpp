#include "engine/json_text.h"

#include <fmt/format.h>

namespace lumora {

bool jsonNestsDeeper(std::string_view text, int maxDepth) {
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string& error,
                                            int maxDepth) {
  if (jsonNestsDeeper(text, maxDepth)) {
    error = fmt::format("it nests deeper than {} levels", maxDepth);
    return std::nullopt;
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's text starts with its own error code; keep what a reader needs.
    std::string what = e.what();
    if (auto pos = what.find("] "); pos != std::string::npos) what = what.substr(pos + 2);
    error = "it is not valid JSON: " + what;
    return std::nullopt;
  }
}

}  // namespace lumora
