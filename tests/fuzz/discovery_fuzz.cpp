// Feeds arbitrary bytes to the device discovery readers as an IEEE 1284
// autoprobe file and as the kernel's USB device list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "discovery_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault =
      discovery_fuzz::Exercise(std::string(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    fprintf(stderr, "broken invariant: %s\n", fault.c_str());
    abort();
  }
  return 0;
}
