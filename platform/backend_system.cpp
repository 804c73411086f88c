/*
 * Chooses the backend the game talks to and finds it again through the engine. A non-empty
 * backendUrl gives the HTTP client, an empty one the in-process backend. Both post to the engine's
 * main-thread queue, and an exception while building either becomes null plus its text in error.
 */
#include "platform/backend_system.h"

#include <stdexcept>

#include "platform/embedded_backend.h"
#include "platform/http_backend_client.h"

namespace lumora {

BackendClient* BackendSystem::of(Engine& engine) {
  auto* system = engine.system<BackendSystem>();
  return system ? &system->client() : nullptr;
}

std::unique_ptr<BackendClient> BackendSystem::create(Engine& engine, const std::string& dataDir,
                                                     std::string& error) {
  const Settings& settings = engine.settings();
  BackendSettings client;
  client.titleId = settings.backendTitleId;
  try {
    if (!settings.backendUrl.empty())
      return std::make_unique<HttpBackendClient>(settings.backendUrl, client, engine.mainThread());
    EmbeddedBackendOptions options;
    // Without a data folder SQLite keeps the database in memory, so it is gone when closed.
    options.databasePath = dataDir.empty() ? std::string(":memory:") : dataDir + "/backend.db";
    options.service.titleId = settings.backendTitleId;
    return std::make_unique<EmbeddedBackend>(options, client, engine.mainThread(), engine.log(),
                                             engine.clock());
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

}  // namespace lumora
