#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace lumora {

// Work posted from worker threads (I/O answers) and run on the main thread at
// the start of the next frame, so that components only ever run on one thread.
class MainThreadQueue {
 public:
  void post(std::function<void()> task);
  // Runs everything posted so far; tasks posted while draining wait for the
  // next drain. Returns how many ran.
  std::size_t drain();
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

}  // namespace lumora
