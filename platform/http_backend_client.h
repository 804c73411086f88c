#pragma once

#include <string>

#include "platform/api_backend_client.h"

namespace lumora {

// The backend client of lumora-server over HTTP (libcurl).
class HttpBackendClient final : public ApiBackendClient {
 public:
  // baseUrl: "http://HOST:PORT" or "https://..."; throws std::invalid_argument
  // for anything else.
  HttpBackendClient(const std::string& baseUrl, BackendSettings settings,
                    MainThreadQueue& mainThread);
};

}  // namespace lumora
