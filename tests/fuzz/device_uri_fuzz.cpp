// Feeds arbitrary device URIs through parsing into a printer's attributes,
// the saved document, building back and parsing again (in memory only).
#include <cstdint>

#include "config/device_uri_round_trip.h"
#include "fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_sandbox::AbortOnFault(
      device_uri_round_trip::Check({reinterpret_cast<const char*>(data), size}));
}
