/*
 * Runs queued HTTP GETs on worker threads that each keep one libcurl handle for life. fetch() adds
 * a job under the mutex and wakes a worker, which takes it, performs it unlocked and calls the
 * handler on its own thread. Shutdown uses two flags: stopping_, guarded by the mutex, ends the
 * worker loops, and the atomic abort_ breaks off running transfers. The fetcher must not be
 * destroyed from inside a handler, as the worker would then join itself.
 */
#include "engine/web/http_fetcher.h"

#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Transfer {
  HttpFetchResult* result;
  std::size_t maxBytes;
  const std::atomic<bool>* abort;
};

// Returning fewer bytes than were offered makes libcurl fail the transfer. With a limit of 100 and
// 90 bytes held, a chunk of 10 is kept and one of 20 is refused whole.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  // Counted as it arrives: a Content-Length can lie or be missing.
  if (t.maxBytes && t.result->body.size() + n > t.maxBytes) {
    t.result->tooLarge = true;
    return 0;
  }
  t.result->body.append(data, n);
  return n;
}

// A nonzero return aborts the transfer. libcurl also calls this while no data arrives, so a
// stalled transfer notices shutdown too.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->abort->load() ? 1 : 0;
}

}  // namespace

HttpFetcher::HttpFetcher(int workers) {
  // Called before the threads start, so that the global setup does not run beside them.
  curlReady();
  for (int i = 0; i < std::max(1, workers); ++i) workers_.emplace_back([this] { run(); });
}

HttpFetcher::~HttpFetcher() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, or a worker that has just checked its wait condition could miss the
    // wake-up and the join would hang.
    stopping_ = true;
    jobs_.clear();
  }
  abort_ = true;
  ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void HttpFetcher::fetch(HttpFetch request, Handler onWorker) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back({std::move(request), std::move(onWorker)});
  }
  ready_.notify_one();
}

void HttpFetcher::run() {
  CURL* curl = curlReady() ? curl_easy_init() : nullptr;
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) break;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Unlocked during the transfer and the handler: other workers can take jobs, and a handler may
    // call fetch() without deadlock.
    lock.unlock();
    HttpFetchResult result;
    if (curl) {
      result = perform(curl, job.request);
    } else {
      result.error = "libcurl could not be initialised";
    }
    // A fetcher being destroyed delivers nothing more.
    if (!abort_) job.handler(std::move(result));
    lock.lock();
  }
  lock.unlock();
  if (curl) curl_easy_cleanup(curl);
}

HttpFetchResult HttpFetcher::perform(void* handle, const HttpFetch& request) {
  CURL* curl = static_cast<CURL*>(handle);
  HttpFetchResult result;
  Transfer transfer{&result, request.maxBytes, &abort_};
  char errorText[CURL_ERROR_SIZE] = {};
  // At least 1 ms, because libcurl reads 0 as no timeout. 0 or a negative value gives 1, and
  // 0.0015 s rounds up to 2.
  auto timeoutMs = static_cast<long>(std::ceil(std::max(0.001, request.timeoutSeconds) * 1000));

  // One handle per worker keeps connections open between transfers.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // Without this libcurl never calls the progress function, and shutdown would wait for transfers
  // to finish.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  // Refuses early when the announced length is too large; receive() catches the rest.
  if (request.maxBytes)
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));

  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  result.status = static_cast<int>(status);
  char* type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
    result.contentType = type;

  // tooLarge is tested before the other codes because a refusal by receive() comes back as a plain
  // write error.
  if (rc == CURLE_FILESIZE_EXCEEDED) result.tooLarge = true;
  if (result.tooLarge) {
    result.error = fmt::format("the answer is larger than {} bytes", request.maxBytes);
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    result.timedOut = true;
    result.error = fmt::format("no answer within {} s", request.timeoutSeconds);
  } else if (rc != CURLE_OK) {
    result.error = *errorText ? errorText : curl_easy_strerror(rc);
  }
  // A failed transfer hands over no partial body, though status and content type may be set. An
  // HTTP error status such as 404 is no failure here and keeps its body.
  if (!result.error.empty()) result.body.clear();
  // The error buffer lives on this stack frame only.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  return result;
}

}  // namespace lumora
