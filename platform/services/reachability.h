#pragma once

#include "engine/services.h"

namespace lumora {

// Whether the game can expect to reach the network right now.
class Reachability : public Service {
 public:
  virtual bool reachable() const = 0;
};

}  // namespace lumora
