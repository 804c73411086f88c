#pragma once

#include <cstdint>
#include <vector>

namespace Kiro {

// One weighted table per reel: a drawn number in 0 … ValueTotal − 1 walks the
// weights in insertion order.
struct KiroChoice {
  std::vector<std::int32_t> IDs;
  std::vector<std::int32_t> Values;
  std::int32_t ValueTotal = 0;

  void Clear();
  void Add(std::int32_t id, std::int32_t value);
  std::int32_t Choice(std::int32_t choice) const;
};

}  // namespace Kiro
