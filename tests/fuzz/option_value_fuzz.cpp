// Feeds arbitrary option values through the quoting of option texts, lp's
// parser and ours, and the stored form of reals.
#include <cstdint>

#include "config/option_value_round_trip.h"
#include "fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_sandbox::AbortOnFault(
      option_value_round_trip::Check({reinterpret_cast<const char*>(data), size}));
}
