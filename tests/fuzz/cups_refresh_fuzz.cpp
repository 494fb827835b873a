// Feeds arbitrary IPP answers to the CUPS driver's refresh merges (see
// cups_refresh_fuzz_checks.h for the input's layout).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cups_refresh_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault =
      cups_refresh_fuzz::Exercise(std::string(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    fprintf(stderr, "broken invariant: %s\n", fault.c_str());
    abort();
  }
  return 0;
}
