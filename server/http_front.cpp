#include "server/http_front.h"

#include <httplib.h>

#include <charconv>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace lumora::server {

bool parseListenAddress(const std::string& text, ListenAddress& out) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = -1;
  const char* begin = text.data() + colon + 1;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, port);
  if (ec != std::errc() || ptr != end || port < 0 || port > 65535 || host.empty()) return false;
  out = {host, port};
  return true;
}

namespace {

// Answers that httplib makes itself (a body over the limit, a request it
// cannot read) get the same error shape as the service's own.
void fillError(httplib::Response& res) {
  const char* code = "invalid_request";
  std::string details = fmt::format("the server refused the request with status {}", res.status);
  if (res.status == 413) {
    code = "payload_too_large";
    details = "the request body is larger than the server accepts";
  } else if (res.status == 404) {
    code = "not_found";
  }
  nlohmann::json body = {
      {"error",
       {{"code", code},
        {"message", "Something went wrong talking to the game server. Please try again."},
        {"details", details}}}};
  res.set_content(body.dump(), "application/json");
}

}  // namespace

struct HttpFront::Impl {
  httplib::Server http;
};

HttpFront::HttpFront(backend::Service& service, Logger& log, int threads)
    : impl_(std::make_unique<Impl>()) {
  httplib::Server& http = impl_->http;
  std::size_t count = static_cast<std::size_t>(threads < 1 ? 1 : threads);
  http.new_task_queue = [count] { return new httplib::ThreadPool(count); };
  http.set_payload_max_length(service.settings().bodyLimit);
  // Each open connection holds a pool thread, so an idle one is let go soon.
  http.set_keep_alive_max_count(1000);
  http.set_keep_alive_timeout(2);
  http.set_read_timeout(10);
  http.set_write_timeout(10);
  http.set_tcp_nodelay(true);

  auto handler = [&service, &log](const httplib::Request& req, httplib::Response& res) {
    auto started = std::chrono::steady_clock::now();
    backend::ApiRequest request;
    request.method = req.method;
    request.path = req.path;
    for (const auto& [name, value] : req.params) request.query.emplace(name, value);
    request.authorization = req.get_header_value("Authorization");
    request.body = req.body;
    request.remoteAddress = req.remote_addr;
    backend::ApiResponse response = service.handle(request);
    res.status = response.status;
    res.set_content(response.body, "application/json");
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    // The path and status only: bodies and headers may carry secrets.
    log.info(fmt::format("{} {} {} {:.1f} ms", req.method, req.path, response.status,
                         took.count() / 1000.0));
  };
  http.Get(".*", handler);
  http.Post(".*", handler);
  http.Put(".*", handler);
  http.Delete(".*", handler);
  http.Patch(".*", handler);
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) fillError(res);
  });
  http.set_exception_handler(
      [&log](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        log.error(fmt::format("{} {}: unexpected failure in the HTTP layer", req.method, req.path));
        res.status = 500;
        fillError(res);
      });
}

HttpFront::~HttpFront() = default;

int HttpFront::bind(const ListenAddress& address, std::string& error) {
  int port = address.port;
  if (port == 0) {
    port = impl_->http.bind_to_any_port(address.host);
  } else if (!impl_->http.bind_to_port(address.host, port)) {
    port = -1;
  }
  if (port < 0) error = fmt::format("cannot listen on {}:{}", address.host, address.port);
  return port;
}

bool HttpFront::serve() {
  return impl_->http.listen_after_bind();
}

void HttpFront::stop() {
  impl_->http.stop();
}

}  // namespace lumora::server
