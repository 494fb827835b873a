// Feeds arbitrary settings files through a load, a change, a save and the
// next load, inside the test sandbox (a private mount namespace with its own
// /etc: nothing reaches the machine's own files).
#include <cstdint>

#include "fuzz_sandbox.h"
#include "runtime/settings_round_trip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::Enter();
  settings_round_trip::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_sandbox::AbortOnFault(
      settings_round_trip::Check({reinterpret_cast<const char*>(data), size}));
}
