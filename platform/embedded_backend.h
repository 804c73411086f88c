#pragma once

#include <string>

#include "backend/settings.h"
#include "engine/clock.h"
#include "engine/log.h"
#include "platform/api_backend_client.h"

namespace lumora {

struct EmbeddedBackendOptions {
  std::string databasePath;          // SQLite file, created when missing
  backend::ServiceSettings service;  // its title id is taken from BackendSettings
};

// The backend inside the game process: the same service as lumora-server on
// a local SQLite file, answering on the client's worker thread.
class EmbeddedBackend final : public ApiBackendClient {
 public:
  // Throws std::runtime_error when the database cannot be opened.
  EmbeddedBackend(EmbeddedBackendOptions options, BackendSettings settings,
                  MainThreadQueue& mainThread, Logger& log, const Clock& clock);
};

}  // namespace lumora
