// Feeds arbitrary configuration documents through start-up's binding, a
// save, a read-back and a reload, inside the test sandbox (a private mount
// namespace: nothing reaches the machine's own files).
#include <cstdint>

#include "config/config_round_trip.h"
#include "fuzz_sandbox.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::Enter();
  config_round_trip::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_sandbox::AbortOnFault(
      config_round_trip::Check({reinterpret_cast<const char*>(data), size}));
}
