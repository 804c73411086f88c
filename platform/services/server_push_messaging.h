#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "platform/services/notifications.h"

namespace lumora {

// Push messages from lumora-server's inbox: the device registers once for a
// token, then asks for what arrived after its cursor every 30 s and when the
// game asks. The calls run on a worker thread; events arrive on the main
// thread. Token and cursor are kept in a file readable by this user only.
class ServerPushMessaging final : public PushMessaging {
 public:
  ServerPushMessaging(Logger& log, MainThreadQueue& mainThread, std::string serverUrl,
                      std::filesystem::path stateFile);
  ~ServerPushMessaging() override;
  ServerPushMessaging(const ServerPushMessaging&) = delete;
  ServerPushMessaging& operator=(const ServerPushMessaging&) = delete;

  bool start(std::string& error) override;
  void stop() override { started_ = false; }
  void refresh() override { due_ = true; }
  void poll() override;

  static constexpr std::chrono::seconds kInterval{30};

 private:
  struct Reply {
    long status = 0;  // 0: the server was not reached
    std::string body;
  };
  Reply call(const std::string& method, const std::string& path, const std::string& token);
  void check();  // on the worker
  void load();
  void save(const std::string& token, long long cursor) const;
  void work();

  Logger& log_;
  MainThreadQueue& mainThread_;
  std::string url_;
  std::filesystem::path stateFile_;
  bool started_ = false;
  bool due_ = false;
  std::chrono::steady_clock::time_point next_{};

  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool checkAsked_ = false;
  bool quit_ = false;
  std::string token_;
  long long cursor_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::thread worker_;
};

}  // namespace lumora
