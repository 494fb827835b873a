// Feeds arbitrary job options through an LPD submission's option text, "-Z"
// and "-J" arguments and BSD job options file, and back through the output
// program's reading of its arguments: the same options, or a refusal with a
// message.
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
