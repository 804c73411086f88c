/*
 * Passes links between two processes of the game through a Unix socket in the data folder. The
 * running game listens and takes links in poll, while a second process calls
 * handLinkToRunningGame, which fails when nobody listens. A link given at launch does not use the
 * socket and is fetched through takeLaunchLink.
 */
#include "platform/services/game_link_inbox.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/services/links.h"
#include "platform/services/notification_display.h"

namespace lumora {

namespace {

constexpr const char* kSocketName = "link.sock";

bool socketAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  std::string p = path.string();
  // One byte must remain for the terminating zero: with Linux's 108 byte field the longest usable
  // path has 107 bytes.
  if (p.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

// One link per connection, ended by the connection's close or a newline.
std::optional<std::string> readLink(int fd) {
  std::string text;
  char buffer[1024];
  // The sender writes at once; a silent peer does not hold the frame long.
  timeval wait{0, 200000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  while (text.size() <= kMaxGameLinkBytes) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    // Zero is the sender's close, and a negative value includes the expired timeout; both end the
    // reading with what has arrived.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.find('\n') != std::string::npos) break;
  }
  // The text is cut at the newline before its length is judged, so bytes that came after it do not
  // count against the limit.
  if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  if (text.empty() || text.size() > kMaxGameLinkBytes) return std::nullopt;
  return text;
}

}  // namespace

SocketGameLinks::SocketGameLinks(Logger& log, const std::filesystem::path& dataDir,
                                 std::optional<std::string> launchLink)
    : log_(log), launch_(std::move(launchLink)) {
  if (dataDir.empty()) return;
  path_ = dataDir / kSocketName;
  sockaddr_un addr;
  if (!socketAddress(path_, addr)) {
    log_.warning(
        "Links cannot be handed to this game: the data folder's path is too long for "
        "a socket");
    path_.clear();
    return;
  }
  ::unlink(path_.c_str());
  // The old socket file is removed above because bind fails on an existing path. The listener does
  // not block, so poll can call accept when nobody is waiting.
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(listener_, 8) != 0) {
    log_.warning(std::string("Links cannot be handed to this game: ") + std::strerror(errno));
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    return;
  }
  // Only this user may hand links to the game.
  ::chmod(path_.c_str(), 0600);
}

// The file is removed only if this object was listening on it.
SocketGameLinks::~SocketGameLinks() {
  if (listener_ >= 0) {
    ::close(listener_);
    ::unlink(path_.c_str());
  }
}

// Hands the link out once; a second call returns nothing.
std::optional<std::string> SocketGameLinks::takeLaunchLink() {
  return std::exchange(launch_, std::nullopt);
}

void SocketGameLinks::poll() {
  if (listener_ < 0) return;
  // At most eight links are taken per call, so a burst cannot keep one frame busy without end.
  // accept fails as soon as the queue is empty.
  for (int i = 0; i < 8; ++i) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::optional<std::string> link = readLink(fd);
    ::close(fd);
    if (!link) {
      log_.warning("A link handed to the game was empty or too long");
      continue;
    }
    log_.info("Link handed to the game: " + printableLink(*link));
    raiseGameWindow();
    received.raise(*link);
  }
}

// Returns true only if the whole text was written. That means the link reached the socket, not
// that the game has acted on it.
bool handLinkToRunningGame(const std::filesystem::path& dataDir, const std::string& link) {
  sockaddr_un addr;
  if (!socketAddress(dataDir / kSocketName, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool sent = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    // The newline lets the reader finish without waiting for the close.
    std::string text = link + "\n";
    sent = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  ::close(fd);
  return sent;
}

}  // namespace lumora
