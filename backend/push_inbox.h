#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "backend/api_types.h"
#include "backend/database.h"
#include "backend/settings.h"

namespace lumora::backend {

// The push inbox: devices register for a token, operators send messages to
// every device, to tokens or to players, and devices poll for what arrived
// after a cursor. Tokens are kept as hashes only.
class PushInbox {
 public:
  // now: microseconds since 1970 (UTC).
  PushInbox(Database& db, const ServiceSettings& settings, std::function<std::int64_t()> now);

  // playerId empty: a device nobody is signed in on.
  ApiResponse registerDevice(const std::string& playerId);
  ApiResponse poll(const ApiRequest& request);
  ApiResponse send(const ApiRequest& request);

  // A message as an operator sends it; the answer tells how many devices
  // it went to. Throws ApiError when it breaks a limit.
  std::int64_t sendMessage(const std::string& bodyJson);

  static constexpr std::size_t kMaxTextCharacters = 256;
  static constexpr std::size_t kMaxDataBytes = 4096;
  static constexpr std::int64_t kMaxTtlSeconds = 28 * 24 * 3600;
  static constexpr std::int64_t kDefaultTtlSeconds = 24 * 3600;
  static constexpr int kMaxPerPoll = 100;

 private:
  void checkAdmin(const ApiRequest& request) const;

  Database& db_;
  const ServiceSettings& settings_;
  std::function<std::int64_t()> now_;
};

}  // namespace lumora::backend
