#pragma once

#include <memory>
#include <string>

#include "engine/event.h"
#include "platform/ads/ad_types.h"

namespace lumora {

// What a full-screen cover shows at a moment.
struct AdCoverState {
  double secondsLeft = 0;
  bool closeOffered = false;
  bool watched = false;
};

struct AdCoverContent {
  AdFormat format;
  std::string unitId;
  std::string headline;
};

// A full-screen advert on screen. The service owns it while the advert is
// shown and drops it when the advert closes.
class AdCover {
 public:
  virtual ~AdCover() = default;
  virtual void update(const AdCoverState& state) = 0;
};

// A banner's strip at a screen edge.
class AdStrip {
 public:
  virtual ~AdStrip() = default;
  // Raised when the player taps the advert in the strip.
  Event<> tapped;
  virtual void setShown(bool shown) = 0;
  virtual void setContent(const std::string& headline) = 0;
};

// The drawing side of the service: it turns adverts into something on
// screen. The service keeps the logic (countdown, close, reward); a
// presenter only shows it and reports the player's taps back.
class AdPresenter {
 public:
  virtual ~AdPresenter() = default;
  virtual std::unique_ptr<AdCover> openCover(const AdCoverContent& content) = 0;
  virtual std::unique_ptr<AdStrip> openStrip(AdSize size, AdPosition position,
                                             const std::string& unitId) = 0;
};

}  // namespace lumora
