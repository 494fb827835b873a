// Feeds arbitrary job options, set on a queue, through the library's writer
// of option words and an LPD submission ("-Z", "-J", the BSD job options
// file) back through the output program's reading of its arguments, and
// through lp's argument vector: the same options, or a refusal with a message
// where the path cannot carry one of them.
#include <cstdint>

#include "fuzz_sandbox.h"
#include "option_text_round_trip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::Enter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_sandbox::AbortOnFault(
      option_text_round_trip::Check({reinterpret_cast<const char*>(data), size}));
}
