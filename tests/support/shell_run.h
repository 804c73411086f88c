#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace lumora::testing {

struct ShellRun {
  int code = -1;  // -1: it did not start or did not exit normally
  std::string output;
};

// Runs a command line through the shell and collects what it writes to its
// standard output; a caller that wants standard error too ends the line with
// "2>&1".
inline ShellRun runShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) run.output += buf.data();
  const int status = ::pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace lumora::testing
