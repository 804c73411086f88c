#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

enum class AdFormat { Banner, Interstitial, Rewarded, AppOpen };

std::string_view adFormatName(AdFormat format);

// The game asks for no keywords or extras: every request is the default one.
struct AdRequest {};

// Why a load or a show failed. Its text form is what the game logs.
struct AdError {
  int code = 0;
  std::string message;
  std::string domain = "lumora.ads";

  std::string toString() const;
};

// Error codes of the network, for scripting and for readers of the log.
namespace AdErrorCode {
inline constexpr int kInternal = 0;
inline constexpr int kNetwork = 2;
inline constexpr int kNoFill = 3;
inline constexpr int kAlreadyShown = 19;
inline constexpr int kAnotherAdShowing = 20;
inline constexpr int kNotReady = 21;
}  // namespace AdErrorCode

// What an impression earned, in millionths of the currency unit.
struct AdValue {
  std::int64_t valueMicros = 0;
  std::string currencyCode;
};

struct AdReward {
  std::string type;
  double amount = 0;
};

struct AdSize {
  int width = 320;
  int height = 50;

  static constexpr AdSize standardBanner() { return {320, 50}; }
};

enum class AdPosition { Top, Bottom };

}  // namespace lumora
