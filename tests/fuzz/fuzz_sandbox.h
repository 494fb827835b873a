// Fuzz targets that write files run in the test sandbox (a private mount
// namespace with its own /tmp and /etc).
#pragma once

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

}  // namespace fuzz_sandbox
