// Feeds arbitrary bytes as a printer's PPD file to the PPD copy that
// UpdateQueueDefaults uploads (see cups_ppd_copy_fuzz_checks.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cups_ppd_copy_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault =
      cups_ppd_copy_fuzz::Exercise(std::string(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    fprintf(stderr, "broken invariant: %s\n", fault.c_str());
    abort();
  }
  return 0;
}
