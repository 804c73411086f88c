#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace lumora {

// Deeper nesting than this is refused wherever the game reads JSON: writing
// or destroying such a value recurses once per level and would exhaust the
// stack long before any real document gets there.
inline constexpr int kMaxJsonDepth = 64;

// True when text opens more than maxDepth arrays or objects inside each
// other. Strings are skipped, so brackets inside them do not count.
bool jsonNestsDeeper(std::string_view text, int maxDepth = kMaxJsonDepth);

// Parses JSON text from outside the program (files, the network, the
// command line). On failure returns nothing and says why in error: too
// deep, not JSON (with the parser's position), or a number beyond a double's
// range (with the dotted path of the value, such as 'ads.rows[2].weight').
std::optional<nlohmann::json> parseJsonText(std::string_view text, std::string& error,
                                            int maxDepth = kMaxJsonDepth);

}  // namespace lumora
