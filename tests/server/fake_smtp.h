#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

// Just enough of an SMTP server on loopback to take mails: any number of
// connections, each in its own thread. It keeps what the clients said and
// counts each message by its Message-ID.
class FakeSmtp {
 public:
  // Each accepted message waits this long before "250": slow enough, when
  // set, that a second sender reading the same outbox would find it unsent.
  explicit FakeSmtp(std::chrono::milliseconds perMessage = std::chrono::milliseconds(0));
  ~FakeSmtp();
  FakeSmtp(const FakeSmtp&) = delete;
  FakeSmtp& operator=(const FakeSmtp&) = delete;

  int port() const { return port_; }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // Every line the clients sent, in order, each ended by "\n".
  std::string received() const;
  // Messages accepted, by Message-ID.
  std::map<std::string, int> messages() const;

 private:
  void acceptAll();
  void serve(int connection);

  std::chrono::milliseconds perMessage_;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> sessions_;
  std::string received_;
  std::map<std::string, int> messages_;
};

}  // namespace lumora::testing
