#pragma once

#include <memory>
#include <string>

#include "backend/service.h"
#include "engine/log.h"
#include "server/web_routes.h"

namespace lumora::server {

struct ListenAddress {
  std::string host;
  int port = 0;  // 0: any free port
};

// Parses "HOST:PORT"; false when it is not one.
bool parseListenAddress(const std::string& text, ListenAddress& out);

// Serves the service over HTTP until stop() is called (from any thread):
// I/O threads hold every connection, `threads` workers run the calls.
// `routes`, when given, is offered each request before the service.
class HttpFront {
 public:
  HttpFront(backend::Service& service, Logger& log, int threads, WebRoutes* routes = nullptr);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Returns the bound port, or -1 with a reason.
  int bind(const ListenAddress& address, std::string& error);
  // Blocks while serving; false when serving failed.
  bool serve();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora::server
