#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumora {

struct HttpFetch {
  std::string url;  // absolute http or https
  double timeoutSeconds = 10;
  std::size_t maxBytes = 0;  // 0: no limit on the body
};

struct HttpFetchResult {
  int status = 0;  // 0 when no answer arrived
  std::string body;
  std::string contentType;
  // Empty when the transfer completed, whatever its status.
  std::string error;
  bool timedOut = false;
  bool tooLarge = false;
};

// HTTP GETs on a fixed set of worker threads (libcurl). Each result is handed
// to its callback on the worker that ran it; callers post it on. Destroying
// the fetcher aborts the transfers under way, drops those not yet started
// (their callbacks never run) and joins the workers.
class HttpFetcher {
 public:
  using Handler = std::function<void(HttpFetchResult)>;

  explicit HttpFetcher(int workers = 2);
  ~HttpFetcher();
  HttpFetcher(const HttpFetcher&) = delete;
  HttpFetcher& operator=(const HttpFetcher&) = delete;

  void fetch(HttpFetch request, Handler onWorker);

 private:
  struct Job {
    HttpFetch request;
    Handler handler;
  };
  void run();
  HttpFetchResult perform(void* curl, const HttpFetch& request);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::atomic<bool> abort_{false};  // read by transfers under way
  std::vector<std::thread> workers_;
};

}  // namespace lumora
