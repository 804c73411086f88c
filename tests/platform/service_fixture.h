#pragma once

#include <httplib.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "engine/engine.h"
#include "tests/support/temp_dir.h"

namespace lumora::testing {

// An HTTP server on 127.0.0.1 at a free port, stopped with the object.
class LocalServer {
 public:
  LocalServer() {
    // Short socket waits let a test end quickly after a slow handler.
    server.set_keep_alive_timeout(1);
  }
  ~LocalServer() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }
  void start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

inline EngineOptions quietEngine() {
  EngineOptions o;
  o.logLevel = LogLevel::Off;
  return o;
}

// Runs frames until done() holds, at most `frames` of them (about 2 ms of
// wall time each, for answers from worker threads). False when it never did.
inline bool runFramesUntil(Engine& engine, const std::function<bool()>& done, int frames = 2500) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    engine.frame(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace lumora::testing
