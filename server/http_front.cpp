#include "server/http_front.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>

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

nlohmann::json errorBody(const std::string& code, const std::string& details) {
  return {{"error",
           {{"code", code},
            {"message", "Something went wrong talking to the game server. Please try again."},
            {"details", details}}}};
}

// Answers that httplib makes itself (a body over the limit, a request it
// cannot read) get the same error shape as the service's own.
void fillError(httplib::Response& res) {
  std::string code = "invalid_request";
  std::string details = fmt::format("the server refused the request with status {}", res.status);
  if (res.status == 413) {
    code = "payload_too_large";
    details = "the request body is larger than the server accepts";
  } else if (res.status == 404) {
    code = "not_found";
  }
  res.set_content(errorBody(code, details).dump(), "application/json");
}

bool carriesBody(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

bool lacksLength(const httplib::Request& req) {
  bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
  return carriesBody(req.method) && !req.has_header("Content-Length") && !chunked;
}

bool waitFor(int sock, short events, std::chrono::milliseconds limit) {
  pollfd p{sock, events, 0};
  for (;;) {
    int ready = poll(&p, 1, static_cast<int>(limit.count()));
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

std::string addressText(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  port = 0;
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  return text;
}

// A connection's socket as httplib reads and writes it, buffered, each read
// and write waiting at most its timeout.
class SocketStream final : public httplib::Stream {
 public:
  SocketStream(int sock, const backend::HttpSettings& settings)
      : sock_(sock), readTimeout_(settings.readTimeout), writeTimeout_(settings.writeTimeout) {}

  bool is_readable() const override {
    return start_ < end_ || waitFor(sock_, POLLIN, readTimeout_);
  }
  bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeout_); }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_) {
      if (!waitFor(sock_, POLLIN, readTimeout_)) return -1;
      ssize_t n;
      do {
        n = recv(sock_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      start_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    std::size_t count = std::min(size, end_ - start_);
    std::memcpy(ptr, buffer_ + start_, count);
    start_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!waitFor(sock_, POLLOUT, writeTimeout_)) return -1;
    ssize_t n;
    do {
      n = send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      ip = addressText(address, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      ip = addressText(address, port);
    }
  }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
  std::chrono::milliseconds readTimeout_;
  std::chrono::milliseconds writeTimeout_;
  char buffer_[4096];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// httplib gives every open connection a pool thread, so one client holding
// many (slowly, or on purpose) would leave none for anybody else: each
// address gets a bounded share, and a connection over it is answered 429
// and closed at once. The connection loop is our own so that reads, writes
// and keep-alive follow the settings to the millisecond.
class BoundedServer final : public httplib::Server {
 public:
  explicit BoundedServer(const backend::HttpSettings& settings) : settings_(settings) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    SocketStream stream(sock, settings_);
    std::string address;
    int port = 0;
    stream.get_remote_ip_and_port(address, port);
    if (!admit(address)) {
      refuse(sock);
      return true;
    }
    bool served = serveConnection(stream);
    shutdown(sock, SHUT_RDWR);
    close(sock);
    std::lock_guard lock(mutex_);
    if (--open_[address] == 0) open_.erase(address);
    return served;
  }

  bool serveConnection(SocketStream& stream) {
    constexpr int kRequestsPerConnection = 1000;
    bool served = false;
    for (int count = kRequestsPerConnection; count > 0 && awaitRequest(stream.socket()); --count) {
      bool closeAfter = count == 1;
      bool closed = false;
      bool unsized = false;
      served = process_request(stream, closeAfter, closed, [&unsized](httplib::Request& req) {
        // Its body cannot be told from the next request: answer, then close.
        unsized = lacksLength(req);
        if (unsized) req.set_header("Connection", "close");
      });
      if (!served || closed || unsized) break;
    }
    return served;
  }

  // Waits out the keep-alive time in short slices, so that stop() also ends
  // idle connections soon.
  bool awaitRequest(int sock) {
    auto deadline = std::chrono::steady_clock::now() + settings_.keepAlive;
    for (int slice = 0; slice < 100'000 && is_running(); ++slice) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (waitFor(sock, POLLIN, std::min(left, std::chrono::milliseconds(100)))) return true;
    }
    return false;
  }

  bool admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& count = open_[address];
    if (count >= settings_.connectionsPerAddress) {
      if (count == 0) open_.erase(address);
      return false;
    }
    ++count;
    return true;
  }

  static void refuse(socket_t sock) {
    std::string body =
        errorBody("rate_limited", "too many open connections from this address").dump();
    std::string answer = fmt::format(
        "HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n"
        "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
        body.size(), body);
    // The answer fits a socket buffer; a client that cannot take it gets the close alone.
    send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(sock, SHUT_RDWR);
    close(sock);
  }

  backend::HttpSettings settings_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> open_;
};

}  // namespace

struct HttpFront::Impl {
  explicit Impl(const backend::HttpSettings& settings) : http(settings) {}
  BoundedServer http;
};

HttpFront::HttpFront(backend::Service& service, Logger& log, int threads)
    : impl_(std::make_unique<Impl>(service.settings().http)) {
  httplib::Server& http = impl_->http;
  std::size_t count = static_cast<std::size_t>(threads < 1 ? 1 : threads);
  http.new_task_queue = [count] { return new httplib::ThreadPool(count); };
  http.set_payload_max_length(service.settings().bodyLimit);
  // Without SO_REUSEPORT (httplib's default) a second server on a port in
  // use fails to start instead of sharing the port and its requests.
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Timeouts, keep-alive and TCP_NODELAY are the connection loop's (BoundedServer).

  // httplib reads a body without a length until the client closes; such a
  // request is refused before it can hold a thread.
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!lacksLength(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 411;
    res.set_header("Connection", "close");
    res.set_content(
        errorBody("length_required", "a request with a body must give its Content-Length").dump(),
        "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });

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

namespace {

// httplib does not say why a bind failed; a plain socket asks the system.
std::string whyNotBound(const ListenAddress& address) {
  std::string where = fmt::format("{}:{}", address.host, address.port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string port = std::to_string(address.port);
  if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    return fmt::format("cannot listen on {}: unknown host '{}'", where, address.host);
  }
  int sock = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  int result = sock < 0 ? -1 : ::bind(sock, found->ai_addr, found->ai_addrlen);
  int reason = errno;
  if (sock >= 0) close(sock);
  freeaddrinfo(found);
  if (result == 0) return fmt::format("cannot listen on {}", where);
  if (reason == EADDRINUSE) {
    return fmt::format("cannot listen on {}: port {} is already in use", where, address.port);
  }
  return fmt::format("cannot listen on {}: {}", where, std::strerror(reason));
}

}  // namespace

int HttpFront::bind(const ListenAddress& address, std::string& error) {
  int port = address.port;
  if (port == 0) {
    port = impl_->http.bind_to_any_port(address.host);
  } else if (!impl_->http.bind_to_port(address.host, port)) {
    port = -1;
  }
  if (port < 0) error = whyNotBound(address);
  return port;
}

bool HttpFront::serve() {
  return impl_->http.listen_after_bind();
}

void HttpFront::stop() {
  impl_->http.stop();
}

}  // namespace lumora::server
