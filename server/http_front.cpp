#include "server/http_front.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "server/url_text.h"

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

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;

constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr int kRequestsPerConnection = 1000;
// Reading and writing are cheap next to the service's work; two threads keep
// them going while the workers are busy. Each thread runs a loop of its own
// and a connection stays on one loop, so that its handlers need no strand.
constexpr int kIoThreads = 2;

std::string errorBody(const std::string& code, const std::string& details) {
  nlohmann::json body = {
      {"error",
       {{"code", code},
        {"message", "Something went wrong talking to the game server. Please try again."},
        {"details", details}}}};
  return body.dump();
}

void splitTarget(std::string_view target, backend::ApiRequest& request) {
  std::size_t question = target.find('?');
  request.path = percentDecode(target.substr(0, question), false);
  if (question == std::string_view::npos) return;
  std::string_view rest = target.substr(question + 1);
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string name = percentDecode(pair.substr(0, eq), true);
      std::string value =
          eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1), true);
      // The first of repeated names counts.
      request.query.emplace(std::move(name), std::move(value));
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
}

bool carriesBody(http::verb method) {
  return method == http::verb::post || method == http::verb::put || method == http::verb::patch ||
         method == http::verb::delete_;
}

// The threads that run the service's calls, and with them all database
// work: a fixed number, fed from one queue. They run at a lower priority than
// the I/O threads, so that a connection's next read or accept is not kept
// waiting behind busy workers on a loaded machine.
class WorkerPool {
 public:
  explicit WorkerPool(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
  }
  ~WorkerPool() { join(); }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  // Runs what is queued, then ends the threads.
  void join() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void work() {
    // Only lowers this thread's own priority, which needs no privilege.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  static constexpr int kWorkerNice = 5;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
};

class Listener;

// One client connection. It costs no thread while it waits: reads and
// writes are asynchronous on the I/O threads, and only the service call (and
// the start of its answer) runs on a worker.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::string address, Listener& owner);
  void start();
  // Ends the connection unless a request is being handled; that one closes
  // once its answer is out.
  void finish();
  const std::string& address() const { return address_; }

 private:
  void awaitRequest();
  void readHeader();
  void onHeader(error_code ec);
  void readBody();
  void onBody(error_code ec);
  void handle();
  bool handleAtOnce(const std::shared_ptr<WebRequest>& web, bool keepAlive);
  // Answers the request from whatever thread calls it, once it is called.
  std::function<void(backend::ApiResponse)> answerLater(
      const std::shared_ptr<WebRequest>& web, std::chrono::steady_clock::time_point started,
      bool keepAlive);
  void served(const backend::ApiRequest& request, WebReply response,
              std::chrono::steady_clock::time_point started, bool keepAlive);
  void answer(int status, std::string body, bool keepAlive);
  void answer(WebReply reply, bool keepAlive);
  void onWritten(error_code ec, bool keepAlive);
  void linger();
  void drain();
  void close();

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  // The answer's body is one of these two: a page kept by the service is
  // sent from where it is kept, without a copy.
  http::response<http::span_body<const char>> response_;
  std::string ownedBody_;
  std::shared_ptr<const std::string> sharedBody_;
  std::string address_;
  Listener& owner_;
  int served_ = 0;
  // Set while a worker has the connection; read by finish() on the strand.
  std::atomic<bool> busy_{false};
  bool head_ = false;
  bool unread_ = false;
  std::atomic<bool> finishing_{false};
  bool closed_ = false;
};

// Accepts connections, keeps each client address to its share of them, and
// ends them all when the server stops.
class Listener {
 public:
  Listener(std::vector<std::unique_ptr<asio::io_context>>& loops, WorkerPool& workers,
           backend::Service& service, Logger& log, WebRoutes* routes)
      : io_(*loops.front()),
        loops_(loops),
        workers_(workers),
        service_(service),
        log_(log),
        routes_(routes),
        settings_(service.settings().http),
        books_(asio::make_strand(io_)),
        acceptor_(books_) {
    // A loop without connections must not end before the server stops.
    for (auto& loop : loops_) idle_.push_back(asio::make_work_guard(*loop));
  }

