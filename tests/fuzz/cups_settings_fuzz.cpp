// Feeds arbitrary settings values, locale names and cups-config lines to the
// CUPS driver (see cups_settings_fuzz_checks.h for the input's layout).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cups_settings_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string fault =
      cups_settings_fuzz::Exercise(std::string(reinterpret_cast<const char*>(data), size));
  if (!fault.empty()) {
    fprintf(stderr, "broken invariant: %s\n", fault.c_str());
    abort();
  }
  return 0;
}
