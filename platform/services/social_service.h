#pragma once

#include <functional>
#include <string>

#include "engine/services.h"

namespace lumora {

// The platform's social game service: whether the local player is signed in,
// and scores reported to named boards. Answers arrive on the main thread.
class SocialService : public Service {
 public:
  using Done = std::function<void(bool ok, const std::string& error)>;

  virtual bool signedIn() const = 0;
  virtual void reportScore(const std::string& board, long long score, Done done) = 0;
};

}  // namespace lumora
