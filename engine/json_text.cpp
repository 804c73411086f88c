#include "engine/json_text.h"

#include <fmt/format.h>

#include <vector>

namespace lumora {

namespace {

// Where in the document the parser is: one entry per open array or object.
struct Place {
  bool array = false;
  int index = -1;
  std::string key;
};

// Parses again with a callback that follows the keys and indexes, to name
// where the parse stopped. Only runs once the text is known to be refused.
std::string whereParsingStops(std::string_view text) {
  using Event = nlohmann::json::parse_event_t;
  std::vector<Place> places;
  auto follow = [&](int, Event event, nlohmann::json& parsed) {
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        if (!places.empty() && places.back().array) ++places.back().index;
        places.push_back({event == Event::array_start, -1, {}});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!places.empty()) places.pop_back();
        break;
      case Event::key:
        if (!places.empty()) places.back().key = parsed.get<std::string>();
        break;
      case Event::value:
        if (!places.empty() && places.back().array) ++places.back().index;
        break;
    }
    return true;
  };
  try {
    nlohmann::json partial = nlohmann::json::parse(text, follow);
  } catch (const nlohmann::json::exception&) {
  }
  std::string path;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    // The innermost array's element that failed has not been counted yet.
    int index = p.index + (i + 1 == places.size() ? 1 : 0);
    if (p.array)
      path += fmt::format("[{}]", index);
    else
      path += (path.empty() ? "" : ".") + p.key;
  }
  return path;
}

// The library's text starts with its own error code; keep what a reader needs.
std::string withoutCode(const std::string& what) {
  auto pos = what.find("] ");
  return pos == std::string::npos ? what : what.substr(pos + 2);
}

}  // namespace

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
  } catch (const nlohmann::json::out_of_range& e) {
    // A number beyond a double's range (1e400): the library refuses it
    // with this exception rather than a parse error.
    std::string path = whereParsingStops(text);
    error = fmt::format("it holds a number out of range{}: {}",
                        path.empty() ? "" : fmt::format(" at '{}'", path), withoutCode(e.what()));
    return std::nullopt;
  } catch (const nlohmann::json::exception& e) {
    error = "it is not valid JSON: " + withoutCode(e.what());
    return std::nullopt;
  }
}

}  // namespace lumora
