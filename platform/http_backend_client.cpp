/*
 * Carries the client's calls to a server with libcurl. The constructor checks the address and
 * builds the transport; after that send turns each request into a URL, headers and body, blocks
 * until the transfer ends and returns the status with the collected body. Every call reuses one
 * easy handle, so two threads must not be in send at once.
 */
#include "platform/http_backend_client.h"

#include <curl/curl.h>

#include <fmt/format.h>

namespace lumora {
namespace {

void ensureCurl() {
  // The static runs the global set-up once, even with several clients, and keeps its result, so
  // after a failure each later client throws too.
  static const CURLcode ready = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (ready != CURLE_OK) throw TransportError("libcurl could not be initialised");
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  // libcurl may deliver a body in several pieces, and returning less than it passed would abort
  // the transfer.
  return size * count;
}

class CurlTransport final : public BackendTransport {
 public:
  explicit CurlTransport(std::string baseUrl) : base_(std::move(baseUrl)) {
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
    ensureCurl();
    curl_ = curl_easy_init();
    if (!curl_) throw TransportError("libcurl could not start a transfer");
  }
  ~CurlTransport() override { curl_easy_cleanup(curl_); }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  std::string describe() const override { return base_; }

  backend::ApiResponse send(const backend::ApiRequest& request) override {
    // One handle for every call keeps the connection open between them.
    curl_easy_reset(curl_);
    std::string url = base_ + request.path;
    char separator = '?';
    // Names and values are escaped, while the path is appended as given: a=1 and b="x y" add
    // "?a=1&b=x%20y".
    for (const auto& [name, value] : request.query) {
      url += separator;
      url += escape(name) + "=" + escape(value);
      separator = '&';
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Accept: application/json");
    std::string authorization;
    if (!request.authorization.empty()) {
      authorization = "Authorization: " + request.authorization;
      headers = curl_slist_append(headers, authorization.c_str());
    }
    std::string body;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals for timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, 5L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 15L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.method == "GET") {
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      // libcurl keeps only a pointer to the body, so request must live until the transfer ends;
      // the explicit size below lets it contain zero bytes.
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body.c_str());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    }
    CURLcode rc = curl_easy_perform(curl_);
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    // Only a failed transfer throws. A 404 or 500 is still CURLE_OK and goes back as an ordinary
    // response.
    if (rc != CURLE_OK) throw TransportError(curl_easy_strerror(rc));
    return {static_cast<int>(status), std::move(body)};
  }

 private:
  std::string escape(const std::string& text) {
    char* escaped = curl_easy_escape(curl_, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
  }

  std::string base_;
  CURL* curl_ = nullptr;
};

std::unique_ptr<BackendTransport> makeTransport(const std::string& baseUrl) {
  if (!baseUrl.starts_with("http://") && !baseUrl.starts_with("https://")) {
    throw std::invalid_argument(
        fmt::format("the backend address must start with http:// or https://, not '{}'", baseUrl));
  }
  return std::make_unique<CurlTransport>(baseUrl);
}

}  // namespace

HttpBackendClient::HttpBackendClient(const std::string& baseUrl, BackendSettings settings,
                                     MainThreadQueue& mainThread)
    : ApiBackendClient(makeTransport(baseUrl), std::move(settings), mainThread) {}

}  // namespace lumora
