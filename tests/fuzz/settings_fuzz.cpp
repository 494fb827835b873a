// Feeds arbitrary settings files through a load, a change, a save and the
// next load, inside the test sandbox (a private mount namespace with its own
// /etc: nothing reaches the machine's own files).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_sandbox.h"
#include "runtime/settings_round_trip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_sandbox::Enter();
  settings_round_trip::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault = settings_round_trip::Check({reinterpret_cast<const char*>(data), size});
  if (!fault.empty()) {
    fprintf(stderr, "broken round trip: %s\n", fault.c_str());
    abort();
  }
  return 0;
}