  int bind(const ListenAddress& address, std::string& error) {
    std::string where = fmt::format("{}:{}", address.host, address.port);
    error_code ec;
    tcp::resolver resolver(io_);
    auto found = resolver.resolve(address.host, std::to_string(address.port),
                                  tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
      error = fmt::format("cannot listen on {}: unknown host '{}'", where, address.host);
      return -1;
    }
    tcp::endpoint endpoint = found.begin()->endpoint();
    acceptor_.open(endpoint.protocol(), ec);
    // SO_REUSEADDR alone: a restart may bind at once, but a second server
    // on a port in use fails instead of sharing it.
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error =
          ec == asio::error::address_in_use
              ? fmt::format("cannot listen on {}: port {} is already in use", where, address.port)
              : fmt::format("cannot listen on {}: {}", where, ec.message());
      acceptor_.close(ec);
      return -1;
    }
    return acceptor_.local_endpoint().port();
  }

  void accept() {
    asio::io_context& loop = *loops_[nextLoop_++ % loops_.size()];
    acceptor_.async_accept(loop, [this](error_code ec, tcp::socket socket) {
      if (stopping_) return;
      if (!ec) admit(std::move(socket));
      // Out of descriptors, say: wait a moment rather than spin.
      if (ec && ec != asio::error::operation_aborted) {
        log_.warning(fmt::format("accepting a connection failed: {}", ec.message()));
        pause_.expires_after(std::chrono::milliseconds(50));
        pause_.async_wait([this](error_code) { accept(); });
        return;
      }
      accept();
    });
  }

  // Any thread.
  void stop() {
    asio::post(books_, [this] {
      if (stopping_) return;
      stopping_ = true;
      error_code ignored;
      acceptor_.close(ignored);
      pause_.cancel();
      for (Session* s : sessions_) s->finish();
      idle_.clear();
    });
  }

  // Any thread.
  void left(std::shared_ptr<Session> session) {
    asio::post(books_, [this, session] { forget(session.get()); });
  }

  bool stopping() const { return stopping_; }
  const backend::HttpSettings& settings() const { return settings_; }
  std::size_t bodyLimit() const { return service_.settings().bodyLimit; }
  WorkerPool& workers() { return workers_; }
  backend::Service& service() { return service_; }
  WebRoutes* routes() { return routes_; }
  Logger& log() { return log_; }

 private:
  void forget(Session* session) {
    sessions_.erase(session);
    auto it = open_.find(session->address());
    if (it != open_.end() && --it->second == 0) open_.erase(it);
  }

  void admit(tcp::socket socket) {
    error_code ec;
    tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return;
    socket.set_option(tcp::no_delay(true), ec);
    std::string address = peer.address().to_string();
    int& count = open_[address];
    if (count >= settings_.connectionsPerAddress) {
      refuse(std::move(socket));
      return;
    }
    ++count;
    auto session = std::make_shared<Session>(std::move(socket), std::move(address), *this);
    sessions_.insert(session.get());
    session->start();
  }

  // A connection over its address's share gets a short answer and is closed.
  void refuse(tcp::socket socket) {
    auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
    auto response =
        std::make_shared<http::response<http::string_body>>(http::status::too_many_requests, 11);
    response->set(http::field::content_type, "application/json");
    response->keep_alive(false);
    response->body() = errorBody("rate_limited", "too many open connections from this address");
    response->prepare_payload();
    stream->expires_after(settings_.writeTimeout);
    http::async_write(*stream, *response, [stream, response](error_code, std::size_t) {
      error_code ignored;
      stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
      stream->close();
    });
  }

  asio::io_context& io_;
  std::vector<std::unique_ptr<asio::io_context>>& loops_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> idle_;
  std::size_t nextLoop_ = 0;
  WorkerPool& workers_;
  backend::Service& service_;
  Logger& log_;
  WebRoutes* routes_;
  backend::HttpSettings settings_;
  asio::strand<asio::io_context::executor_type> books_;
  tcp::acceptor acceptor_;
  asio::steady_timer pause_{books_};
  std::atomic<bool> stopping_{false};
  // Touched on the books_ strand only, where connections are accepted.
  std::unordered_set<Session*> sessions_;
  std::unordered_map<std::string, int> open_;
};

