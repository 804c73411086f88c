#pragma once

#include <string>
#include <string_view>

namespace lumora::server {

// Percent-decoding of a request target or form; in queries and form bodies
// '+' is a space as well. A '%' not followed by two hex digits stays as is.
std::string percentDecode(std::string_view text, bool plusIsSpace);

}  // namespace lumora::server
