/*
 * Starts one opener process for each accepted link and remembers its process id until the exit
 * status is collected. Both open and the destructor sweep the ended children first, so a failing
 * opener is reported by a later call, while open itself returns true as soon as the process has
 * started.
 */
#include "platform/services/desktop_links.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fmt/format.h>

#include <cstring>

extern char** environ;

namespace lumora {

DesktopLinks::~DesktopLinks() {
  reap();
}

bool DesktopLinks::open(const std::string& url) {
  reap();
  if (auto refusal = linkRefusal(url)) {
    log_.warning(fmt::format("Link not opened ({}): {}", *refusal, printableLink(url)));
    return false;
  }
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::string program = opener_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, so rc is what goes to
  // strerror.
  int rc = posix_spawnp(&pid, program.c_str(), &files, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    log_.warning(fmt::format("Link not opened: cannot start {}: {}", opener_, std::strerror(rc)));
    return false;
  }
  children_.push_back(pid);
  return true;
}

void DesktopLinks::reap() {
  std::erase_if(children_, [&](pid_t pid) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    // Zero means still running, so the id stays. With -1 the id is dropped too, but status was not
    // filled in and must not be read.
    if (done == 0) return false;
    if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
      log_.warning(
          fmt::format("{} could not open a link (exit code {})", opener_, WEXITSTATUS(status)));
    return true;
  });
}

}  // namespace lumora