Session::Session(tcp::socket socket, std::string address, Listener& owner)
    : stream_(std::move(socket)), address_(std::move(address)), owner_(owner) {}

void Session::start() {
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->awaitRequest(); });
}

void Session::finish() {
  asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    self->finishing_ = true;
    if (!self->busy_) self->close();
  });
}

// The keep-alive wait is for a request's first byte; from then on the whole
// request must arrive within the read timeout, however slowly it trickles.
void Session::awaitRequest() {
  if (finishing_ || served_ >= kRequestsPerConnection) return close();
  if (buffer_.size() > 0) return readHeader();
  stream_.expires_after(owner_.settings().keepAlive);
  stream_.async_read_some(buffer_.prepare(4096),
                          [self = shared_from_this()](error_code ec, std::size_t n) {
                            if (ec || n == 0) return self->close();
                            self->buffer_.commit(n);
                            self->readHeader();
                          });
}

void Session::readHeader() {
  parser_.emplace();
  parser_->header_limit(kHeaderLimit);
  parser_->body_limit(owner_.bodyLimit());
  stream_.expires_after(owner_.settings().readTimeout);
  http::async_read_header(
      stream_, buffer_, *parser_,
      [self = shared_from_this()](error_code ec, std::size_t) { self->onHeader(ec); });
}

void Session::onHeader(error_code ec) {
  if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
      ec == asio::error::operation_aborted || ec == asio::error::eof ||
      ec == asio::error::connection_reset) {
    return close();
  }
  // Answers from here on may leave the body unread: see linger().
  unread_ = true;
  if (ec == http::error::body_limit) {
    return answer(
        413, errorBody("payload_too_large", "the request body is larger than the server accepts"),
        false);
  }
  if (ec) {
    return answer(400, errorBody("invalid_request", "the request could not be read"), false);
  }
  const auto& header = parser_->get();
  bool sized = header.find(http::field::content_length) != header.end() || header.chunked();
  if (carriesBody(header.method()) && !sized) {
    // Its body cannot be told from the next request: answer, then close.
    return answer(
        411, errorBody("length_required", "a request with a body must give its Content-Length"),
        false);
  }
  auto expect = header.find(http::field::expect);
  if (expect != header.end() && beast::iequals(expect->value(), "100-continue")) {
    // libcurl waits for this before it sends a larger body.
    auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                      header.version());
    stream_.expires_after(owner_.settings().writeTimeout);
    http::async_write(stream_, *interim,
                      [self = shared_from_this(), interim](error_code ec, std::size_t) {
                        if (ec) return self->close();
                        self->readBody();
                      });
    return;
  }
  readBody();
}

void Session::readBody() {
  if (parser_->is_done()) return handle();
  stream_.expires_after(owner_.settings().readTimeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](error_code ec, std::size_t) { self->onBody(ec); });
}

void Session::onBody(error_code ec) {
  if (ec == http::error::body_limit) {
    return answer(
        413, errorBody("payload_too_large", "the request body is larger than the server accepts"),
        false);
  }
  if (ec) return close();
  handle();
}

