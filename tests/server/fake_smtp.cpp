/*
 * Plays the server side of an SMTP conversation on loopback, so a test can see which mails were
 * handed over and how often. The constructor opens the listener and starts a thread that accepts
 * connections, and each connection then gets its own thread running the line protocol. Those
 * threads write the transcript and the per-message counts under one mutex, and the getters copy
 * them out under the same mutex, so a test may read while mail is still coming in.
 */
#include "tests/server/fake_smtp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lumora::testing {

FakeSmtp::FakeSmtp(std::chrono::milliseconds perMessage) : perMessage_(perMessage) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  socklen_t size = sizeof address;
  // The port was left at zero, so the system chose a free one at bind, and it has to be read back
  // here.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptAll(); });
}

FakeSmtp::~FakeSmtp() {
  // Wakes the accept that is blocking the other thread, which then returns a negative value and
  // ends its loop, so that the join below can finish.
  shutdown(listener_, SHUT_RDWR);
  close(listener_);
  acceptor_.join();
  std::lock_guard lock(mutex_);
  for (std::thread& t : sessions_) t.join();
}

std::string FakeSmtp::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::map<std::string, int> FakeSmtp::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void FakeSmtp::acceptAll() {
  for (int i = 0; i < 200; ++i) {
    int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    std::lock_guard lock(mutex_);
    sessions_.emplace_back([this, c] { serve(c); });
  }
}

void FakeSmtp::serve(int c) {
  // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE and end the whole
  // test process.
  auto say = [c](const char* line) { send(c, line, std::strlen(line), MSG_NOSIGNAL); };
  say("220 fake ready\r\n");
  std::string buffer, id;
  bool data = false;
  char chunk[4096];
  for (int reads = 0; reads < 1000; ++reads) {
    ssize_t n = recv(c, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t end;
    // One read may bring half a line or several, so only complete lines are taken out and the rest
    // waits in the buffer for the next read.
    while ((end = buffer.find("\r\n")) != std::string::npos) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      {
        std::lock_guard lock(mutex_);
        received_ += line + "\n";
      }
      if (data) {
        if (line.starts_with("Message-ID: ")) id = line.substr(12);
        if (line != ".") continue;
        data = false;
        // Waits without holding the mutex, so other connections carry on, and counts the message
        // before the client hears "250".
        std::this_thread::sleep_for(perMessage_);
        {
          std::lock_guard lock(mutex_);
          ++messages_[id];
        }
        id.clear();
        say("250 queued\r\n");
      } else if (line.starts_with("EHLO") || line.starts_with("HELO")) {
        say("250 fake\r\n");
      } else if (line.starts_with("DATA")) {
        data = true;
        say("354 go on\r\n");
      } else if (line.starts_with("QUIT")) {
        say("221 bye\r\n");
        close(c);
        return;
      } else {
        say("250 ok\r\n");
      }
    }
  }
  close(c);
}

}  // namespace lumora::testing
