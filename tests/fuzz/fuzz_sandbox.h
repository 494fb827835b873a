// Fuzz targets that write files run in the test sandbox (a private mount
// namespace with its own /tmp and /etc).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/sandbox.h"

namespace fuzz_sandbox {

// Enters the sandbox, keeping TMPDIR: libFuzzer's fork mode keeps the files
// it shares with its workers there, so it must not be the private /tmp.
inline void Enter() {
  const char* tmpdir = getenv("TMPDIR");
  const std::string kept = tmpdir ? tmpdir : "";
  if (!harness::EnterSandbox()) abort();
  if (!kept.empty()) setenv("TMPDIR", kept.c_str(), 1);
}

// A round trip's fault ends the run, so that libFuzzer keeps the input.
inline int AbortOnFault(const std::string& fault) {
  if (fault.empty()) return 0;
  fprintf(stderr, "broken round trip: %s\n", fault.c_str());
  abort();
}

}  // namespace fuzz_sandbox