void Session::handle() {
  busy_ = true;
  unread_ = false;
  stream_.expires_never();
  auto& message = parser_->get();
  auto web = std::make_shared<WebRequest>();
  backend::ApiRequest* request = &web->api;
  request->method = std::string(message.method_string());
  splitTarget(std::string_view(message.target().data(), message.target().size()), *request);
  auto authorization = message.find(http::field::authorization);
  if (authorization != message.end()) request->authorization = std::string(authorization->value());
  if (auto cookie = message.find(http::field::cookie); cookie != message.end())
    web->cookie = std::string(cookie->value());
  request->body = std::move(message.body());
  request->remoteAddress = address_;
  bool keepAlive = message.keep_alive();
  // HEAD is answered as GET would be, without the body.
  head_ = message.method() == http::verb::head;
  if (head_) request->method = "GET";
  if (handleAtOnce(web, keepAlive)) return;
  // The I/O loop must not run out of work while the answer is being made.
  auto work = asio::make_work_guard(stream_.get_executor());
  owner_.workers().post([self = shared_from_this(), web, request, keepAlive, work] {
    auto started = std::chrono::steady_clock::now();
    WebRoutes* routes = self->owner_.routes();
    WebReply response;
    try {
      std::optional<WebReply> own = routes ? routes->handle(*web) : std::nullopt;
      if (own) {
        response = std::move(*own);
      } else if (self->owner_.service().updateLater(
                     *request, self->answerLater(web, started, keepAlive), true)) {
        // The session is trusted now; the worker need not wait for the commit.
        return;
      } else {
        backend::ApiResponse api = self->owner_.service().handle(*request);
        response.status = api.status;
        response.body = std::move(api.body);
      }
    } catch (const std::exception& e) {
      // The service answers its own failures; this is a last guard for the
      // worker thread.
      self->owner_.log().error(fmt::format("{} {}: unexpected failure in the HTTP layer: {}",
                                           request->method, request->path, e.what()));
      response = {500, errorBody("internal", "unexpected failure in the HTTP layer")};
    }
    // Started right here, the write's first part goes out on this thread:
    // the answer need not wait for an I/O thread to be scheduled. Nothing
    // else touches the connection while it is busy.
    self->served(*request, std::move(response), started, keepAlive);
  });
}

// On two cores each hop between threads is a context switch, which costs as
// much as the call itself: a page the service has in memory is answered
// here on the I/O thread, and an update waits for its commit holding no
// thread at all.
bool Session::handleAtOnce(const std::shared_ptr<WebRequest>& web, bool keepAlive) {
  WebRoutes* routes = owner_.routes();
  if (routes && !routes->leavesToApi(web->api.path)) return false;
  auto started = std::chrono::steady_clock::now();
  backend::Service& service = owner_.service();
  if (std::shared_ptr<const std::string> known = service.answerFromMemory(web->api)) {
    WebReply reply;
    reply.sharedBody = std::move(known);
    served(web->api, std::move(reply), started, keepAlive);
    return true;
  }
  return service.updateLater(web->api, answerLater(web, started, keepAlive));
}

std::function<void(backend::ApiResponse)> Session::answerLater(
    const std::shared_ptr<WebRequest>& web, std::chrono::steady_clock::time_point started,
    bool keepAlive) {
  auto work = asio::make_work_guard(stream_.get_executor());
  return [self = shared_from_this(), web, started, keepAlive, work](backend::ApiResponse api) {
    // Back to the connection's own thread: the committing thread goes
    // on to the next commit instead of writing answers.
    asio::post(self->stream_.get_executor(), [self, web, started, keepAlive,
                                              api = std::move(api)]() mutable {
      self->served(web->api, WebReply{api.status, std::move(api.body)}, started, keepAlive);
    });
  };
}

void Session::served(const backend::ApiRequest& request, WebReply response,
                     std::chrono::steady_clock::time_point started, bool keepAlive) {
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  // The path and status only: bodies and headers may carry secrets.
  if (owner_.log().wants(LogLevel::Info)) {
    owner_.log().info(fmt::format("{} {} {} {:.1f} ms", request.method, request.path,
                                  response.status, took.count() / 1000.0));
  }
  if (WebRoutes* routes = owner_.routes())
    routes->served(request.method, request.path, response.status, took.count() / 1e6);
  answer(std::move(response), keepAlive);
}

void Session::answer(int status, std::string body, bool keepAlive) {
  answer(WebReply{status, std::move(body)}, keepAlive);
}

