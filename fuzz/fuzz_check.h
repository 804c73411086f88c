#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise about an input: abort, so that libFuzzer keeps the input as
// a crash and the corpus run fails.
[[noreturn]] inline void fuzzFailure(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
