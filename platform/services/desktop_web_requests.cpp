/*
 * Answers web requests from the network or, for time service addresses without a host, from the
 * game's backend. get picks the route: such an address is completed with the configured host or
 * passed to askBackend, and other http and https addresses go to the fetcher. Fetched and refused
 * answers return through answer, which posts them to the main thread. Statuses outside 200 to 299
 * carry an error on both routes.
 */
#include "platform/services/desktop_web_requests.h"

#include <fmt/format.h>

#include "platform/api_backend_client.h"
#include "platform/backend_system.h"

namespace lumora {

namespace {

// The query of an address with no scheme and no host that names the time
// service's path ("" for no query), or nothing for any other address.
std::optional<std::string> timePathQuery(const std::string& url) {
  std::string_view rest = url;
  for (std::string_view prefix : {"https://", "http://"}) {
    if (rest.starts_with(prefix)) {
      rest.remove_prefix(prefix.size());
      if (!rest.starts_with('/')) return std::nullopt;  // it names a host
      break;
    }
  }
  if (!rest.starts_with(kTimeServicePath)) return std::nullopt;
  rest.remove_prefix(std::string_view(kTimeServicePath).size());
  if (rest.empty()) return std::string();
  if (rest.front() != '?') return std::nullopt;
  return std::string(rest.substr(1));
}

std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape is decoded only when two hex digits follow, so %41+b gives "A b" while a trailing
    // %4 stays as it is. The digit test also keeps stoi from throwing.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// Splits at & first and decodes afterwards, so an encoded %26 stays part of its value. For
// a=1&b&a=2 the result is a with 2 and b with an empty value: the last duplicate wins.
std::map<std::string, std::string> parseQuery(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    std::size_t eq = pair.find('=');
    out[decoded(pair.substr(0, eq))] =
        eq == std::string_view::npos ? std::string() : decoded(pair.substr(eq + 1));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return out;
}

WebResponse fromFetch(HttpFetchResult r) {
  WebResponse out;
  out.status = r.status;
  out.body = std::move(r.body);
  out.error = std::move(r.error);
  // An error from the transfer keeps its own text; a bad status gets one here, and the body is
  // kept alongside it.
  if (out.error.empty() && (out.status < 200 || out.status > 299))
    out.error = fmt::format("HTTP {}", out.status);
  return out;
}

}  // namespace

DesktopWebRequests::DesktopWebRequests(Engine& engine) : engine_(engine) {}

DesktopWebRequests::~DesktopWebRequests() {
  *alive_ = false;
}

// May be called from a worker. done runs later on the main thread, and only if this object still
// exists then.
void DesktopWebRequests::answer(Done done, WebResponse response) {
  engine_.mainThread().post([alive = alive_, done = std::move(done), r = std::move(response)] {
    if (*alive && done) done(r);
  });
}

void DesktopWebRequests::get(const WebRequest& request, Done done) {
  std::string url = request.url;
  // An empty query still enters this branch: the optional tells whether the path matched, not
  // whether there is a query.
  if (auto query = timePathQuery(url)) {
    const std::string& host = engine_.settings().timeServiceHost;
    if (host.empty()) return askBackend(*query, std::move(done));
    WebRequest resolved = request;
    resolved.url = timeServiceUrl(engine_.settings());
    if (!query->empty() && *query != kTimeServiceQuery)
      resolved.url = resolved.url.substr(0, resolved.url.find('?') + 1) + *query;
    url = resolved.url;
  }
  // Tested after the host was filled in, so a bare time service path passes once it has been
  // resolved.
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    answer(std::move(done), {0, {}, "only http and https addresses are requested"});
    return;
  }
  HttpFetch fetch{url, request.timeoutSeconds, kMaxBodyBytes};
  fetcher_.fetch(std::move(fetch), [this, done = std::move(done)](HttpFetchResult result) mutable {
    // Runs on a worker while the fetcher, and so this object, still lives.
    answer(std::move(done), fromFetch(std::move(result)));
  });
}

void DesktopWebRequests::askBackend(const std::string& query, Done done) {
  // The cast gives null both when there is no backend and when it is of another kind.
  auto* client = dynamic_cast<ApiBackendClient*>(BackendSystem::of(engine_));
  if (!client) {
    answer(std::move(done), {0, {}, "no game backend answers the time service here"});
    return;
  }
  backend::ApiRequest request;
  request.method = "GET";
  request.path = kTimeServicePath;
  request.query = parseQuery(query);
  // Both callbacks below need done, but it can be moved only once, so they share it. They capture
  // alive_ instead of this and so can outlast the object.
  auto shared = std::make_shared<Done>(std::move(done));
  client->relay(
      std::move(request),
      [alive = alive_, shared](const backend::ApiResponse& response) {
        if (!*alive || !*shared) return;
        WebResponse out{response.status, response.body, {}};
        if (out.status < 200 || out.status > 299) out.error = fmt::format("HTTP {}", out.status);
        (*shared)(out);
      },
      [alive = alive_, shared](const std::string& error) {
        if (*alive && *shared) (*shared)({0, {}, error});
      });
}

}  // namespace lumora