void Session::answer(WebReply reply, bool keepAlive) {
  busy_ = true;
  unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
  keepAlive =
      keepAlive && !finishing_ && !owner_.stopping() && served_ + 1 < kRequestsPerConnection;
  response_ = {};
  response_.version(version);
  response_.result(static_cast<unsigned>(reply.status));
  response_.set(http::field::content_type, reply.contentType);
  for (const auto& [name, value] : reply.headers) response_.insert(name, value);
  ownedBody_ = std::move(reply.body);
  sharedBody_ = std::move(reply.sharedBody);
  const std::string& body = sharedBody_ ? *sharedBody_ : ownedBody_;
  response_.body() = {body.data(), body.size()};
  response_.keep_alive(keepAlive);
  if (head_) {
    response_.content_length(body.size());
    response_.body() = {};
  } else {
    response_.prepare_payload();
  }
  stream_.expires_after(owner_.settings().writeTimeout);
  http::async_write(stream_, response_,
                    [self = shared_from_this(), keepAlive](error_code ec, std::size_t) {
                      self->onWritten(ec, keepAlive);
                    });
}

void Session::onWritten(error_code ec, bool keepAlive) {
  busy_ = false;
  ++served_;
  if (!ec && unread_ && !finishing_) return linger();
  if (ec || !keepAlive || finishing_) return close();
  parser_.reset();
  head_ = false;
  awaitRequest();
}

// A refused request's body may still be on its way, and closing a socket
// with unread data resets it, which can destroy the answer before the client
// reads it. So the answer is followed by our end of the connection, and what
// the client still sends is read and dropped until it closes or the read
// timeout has passed.
void Session::linger() {
  error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream_.expires_after(owner_.settings().readTimeout);
  drain();
}

void Session::drain() {
  buffer_.consume(buffer_.size());
  stream_.async_read_some(buffer_.prepare(64 * 1024),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                            if (ec || self->finishing_) return self->close();
                            self->drain();
                          });
}

void Session::close() {
  if (closed_) return;
  closed_ = true;
  error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.close();
  owner_.left(shared_from_this());
}

}  // namespace

struct HttpFront::Impl {
  Impl(backend::Service& service, Logger& log, int threads, WebRoutes* routes)
      : loops(makeLoops()),
        workers(threads < 1 ? 1 : threads),
        listener(loops, workers, service, log, routes) {}

  static std::vector<std::unique_ptr<asio::io_context>> makeLoops() {
    std::vector<std::unique_ptr<asio::io_context>> out;
    for (int i = 0; i < kIoThreads; ++i) out.push_back(std::make_unique<asio::io_context>(1));
    return out;
  }

  std::vector<std::unique_ptr<asio::io_context>> loops;
  WorkerPool workers;
  Listener listener;
};

HttpFront::HttpFront(backend::Service& service, Logger& log, int threads, WebRoutes* routes)
    : impl_(std::make_unique<Impl>(service, log, threads, routes)) {}

HttpFront::~HttpFront() {
  impl_->workers.join();
}

int HttpFront::bind(const ListenAddress& address, std::string& error) {
  return impl_->listener.bind(address, error);
}

bool HttpFront::serve() {
  impl_->listener.accept();
  std::atomic<bool> failed{false};
  auto run = [this, &failed](asio::io_context& loop) {
    try {
      loop.run();
    } catch (const std::exception& e) {
      impl_->listener.log().error(fmt::format("the HTTP front failed: {}", e.what()));
      failed = true;
      for (auto& l : impl_->loops) l->stop();
    }
  };
  std::vector<std::thread> others;
  for (std::size_t i = 1; i < impl_->loops.size(); ++i)
    others.emplace_back(run, std::ref(*impl_->loops[i]));
  run(*impl_->loops.front());
  for (auto& t : others) t.join();
  return !failed;
}

void HttpFront::stop() {
  impl_->listener.stop();
}

}  // namespace lumora::server
