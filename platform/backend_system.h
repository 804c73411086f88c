#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"
#include "platform/backend_client.h"

namespace lumora {

// Holds the game's backend client so that components reach it through the
// engine (`BackendSystem::of(engine)`), and tests can put a scripted one in.
class BackendSystem final : public EngineSystem {
 public:
  explicit BackendSystem(std::unique_ptr<BackendClient> client) : client_(std::move(client)) {}
  BackendClient& client() { return *client_; }

  // The client of the engine's backend system, or null when there is none.
  static BackendClient* of(Engine& engine);

  // The backend the settings name: lumora-server at `backend.url`, else the
  // embedded backend on a database in dataDir. Null with a one-line reason
  // when it cannot be had (a malformed address, an unwritable database).
  static std::unique_ptr<BackendClient> create(Engine& engine, const std::string& dataDir,
                                               std::string& error);

 private:
  std::unique_ptr<BackendClient> client_;
};

}  // namespace lumora
